// testing.h - hooks for tests, benchmarks and tools: what the platform itself does not
// offer, such as the live-block census, fault injection and choosing the code page.
#ifndef WIN16_TESTING_H
#define WIN16_TESTING_H

#include <win16/win16.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace win16::testing {

// --- Global memory census -------------------------------------------------------------
struct BlockInfo {
    HGLOBAL handle;
    DWORD size;
    UINT flags;
    unsigned locks;
};
// Blocks allocated by GlobalAlloc and not yet freed.
std::size_t LiveBlockCount();
std::vector<BlockInfo> LiveBlocks();

// --- Guarded blocks ---------------------------------------------------------------------
// Grows the block to whole pages and makes everything after it in its slot inaccessible,
// so that a routine that runs past the block faults there, under AddressSanitizer too,
// instead of reaching other memory. Returns the new size, or 0 (nothing changed) for a
// handle that names no block, a discarded block or no memory. Holds until the block's size
// changes or it is freed.
DWORD GuardBlockEnd(HGLOBAL mem);
// The guarded block that the inaccessible range holding `address` follows, or 0. Only
// reads: for a fault handler.
HGLOBAL GuardedBlockAt(const void* address);

// --- GDI census -------------------------------------------------------------------------
struct GdiObjectInfo {
    HANDLE handle;
    const char* kind; // "dc", "bitmap", "brush", "pen", "font" or "icon"
    // Left at Shutdown: still live when its machine's table went (or the table of no
    // machine, at the next Boot). The handle names nothing of it any more; it stays in the
    // census for the rest of the process, as a leaked global block does.
    bool left_at_shutdown;
};
// Device contexts and GDI objects made and not yet deleted (a screen context counts until
// it is released), in the table of the booted machine (of no machine with none booted),
// and every one left at Shutdown since the process started, listed first. Stock objects
// are not counted.
std::size_t LiveGdiObjectCount();
std::vector<GdiObjectInfo> LiveGdiObjects();

// --- Fault injection --------------------------------------------------------------------
// Make the n-th GlobalAlloc/GlobalReAlloc (or GlobalLock) from now fail, once; 0 disarms.
// FaultFired() tells whether an armed fault has been used since it was armed, so a test can
// sweep n = 1, 2, ... until a run completes without one.
void FailNthAllocation(unsigned n);
// The next Boot's open of the world's lock file fails with that errno (EACCES, EROFS, ...),
// once, without touching the file: as a host that refuses to open or make it for writing
// would, which the superuser cannot show with a file's mode; 0 disarms.
void FailWorldLockOpen(int error);
// Every host file named `name` (the last component of its host path, as the host spells it)
// that a DOS handle opens from now on reads as if the disk could not read it from byte
// `from` on: a read that starts there or later fails (EIO), one that reaches it stops short
// of it. An empty name disarms. A process whose environment holds QZW_FAIL_READS=NAME:FROM
// starts with it armed, so that a test can show it in a program it runs (the tool).
void FailFileReads(const std::string& name, std::uint64_t from);
// Every open of a host file named `name` through a DOS handle (OpenFile, _lcreat) fails from
// now on as if the host refused it with `error` (an errno), before the file is touched; an
// empty name or 0 disarms. QZW_FAIL_OPENS=NAME:ERRNO arms it for a whole process.
void FailFileOpens(const std::string& name, int error);
void FailNthLock(unsigned n);
bool FaultFired();
void DisarmFaults();

// --- Character set ------------------------------------------------------------------------
// 1252 (the default) or 932. Returns false, changing nothing, for any other.
bool SetCodePage(WORD codepage);
WORD CodePage();

// --- Modules and string tables -----------------------------------------------------------
// A module with an instance handle (>= 32) and a string table, for LoadString. Strings are
// byte strings of at most 255 bytes, as a string block stores them.
HINSTANCE CreateStringModule(const std::string& name,
                             const std::vector<std::pair<UINT, std::string>>& strings);
void DestroyModule(HINSTANCE instance);
// Adds a resource (a packed DIB for RT_BITMAP, any bytes for other types) to a module made
// by CreateStringModule. Type and name as FindResource takes them. False for an unknown
// module, a bad id, or a type and name the module has already.
bool AddModuleResource(HINSTANCE instance, LPCSTR type, LPCSTR name, const std::string& bytes);
// How many times the built-in module's load entry has run (first loads, refused ones
// included) since the process started or the last reset.
unsigned ModuleLoadCount(const char* builtin);
void ResetModuleLoadCounts();
// The built-in module's use count; 0 = not loaded.
SHORT ModuleUsage(const char* builtin);

// --- Profile files ---------------------------------------------------------------------------
// Off: every profile call reads and parses the file (for benchmarks); on is the default.
void SetProfileCacheEnabled(bool on);
// Forgets every cached profile file.
void DropProfileCache();
// The steps of a profile file's replacement, each reported to the hook as it is done: the
// new contents go to a temporary file beside it, which then takes the file's name.
enum class ProfileReplaceStep {
    TempOpened,      // the temporary file made, still empty
    Written,         // the whole contents written to it
    Synced,          // those on disk
    Closed,          // the temporary file closed
    Renamed,         // it now has the file's name
    DirectorySynced, // the rename on disk too
};
constexpr int kProfileReplaceSteps = 6;
// Called in the writing process after each step (null, the default, calls nothing): a
// crash test kills the writer at a step of its choosing.
void SetProfileReplaceHook(void (*hook)(ProfileReplaceStep step));

// --- Answers kept from the host ---------------------------------------------------------------
// Every cache of the kernel (DOS path memo, searches, OF_EXIST answers, file reads, profile
// files) on or off at once; off also drops every watch. Off from the start when the
// environment holds QZW_HOST_CACHES=off.
void SetHostCachesEnabled(bool on);
bool HostCachesEnabled();
// The host directories watched for changes now.
std::size_t WatchedDirectoryCount();
// On: the watches report no change, as on a network file system, where no watch sees what
// another host changes; the platform's own changes still count. Off is the default.
void SetWatchesSilent(bool on);
// On: every file system counts as a network one (NFS, SMB), where another host's changes
// show in no watch and no map of a file: no directory is watched from then on, and a world
// booted then maps no note of its lock file. Off is the default.
void SetFileSystemsRemote(bool on);

// --- DOS paths -------------------------------------------------------------------------------
// Off: every ResolveDosPath maps the name on the host afresh (for benchmarks and tests);
// on is the default. Either way the memo starts empty.
void SetDosPathMemoEnabled(bool on);

// --- The 3-D controls library (modules/ctl3dv2) -------------------------------------------
// One call of an entry of CTL3DV2: its ordinal, the calling task, the arguments in order
// (each as its 32-bit value) and the result it returned (a flag entry's 16 bits, widened).
struct Ctl3dCall {
    WORD ordinal;
    HTASK task;
    std::vector<DWORD> args;
    DWORD result;
};
// The booted machine's calls since the last clear, oldest first; none with no machine.
std::vector<Ctl3dCall> Ctl3dCalls();
void ClearCtl3dCalls();
// What the entry of that ordinal (21, 6, 3, 16, 12, 13 or 20) returns from now on (a flag
// entry its low 16 bits) on the booted machine; false, changing nothing, for another
// ordinal or with no machine. Until then, after a reset and on the next machine, the flag
// entries return TRUE and ordinal 20 returns 0.
bool SetCtl3dResult(WORD ordinal, DWORD result);
void ResetCtl3dResults();

// --- Windows (USER) -------------------------------------------------------------------------
// Windows not yet destroyed, and timers not yet killed.
std::size_t LiveWindowCount();
std::size_t LiveTimerCount();

// --- Files and modules (KERNEL) -------------------------------------------------------------
// DOS file handles open in every task, and the usage counts of the modules loaded from files
// summed (a module loaded twice counts two).
std::size_t OpenFileCount();
std::size_t ModuleUsageTotal();

} // namespace win16::testing

#endif
