// host_cache.h - the one owner of the answers the kernel keeps from the host, internal to the
// platform.
//
// Four kinds of answer are kept: the DOS path mapping's memo (dos_path.cpp), the searches,
// OF_EXIST answers and whole reads of files (file.cpp, the loader's module files among them)
// and the parsed profile files (profile.cpp). They share one change generation and one
// switch:
// - the generation grows at every change the platform makes to an entry itself, at every
//   host operation that finds a path not as an answer said, at every Shutdown, when a
//   directory comes to be watched, and when the events of a watched directory are read. An answer
//   is given again only while the generation stands where it stood when the answer was worked out;
// - the switch turns every one of them off: nothing is kept, no directory is watched, every
//   call asks the host. It is off from the start when the environment holds
//   QZW_HOST_CACHES=off (the test run uses that for a pass of the kernel, settings and
//   runtime tests).
// The counts of workings-out and the watches are the booted machine's (world::Machine's
// host_cache, made at Boot, destroyed with its watches at Shutdown); with no machine the
// counts are the process's and nothing is watched. The switch and the generation are the
// process's.
// Directories are watched only for answers that are asked for again and again: the first
// three times an answer is worked out it is not kept, so a process that asks each question
// a few times (a command of the tool) has no watch and pays nothing for one at its end.
#ifndef WIN16_KERNEL_HOST_CACHE_H
#define WIN16_KERNEL_HOST_CACHE_H

#include <win16/world.h>

#include <cstdint>
#include <string>

namespace win16::cache {

bool Enabled();
// Switches every cache on or off; either way every kept answer is forgotten.
void SetEnabled(bool on);

// The generation as it stands, without a host call: for answers whose own checks catch what
// the host changes behind the platform's back (the DOS path memo).
std::uint64_t Known();
// The generation after reading what the watched directories report: every change made
// before the call, by this process or another, counts. One host call while anything is
// watched, none otherwise.
std::uint64_t Fresh();
// Something changed: every kept answer is forgotten.
void Change();

// True when the answer under `key` (the cache's own name for it, e.g. "search" and the
// name) has been worked out often enough before in this machine without being kept (three
// times; this is the fourth): then it is worth watching its directories and keeping it.
bool AskedBefore(const char* cache, const std::string& key);

// Watches the host directory (a directory, or a file's parent) and those above it within
// its root, so that any change there shows in Fresh. False when that cannot be had (the
// caches off, no machine, a path outside the roots, no watch): then an answer depending on
// the directory must not be kept.
bool Watch(const std::string& host_path, bool is_directory);

} // namespace win16::cache

#endif
