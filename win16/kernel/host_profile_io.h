// host_profile_io.h - the host side of the profile calls, internal to the platform.
//
// HOST CODE: host_profile_io.cpp is the one file of the profile calls that talks to the
// host's file system: reading a whole file, the stamp that tells whether it changed, and
// replacing it atomically.
#ifndef WIN16_KERNEL_HOST_PROFILE_IO_H
#define WIN16_KERNEL_HOST_PROFILE_IO_H

#include <cstdint>
#include <string>
#include <string_view>

namespace win16::host {

// What one stat says about a file; equal stamps mean "not changed" as far as the host can
// tell. The inode catches a replacement by rename, the nanoseconds an edit within the same
// second, the size and change time the rest.
struct ProfileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;
    bool operator==(const ProfileStamp&) const = default;
};

enum class ProfileIo { Ok, Missing, Failed };

// One stat of a regular file (links followed). Missing for no such file or a path part
// that is missing; Failed for anything else (a directory, no permission).
ProfileIo StatProfile(const std::string& path, ProfileStamp* stamp);
// The whole file, with the stamp taken before reading (a change during the read then shows
// as a different stamp at the next call). Failed for a file longer than the parser reads
// (kProfileTextLimit).
ProfileIo ReadProfileBytes(const std::string& path, std::string* bytes, ProfileStamp* stamp);
// Writes `bytes` to a temporary file in the file's directory, flushes it to disk, renames
// it over the file and flushes the directory: a crash leaves the old or the new file.
// Temporary files of writers that died are removed first. The new file keeps the old
// one's permission bits. On success *stamp is the new file's; on failure *error is the
// host's errno (EISDIR for a file that is not a regular one).
bool ReplaceProfileAtomically(const std::string& path, std::string_view bytes, ProfileStamp* stamp,
                              int* error);
// Why a file that a read found Failed cannot be read: the host's errno of opening it, EISDIR
// for one that is not a regular file, EFBIG for one too long, 0 when it now can be read.
int ProfileReadError(const std::string& path);
// The host's wall clock in nanoseconds, the clock file times are taken from.
std::int64_t ProfileClockNow();

} // namespace win16::host

#endif
