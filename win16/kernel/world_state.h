// world_state.h - the booted machine as the kernel's units see it, internal to the platform.
#ifndef WIN16_KERNEL_WORLD_STATE_H
#define WIN16_KERNEL_WORLD_STATE_H

#include "kernel/profile_parser.h"

#include <win16/world.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace win16::world {

// A mapped root: a drive letter or a \\SERVER\VOL share. `host` is canonical (links
// resolved at boot), so "inside the root" is a prefix test.
struct Root {
    std::string host;
    std::string dos; // "C:" or "\\SERVER\VOL", upper case
    bool read_only = false;
    UINT type = 0; // DRIVE_*; 0 for an unmapped drive
};

struct Task {
    HTASK handle = 0;
    std::string program; // fully qualified DOS forms
    std::string cwd;
};

// task.cpp: task handles are shaped like selectors (low bits 7) and never 0.
constexpr HTASK kFirstTask = 0x0F07;

struct TaskTable {
    std::vector<Task> tasks;
    HTASK current = 0;
    HTASK next = kFirstTask;
};

// file.cpp: the DOS handles of each task and the answers the file calls keep from the host,
// made at the machine's first file call.
struct FileTables;
struct FileTablesDeleter {
    void operator()(FileTables* tables) const;
};

// profile.cpp: the parsed profile files the machine's profile calls keep, made at Boot.
struct ProfileCache;
struct ProfileCacheDeleter {
    void operator()(ProfileCache* cache) const;
};
std::unique_ptr<ProfileCache, ProfileCacheDeleter> MakeProfileCache();
// At Shutdown: the machine's profile cache goes; the profile calls made on the machine from
// then on (a WEP's) read every file afresh and keep nothing.
void DropMachineProfileCache();

// host_cache.cpp: the machine's counts of answers worked out and not kept yet, and its watches
// of host directories, made at Boot.
struct HostCache;
struct HostCacheDeleter {
    void operator()(HostCache* cache) const;
};
std::unique_ptr<HostCache, HostCacheDeleter> MakeHostCache();
// At Shutdown: the machine's counts and watches go; the calls made on the machine from then
// on (a WEP's, a task's end) keep no answer and watch nothing.
void DropMachineHostCache();

// What the platform forgets of a task as it ends, in the ending task's context: every DLL's
// share, its DOS files among them. Boot hands it to the kernel (machine.cpp), which calls it
// for each task it ends and knows nothing of the DLLs above it.
using TaskEndStep = void (*)(HTASK task);

// The kernel's state of one machine: what world.ini says, the kernel's tables of the
// machine's tasks and their files, the profile files it keeps parsed and its watches of the
// host. Boot builds it (machine.cpp), Shutdown destroys it once every task has ended and every
// file is closed.
struct Machine {
    std::string dir;     // the world directory as given to Boot
    std::string ini;     // DIR/world.ini, for messages
    ProfileFile profile; // world.ini as parsed: modules read their own sections from it
    Root drives[26];
    std::vector<Root> shares; // in file order
    std::string windows;      // fully qualified DOS forms
    std::string system;
    std::vector<std::string> path;
    WORD codepage = 1252;
    Screen screen;
    TaskTable tasks;
    std::unique_ptr<FileTables, FileTablesDeleter> files;
    std::unique_ptr<ProfileCache, ProfileCacheDeleter> profiles; // null from its drop at Shutdown
    std::unique_ptr<HostCache, HostCacheDeleter> host_cache;     // null from its drop at Shutdown
    TaskEndStep end_task = nullptr; // set by Boot before the machine is installed
};

// world.cpp: DIR/world.ini read and checked into a machine that is not booted yet, with its
// first task's program and directory and the world's lock file (-1 for a world without).
struct LoadedWorld {
    std::unique_ptr<Machine> machine;
    std::string program;
    std::string cwd;
    int lock_fd = -1;
};
// False with the one-line message of the first fault, nothing held.
bool LoadWorld(const std::string& dir, LoadedWorld* world, std::string* error);
// world.cpp: the machine CurrentMachine gives from now on; nullptr forgets it (machine.cpp
// does both, at Boot and at Shutdown).
void InstallMachine(std::unique_ptr<Machine> machine);
// nullptr when no world is booted.
const Machine* CurrentMachine();
// The same, for the kernel's units that keep their tables in it (task.cpp, file.cpp).
Machine* CurrentMachineTables();
// way_in.cpp: a platform call that needs the machine and finds none says so, once on stderr
// until a world boots again (Boot calls ForgetNoMachineNote); `call` names it.
void NoteNoMachine(const char* call);
void ForgetNoMachineNote();
inline void NeedMachine(const char* call) {
    if (CurrentMachine() == nullptr) NoteNoMachine(call);
}
const Task* CurrentTaskState();

// ResolveDosPath on a given machine with a given current directory (a fully qualified DOS
// form, or empty: then relative names fail with 3). Boot checks its paths with it before
// the machine is installed.
WORD ResolveOn(const Machine& machine, const std::string& cwd, const char* dos, HostPath* out);

// In 932 a trail byte is 0x40-0x7E or 0x80-0xFC; a lead byte before any other byte is a
// character of its own. DosCharSize gives the bytes of the character at text[i] (1 or 2)
// under the current code page; FinalDosComponent what follows the last "\", "/" or drive
// colon of a DOS name, stepping over double-byte characters (a trail byte may be 0x5C).
bool IsTrailByte(BYTE b);
std::size_t DosCharSize(std::string_view text, std::size_t i);
std::string_view FinalDosComponent(std::string_view name);

// ResolveDosPath with the memo in view. `use_memo` false resolves afresh (for a writer,
// which must not create a file where a stale answer says). *from_memo (may be null) tells
// whether the answer was memoized: a caller whose host operation on it then fails as though
// missing may resolve once more, since that failure has made the memo forget it.
WORD ResolveDosPathMemo(const char* dos, HostPath* out, bool use_memo, bool* from_memo);

// The OpenFile search order for a bare name, as fully qualified DOS directories (current
// directory, Windows, system, the task's program directory, PATH, then the roots of remote
// drives and shares), duplicates kept: the order is what callers rely on.
std::vector<std::string> SearchDirectories();

// task.cpp: ends every task, each with what it held (the machine's end_task).
void EndAllTasks();

// dos_path.cpp: the memo hears of the paths the host code finds missing (Boot sets it).
void ListenToHostPaths();

// file.cpp: OpenFile(name, OF_EXIST), then the whole file found read through a handle
// opened OF_READ with `share`, as one call: 0 with the file's DOS path and its bytes (at
// most limit + 1 of them; null only on failure), the DOS error of the open that failed, or -1
// for a failed read. Answered from memory while the host has not changed (see file.cpp): the
// same bytes then come back as the same object.
int ReadWholeFile(const char* name, UINT share, std::size_t limit, std::string* dos_path,
                  std::shared_ptr<const std::string>* bytes);

// file.cpp: the DOS handles of a task, closed when it ends; of every task at Shutdown.
void CloseTaskFiles(HTASK task);
void CloseAllFiles();

} // namespace win16::world

#endif
