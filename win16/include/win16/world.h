// world.h - the emulated machine ("world"): what win16 runs on, for tests, the tool and
// demos. Not a platform call: the library never includes this.
//
// A world is a host directory holding world.ini (read with win16's own profile parser):
//   [machine]   windows=C:\WINDOWS  system=C:\WINDOWS\SYSTEM  path=C:\BIN;D:\TOOLS
//               codepage=1252|932  screen=640x480  colors=16  lock=world|none
//   [drives]    C=host-folder[,fixed|remote|removable][,readonly]   (relative to the world)
//   [shares]    \\HOST\VOL=host-folder[,readonly]
//   [task]      program=C:\APPS\APP.EXE  cwd=C:\APPS
//   [netclient] the network client's view (see modules/vrcalls)
//   [winsock]   the sockets backend (see modules/winsock and the README)
//
// A world is one machine, and the processes that boot it are its tasks. As on the platform,
// only one task runs at a time and the turn passes only where a task yields: a process holds
// the machine's turn from Boot until Shutdown, and lets a waiting process run wherever one
// of its tasks yields or waits (Yield, GetMessage, an empty PeekMessage, a blocking call's
// hook, a task's end) and for as long as all of them wait. So a routine that reads a file
// and writes it back is never interleaved with another process's, and what one process
// wrote is what the next reads: a process that changes anything on the host while it has
// the turn moves the world's write generation (kept in DIR/world.lock) on, and a process
// that takes the turn after such a change checks every answer it keeps from the host again.
// The turn is a lock on DIR/world.lock that the host's kernel releases when its process
// ends, however it ends. A world whose lock file cannot be made (a read-only directory)
// does not boot, unless [machine] says lock=none: then its processes run at once and
// writes made by several at the same time may be lost.
#ifndef WIN16_WORLD_H
#define WIN16_WORLD_H

#include <win16/win16.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace win16 {
class ProfileSection; // kernel/profile_parser.h, for the platform's own modules
}

namespace win16::world {

// Boots the machine from DIR/world.ini: drives, shares, directories, code page, the network
// client's view, and one task from [task], made current. On a malformed world returns false,
// changes nothing, and sets *error to one line naming the file, line and key
// ("DIR/world.ini:7: [drives] C: no such folder"). A process runs one machine at a time:
// while one is booted, Boot returns false with a message naming it, and the booted one runs
// on; Shutdown first.
bool Boot(const std::string& dir, std::string* error);
// Takes the machine apart: the tasks' bodies finish, the windows, timers and queues go, every
// module still loaded is unloaded (their WEPs run), all tasks end, the files they left open
// close, and the world is forgotten. Nothing when no world is booted.
void Shutdown();
bool Booted();
const std::string& Directory();

// What the booted world says; with none booted, 640x480 with 16 colours and empty
// directories.
struct Screen {
    SHORT width = 640;
    SHORT height = 480;
    DWORD colors = 16;
};
Screen ScreenOf();
// The machine's code page, 1252 or 932: the bytes its texts and files are in.
WORD CodePage();
// Fully qualified DOS forms, as C:\WINDOWS.
const std::string& WindowsDirectory();
const std::string& SystemDirectory();
// A section of world.ini as parsed ([netclient], [winsock], ...), for the module that owns
// it; nullptr when absent or no world is booted. Valid until the next Boot or Shutdown.
const ProfileSection* WorldSection(std::string_view name);
// For a program on the platform (a test) that is to be told: run by Shutdown before anything
// of the machine goes, the last added first; and by EndTask for the task that ends, in its
// context, after the platform's own state of the task has gone and before its files close.
// The platform's own units are taken apart by Shutdown itself, in one written order.
void AtShutdown(void (*hook)());
void AtTaskEnd(void (*hook)(HTASK task));

// The idle hook runs when every task waits (for a message, a timer, a lookup): it is where
// input and the clock come from when nothing else moves, for a test script, the tool or a
// live window. It returns false when it has nothing more to give; the waits then end
// unsatisfied. An empty function removes it.
void SetIdleHook(std::function<bool()> hook);
// Runs the idle hook once; false when there is none or it had nothing to give.
bool RunIdleHook();
// Runs `wait` with the machine's turn given up, for a program that waits on something
// outside the machine while the world is booted: another process that boots the same world
// (which would otherwise wait for this one), a prompt, a socket of its own. `wait` makes no
// platform call; the turn is taken back (waiting for it) before RunOutside returns.
void RunOutside(const std::function<void()>& wait);

// Tasks: each has its program path and current directory (DOS paths); the library's
// shared data is one for all of them. Calls run as the current task (GetCurrentTask).
//
// CreateTask makes a task without code of its own: the calling thread runs as it after
// SetCurrentTask (which changes the task of the calling thread only). 0 when no world is
// booted, the program is not a DOS path of the world or the directory does not exist.
HTASK CreateTask(const std::string& program, const std::string& cwd);
void SetCurrentTask(HTASK task);
// StartTask makes a task that runs `body` as an application of the machine: cooperatively,
// on a host thread of its own, only while it holds the turn. It is ready at once and runs
// when the current task yields or waits (Yield, an empty PeekMessage or GetMessage, a
// blocking socket call); the turn goes round in a fixed order: the thread that booted the
// world first, then the started tasks in the order they were started. The task ends when
// its body returns. 0 as for CreateTask, or when no thread can be made. Single-task use
// makes no thread and no hand-over between threads.
HTASK StartTask(const std::string& program, const std::string& cwd, std::function<void()> body);
// Lets the other tasks run until the body of `task` has returned. True then, and at once
// for a task without a running body; false when it cannot happen (every task waits and
// the idle hook has nothing more), or when a body joins itself.
bool JoinTask(HTASK task);
// The task's body has not returned yet.
bool TaskRunning(HTASK task);
// Ends a task: its end hooks run in its context (AtTaskEnd) and its files close. A task
// without a running body ends at once. A task whose body runs is asked to end: its waits
// fail from then on (GetMessage gives FALSE, a blocking socket call ends with WSAEINTR), a
// body that has not started never starts, and the task ends when its body returns.
// EndTask from another task returns once it has (JoinTask); from the body itself it only
// asks, and the body goes on to its return. A body that neither returns nor waits once
// asked (a loop on Yield alone) keeps EndTask and Shutdown waiting for it.
void EndTask(HTASK task);
// Boot and Shutdown belong to the thread that booted the world: they first ask every body to
// end and run them until they have returned, before any module is unloaded. Called from a
// task's body, Boot fails and Shutdown does nothing.

// A DOS path mapped to the host, relative names against the current task's directory.
// Never leads outside the mapped roots ("..", links, odd bytes).
struct HostPath {
    std::string host; // host path (the last component as given if it does not exist)
    std::string dos;  // fully qualified DOS path, upper case, backslashes
    bool read_only;   // the world's own mark
    UINT drive_type;  // DRIVE_FIXED, DRIVE_REMOTE or DRIVE_REMOVABLE
};
// 0 on success, else a DOS error: 2 file not found, 3 path not found, 5 access denied,
// 0x0F invalid drive. A name that could be qualified but not mapped (a missing directory,
// a link leading out) still gets out->dos, with out->host empty.
WORD ResolveDosPath(const char* dos, HostPath* out);

// What the profile calls of the calling thread did last, for a tool that explains a
// result: which file answered a read, and why a write was refused. A read is the last
// GetPrivateProfileString or GetPrivateProfileInt (GetProfileString/Int included), a
// write the last WritePrivateProfileString (WriteProfileString included).
struct ProfileCall {
    bool made = false;         // such a call ran since ForgetProfileCalls
    bool found = false;        // read: the file holds the key with a value (the section, for a
                               // list of its keys)
    bool gave_default = false; // read: found, and the value handed back equals the caller's
                               // default (a caller that passes a marker cannot tell them apart)
    std::string dos;           // the file, fully qualified; empty when the name did not qualify
    std::string host;          // its host path; empty when the name did not resolve
    bool read_only = false;    // write: refused by the world's read-only mark
    int host_error = 0;        // write: the host's errno when the host refused the file
};
// The last OpenFile of the calling thread that failed, for a tool that explains why a
// routine found or made no file: the failure is told as it happened, not as the disk looks
// by the time it is explained (a folder moved away and back meanwhile).
struct OpenFailure {
    bool made = false;  // such a call failed since ForgetOpenFailure
    std::string name;   // as given
    std::string dos;    // fully qualified; empty when the name did not qualify
    UINT style = 0;     // the OF_ flags
    WORD error = 0;     // the DOS error (nErrCode)
    int host_error = 0; // the host's errno when the host refused the file, else 0
};
OpenFailure LastOpenFailure();
void ForgetOpenFailure();

ProfileCall LastProfileRead();
ProfileCall LastProfileWrite();
void ForgetProfileCalls();

// A switch of this implementation set in the host's environment (QZW_HOST_CACHES,
// QZW_CPU_PATH, the tests' QZW_FAIL_READS and QZW_FAIL_OPENS), or nullptr when it is not
// set. Only names beginning with "QZW_" are read: the library reaches the host's
// environment through nothing else.
const char* HostSwitch(const char* name);

} // namespace win16::world

namespace win16 {

// Built-in modules: code of this process that a module file on the emulated disk stands
// for (QZWUTIL itself once registered, vrcalls, winsock, ctl3dv2). A module file is a small
// text file whose format the loader documents; it names the built-in module and may make it
// lack ordinals or refuse to load.
struct BuiltinExport {
    WORD ordinal;
    const char* name;
    FARPROC proc;
};
struct BuiltinModule {
    const char* name; // "QZWUTIL", "VRCALLS", ... matched without case
    const BuiltinExport* exports;
    std::size_t export_count;
    // Load entry, run at the first load in the loading task; 0 refuses the load.
    SHORT (*lib_main)(HINSTANCE instance, WORD data_segment, WORD heap_size, LPSTR command_line);
    // Run at the last FreeLibrary with WEP_FREE_DLL (WEP_SYSTEM_EXIT at Shutdown).
    SHORT (*wep)(SHORT exit_type);
    // The module's data segment, zeroed before each first load.
    void* data;
    std::size_t data_size;
    // Optional: the module's own resources, in the text of a resource library's [strings]
    // and [bitmaps] sections (the resource compiler's --image output), registered at each
    // first load. A bad image makes the load fail with 11.
    const char* resources = nullptr;
    std::size_t resources_size = 0;
};
// Registers a built-in module of the program (QZWUTIL, a test's own), before a module file
// names it; Boot registers the platform's own (vrcalls, winsock, ctl3dv2). The first module
// registered under a name stays. The descriptor must outlive the process.
void RegisterBuiltinModule(const BuiltinModule* module);

} // namespace win16

#endif
