// way_in.cpp - a host program's way into the machine (Win16BootWorld, Win16EndWorld), and
// the note a platform call gives when there is no machine to serve it.
#include "kernel/world_state.h"

#include <win16/host.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace win16::world {
namespace {

// Whether the note has been given since the last world went (or the process started).
std::atomic<bool>& NoteGiven() {
    static std::atomic<bool> given{false};
    return given;
}

void Report(const std::string& line, LPSTR error, UINT size) {
    if (error == nullptr || size == 0) return;
    std::snprintf(error, size, "%s", line.c_str());
}

} // namespace

void NoteNoMachine(const char* call) {
    if (NoteGiven().exchange(true)) return;
    std::fprintf(stderr,
                 "win16: %s: no machine is booted; files, settings and modules fail, and the "
                 "library gives the caller's defaults, until the program boots a world "
                 "(Win16BootWorld in <win16/host.h>)\n",
                 call);
}

void ForgetNoMachineNote() {
    NoteGiven().store(false);
}

} // namespace win16::world

using win16::world::Report;

extern "C" {

const char* Win16LoadErrorText(HINSTANCE code) {
    switch (code) {
    case 2:
        return "file not found";
    case 3:
        return "path not found";
    case 5:
        return "access denied";
    case 8:
        return "out of memory";
    case 11:
        return "not a module file";
    case 20:
        return "the module refused to load";
    default:
        return "load failed";
    }
}

HINSTANCE Win16BootWorld(LPCSTR dir, LPCSTR module, LPSTR error, UINT size) {
    Report("", error, size);
    win16::world::Shutdown();
    if (dir == nullptr || *dir == '\0') {
        Report("no world directory given", error, size);
        return 0;
    }
    if (module == nullptr || *module == '\0') {
        Report("no module given", error, size);
        return 0;
    }
    std::string message;
    if (!win16::world::Boot(dir, &message)) {
        Report(message, error, size);
        return 0;
    }
    HINSTANCE instance = LoadLibrary(module);
    if (instance < HINSTANCE_ERROR) {
        Report(std::string(module) + " does not load in the world " + dir + " (error " +
                   std::to_string(instance) + ": " + Win16LoadErrorText(instance) + ")",
               error, size);
        win16::world::Shutdown();
        return 0;
    }
    return instance;
}

void Win16EndWorld(HINSTANCE module) {
    if (module != 0) FreeLibrary(module);
    win16::world::Shutdown();
}

} // extern "C"
