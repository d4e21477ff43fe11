/* host.h - a host program's way into the machine: boot a world and load a module from it
   through the loader (QZWUTIL.DLL for a program of the library), and the reverse. Usable
   from C and from C++.

   The library's settings, paths, files, About box and host names all live in a booted
   world, and its shared data is set up by its load entry, which the loader runs. A program
   that calls the library's routines without both gets the caller's defaults; the first
   platform call that needs a machine while none is booted says so once on stderr (again
   after each Shutdown). So a program begins with Win16BootWorld and ends with
   Win16EndWorld, or in C++ holds a win16::HostWorld for as long as it uses the library:

       win16::HostWorld world(dir);
       if (!world) { fprintf(stderr, "%s\n", world.Error()); return 1; }
       ...the library's routines...

   A world is made by `qzw world init DIR`: it holds QZWUTIL.DLL and the modules it binds.
   The machine's turn is held from the boot to the end (see world.h): other processes that
   boot the same world wait until then, or until one of this program's tasks yields. */
#ifndef WIN16_HOST_H
#define WIN16_HOST_H

#include <win16/win16.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Boots the world in DIR (the directory holding world.ini; a world this process had booted
   is shut down first) and loads MODULE from it ("QZWUTIL.DLL"; the loader's search order
   finds it) with LoadLibrary, so that its load entry runs. Returns the module's instance
   (>= 32). On failure returns 0 with no world booted, and writes one line naming the cause
   into ERROR (SIZE bytes, cut to fit; ERROR may be NULL):
     "DIR/world.ini:7: [drives] C: no such folder"
     "QZWUTIL.DLL does not load in the world DIR (error 2: file not found)" */
HINSTANCE Win16BootWorld(LPCSTR dir, LPCSTR module, LPSTR error, UINT size);

/* What a failed LoadLibrary's code (below 32) means, in a few words ("file not found"). */
const char* Win16LoadErrorText(HINSTANCE code);

/* Frees the module (its exit procedure runs at its last free) and shuts the world down: the
   reverse of Win16BootWorld. An instance of 0 only shuts the world down. */
void Win16EndWorld(HINSTANCE module);

#ifdef __cplusplus
} /* extern "C" */

namespace win16 {

// Win16BootWorld at construction, Win16EndWorld at destruction. False when the boot or the
// load failed; Error() then says why.
class HostWorld {
public:
    explicit HostWorld(const char* dir, const char* module = "QZWUTIL.DLL")
        : module_(Win16BootWorld(dir, module, error_, sizeof error_)) {}
    ~HostWorld() {
        if (module_ != 0) Win16EndWorld(module_);
    }
    HostWorld(const HostWorld&) = delete;
    HostWorld& operator=(const HostWorld&) = delete;

    explicit operator bool() const { return module_ != 0; }
    HINSTANCE Module() const { return module_; }
    const char* Error() const { return error_; }

private:
    char error_[512] = "";
    HINSTANCE module_;
};

} // namespace win16
#endif

#endif
