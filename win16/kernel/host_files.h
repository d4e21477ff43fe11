// host_files.h - the host side of win16's files and DOS paths, internal to the platform.
//
// HOST CODE: host_files.cpp is the one file of the world, the DOS path mapping and the file
// calls that talks to the host's file system. Everything above it works on host path
// strings and DOS error numbers.
#ifndef WIN16_KERNEL_HOST_FILES_H
#define WIN16_KERNEL_HOST_FILES_H

#include <win16/win16.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace win16::host {

enum class EntryKind { Missing, File, Directory, Link, Other };

// What the entry itself is; a symbolic link is reported as Link, not followed. A missing
// entry counts as a failed operation on that path (PathEvent::Failed).
EntryKind Lstat(const std::string& path);
// The same, for the DOS path mapping's own probes of case variants, where a miss is no
// failure.
EntryKind Probe(const std::string& path);
// The names in a directory, "." and ".." left out; false when it cannot be listed.
bool ListDirectory(const std::string& dir, std::vector<std::string>* names);
// The canonical absolute path (every link followed); false when a part is missing.
bool RealPath(const std::string& path, std::string* out);
bool ReadWholeFile(const std::string& path, std::string* bytes);

struct FileIdentity {
    std::uint64_t device;
    std::uint64_t inode;
};

// Opens a regular file through no symbolic link at all: a mapped path holds none (the DOS
// path mapping replaces the links it accepts by their targets), so a link met here was put
// there on the host after the path was mapped and may lead out of the root. `create` creates or
// empties the file. Returns a host descriptor (>= 0) or minus a DOS error: 2 not found, 3 path not
// found, 5 access denied (a directory, a link, no permission), 4 too many open files.
int Open(const std::string& path, bool read, bool write, bool create);
// The errno of the calling thread's last Open that the host refused, 0 after a clear.
int LastOpenErrno();
void ClearLastOpenErrno();
void Close(int fd);
bool Identity(int fd, FileIdentity* id);
// Bytes read or written at `offset` (the descriptor's own position is not used), -1 on a
// host error.
long ReadAt(int fd, void* buffer, std::size_t count, std::uint64_t offset);
long WriteAt(int fd, const void* buffer, std::size_t count, std::uint64_t offset);
bool Truncate(int fd, std::uint64_t size);
// Host reads made by ReadAt so far, for the tests of the read-ahead.
std::uint64_t ReadCallCount();
// -1 on a host error.
std::int64_t Size(int fd);
// The modification time as a DOS date (high word) and time (low word).
DWORD DosDateTime(int fd);
// 0, or a DOS error (2, 3, 5). Like Open, passes through no symbolic link.
WORD Unlink(const std::string& path);

// open(2) of `path` through no symbolic link in any component (ELOOP or ENOTDIR if there is
// one), for the host code of the files and profiles. A descriptor, or -1 with errno set.
int OpenWithoutLinks(const std::string& path, int flags, unsigned mode = 0);
// For tests: true makes OpenWithoutLinks take the path one component at a time, as it does
// on a kernel without openat2.
void WalkComponentsForTesting(bool on);

// Whether the file system holding the open `fd` (the entry at `path`) is a local one, whose
// every change, whoever makes it, goes through this host's kernel and one page cache: a
// watch there sees every change, and a map of a file is the one every process sees. Not on
// a network file system (NFS, SMB, a FUSE mount), where another host's change shows in
// neither, nor on one not known.
bool OnLocalFileSystem(int fd);
bool PathOnLocalFileSystem(const std::string& path);
// For tests: true makes every file system count as a network one.
void FileSystemsRemoteForTesting(bool on);

// --- Changes (host_watch.cpp) ---------------------------------------------------------------
// A count that grows whenever something may have changed in a watched directory (an entry
// made, removed, renamed, written or its attributes changed, by anyone) and whenever the
// platform reports a change (CountChange). An answer worked out from the host after a read of
// the count, depending only on watched directories, holds for as long as later reads give the
// same value. One host call per read while anything is watched, none before.
//
// The watches are a machine's (host_cache.cpp keeps its set, made at Boot and destroyed,
// every watch with it, at Shutdown); `watches` may be null for no set (no machine): then the
// count is only read. The count itself is the process's, so that no answer kept under one
// value meets that value again, in this machine or the next.
struct WatchSet;
struct WatchSetDeleter {
    void operator()(WatchSet* watches) const; // drops every watch, counts a change
};
std::unique_ptr<WatchSet, WatchSetDeleter> MakeWatchSet();
std::uint64_t ChangeCount(WatchSet* watches);
// The count as it stands, without reading the watches' events.
std::uint64_t KnownChangeCount();
// Watches `dir` and each directory above it up to `root` (host paths, `dir` inside `root`).
// False when that cannot be had; then the count grows at every read until the set's watches
// are forgotten. False too, and no more, for a directory on a network file system, where a
// watch would not see another host's changes: what depends on it is never kept. Adding a
// watch counts as a change, since what happened there before is not known.
bool WatchDirectory(WatchSet& watches, const std::string& root, const std::string& dir);
void CountChange();
// Drops every watch of the set (the caches switched off); counts as a change. Null: only the
// change is counted.
void ForgetWatches(WatchSet* watches);
// The directories the set watches now (0 for null), for tests.
std::size_t WatchedDirectoryCount(WatchSet* watches);
// True when the environment switches the kernel's caches off (QZW_HOST_CACHES=off or 0).
bool CachesOffInEnvironment();

// What the host code tells the DOS path memo (dos_path.cpp), which holds host paths mapped
// earlier and checks none of them per use.
enum class PathEvent {
    Changed, // the platform created, deleted or renamed the entry itself
    Failed,  // an operation on the path found it missing, not a directory, or a link
};
void SetPathEventListener(void (*listener)(PathEvent event, const std::string& path));
void NotifyPath(PathEvent event, const std::string& path);
// errno after a failed call on `path`: Failed for ENOENT, ENOTDIR and ELOOP.
void NotifyPathErrno(int error, const std::string& path);

} // namespace win16::host

#endif
