// host_profile_io.cpp - HOST CODE for the profile calls: whole-file reads, stamps and
// atomic replacement.
#include "kernel/host_profile_io.h"
#include "kernel/host_files.h"
#include "kernel/host_world_lock.h"
#include "kernel/profile_parser.h"

#include <win16/testing.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win16::host {
namespace {

ProfileStamp StampOf(const struct stat& st) {
    ProfileStamp s;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::int64_t>(st.st_size);
    s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctime_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

// A failure the DOS path memo hears of first (it may hold the path).
ProfileIo FailedWith(int error, const std::string& path) {
    NotifyPathErrno(error, path);
    return error == ENOENT || error == ENOTDIR ? ProfileIo::Missing : ProfileIo::Failed;
}

// Temporary files are named ".NAME.PID.N.tmp": hidden, never equal to a profile's name,
// and marked with the writer's process so a later writer can tell a dead one's leftovers.
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::size_t kTempBaseMax = 200; // keeps the name within NAME_MAX (255)

std::string TempPrefix(std::string_view base) {
    return "." + std::string(base.substr(0, kTempBaseMax)) + ".";
}

void SplitPath(const std::string& path, std::string* dir, std::string* base) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        *dir = ".";
        *base = path;
    } else {
        *dir = slash == 0 ? "/" : path.substr(0, slash);
        *base = path.substr(slash + 1);
    }
}

// Removes ".NAME.PID.N.tmp" files whose writer process no longer exists.
void RemoveDeadTemps(int dir_fd, const std::string& base) {
    int listing = dup(dir_fd);
    if (listing < 0) return;
    DIR* d = fdopendir(listing);
    if (!d) {
        close(listing);
        return;
    }
    const std::string prefix = TempPrefix(base);
    while (struct dirent* e = readdir(d)) {
        std::string_view name = e->d_name;
        if (name.size() <= prefix.size() + kTempSuffix.size() || !name.starts_with(prefix) ||
            !name.ends_with(kTempSuffix))
            continue;
        std::string rest(name.substr(prefix.size()));
        char* end = nullptr;
        long pid = std::strtol(rest.c_str(), &end, 10);
        if (end == rest.c_str() || *end != '.' || pid <= 0) continue;
        if (pid == static_cast<long>(getpid())) continue;
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
}

// testing.h's hook, told of each step of a replacement as it is done.
std::atomic<void (*)(win16::testing::ProfileReplaceStep)> g_replace_hook{nullptr};

void Done(win16::testing::ProfileReplaceStep step) {
    if (auto hook = g_replace_hook.load(std::memory_order_acquire)) hook(step);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool ReplaceIn(int dfd, const std::string& base, std::string_view bytes, ProfileStamp* stamp,
               bool* created, int* error) {
    RemoveDeadTemps(dfd, base);
    mode_t mode = 0666; // narrowed by the umask, as a newly created file would be
    struct stat old;
    bool existed = fstatat(dfd, base.c_str(), &old, 0) == 0;
    if (existed) {
        if (!S_ISREG(old.st_mode)) {
            *error = EISDIR;
            return false;
        }
        mode = old.st_mode & 07777;
        // The file is replaced by a rename, which asks only the directory: a file that may
        // not be written (no write bit at all, the host's form of a read-only file, or none
        // for this process) is refused as an in-place write would be.
        if ((mode & 0222) == 0 || faccessat(dfd, base.c_str(), W_OK, AT_EACCESS) != 0) {
            *error = EACCES;
            return false;
        }
    }
    *created = !existed;

    static std::atomic<unsigned> counter{0};
    std::string temp = TempPrefix(base) + std::to_string(getpid()) + "." +
                       std::to_string(counter++) + std::string(kTempSuffix);
    int fd = openat(dfd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    using Step = win16::testing::ProfileReplaceStep;
    Done(Step::TempOpened);
    bool ok = (!existed || fchmod(fd, mode) == 0) && WriteAll(fd, bytes);
    if (ok) Done(Step::Written);
    ok = ok && fsync(fd) == 0;
    if (ok) Done(Step::Synced);
    if (!ok) *error = errno;
    if (close(fd) != 0 && ok) {
        *error = errno;
        ok = false;
    }
    if (ok) Done(Step::Closed);
    if (ok && renameat(dfd, temp.c_str(), dfd, base.c_str()) != 0) {
        *error = errno;
        ok = false;
    }
    if (!ok) {
        unlinkat(dfd, temp.c_str(), 0);
        return false;
    }
    Done(Step::Renamed);
    // The rename is durable only once the directory is on disk too.
    fsync(dfd);
    Done(Step::DirectorySynced);
    // The file is written; a stamp that cannot be had only makes the next read re-read.
    struct stat now;
    if (fstatat(dfd, base.c_str(), &now, 0) == 0 && S_ISREG(now.st_mode))
        *stamp = StampOf(now);
    else
        *stamp = ProfileStamp{};
    return true;
}

} // namespace

// The one syscall of a cached read. It follows links, which only tells a stamp: the bytes
// are read through no link (ReadProfileBytes), and a file behind a link swapped in has
// another inode, so its stamp never matches a cached one.
ProfileIo StatProfile(const std::string& path, ProfileStamp* stamp) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return FailedWith(errno, path);
    if (!S_ISREG(st.st_mode)) {
        NotifyPath(PathEvent::Failed, path);
        return ProfileIo::Failed;
    }
    *stamp = StampOf(st);
    return ProfileIo::Ok;
}

ProfileIo ReadProfileBytes(const std::string& path, std::string* bytes, ProfileStamp* stamp) {
    int fd = OpenWithoutLinks(path, O_RDONLY);
    if (fd < 0) return FailedWith(errno, path);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        NotifyPath(PathEvent::Failed, path);
        return ProfileIo::Failed;
    }
    // The parser's offsets reach this far: a larger file is not read (nor, so, written).
    if (static_cast<std::uint64_t>(st.st_size) > kProfileTextLimit) {
        close(fd);
        return ProfileIo::Failed;
    }
    *stamp = StampOf(st);
    bytes->clear();
    // The size it has now, so that the bytes take no more room than they need (a file
    // still growing takes more).
    bytes->reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            close(fd);
            return ProfileIo::Failed;
        }
        if (n == 0) break;
        bytes->append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    return ProfileIo::Ok;
}

int ProfileReadError(const std::string& path) {
    int fd = OpenWithoutLinks(path, O_RDONLY);
    if (fd < 0) return errno;
    struct stat st;
    int error = fstat(fd, &st) != 0                                          ? errno
                : !S_ISREG(st.st_mode)                                       ? EISDIR
                : static_cast<std::uint64_t>(st.st_size) > kProfileTextLimit ? EFBIG
                                                                             : 0;
    close(fd);
    return error;
}

bool ReplaceProfileAtomically(const std::string& path, std::string_view bytes, ProfileStamp* stamp,
                              int* error) {
    *error = 0;
    std::string dir, base;
    SplitPath(path, &dir, &base);
    if (base.empty()) {
        *error = EISDIR;
        return false;
    }
    NoteWorldChange();
    // Everything through the directory's descriptor, opened through no link: a link
    // swapped in on the host after the path was mapped cannot redirect the write.
    int dfd = OpenWithoutLinks(dir, O_RDONLY | O_DIRECTORY);
    if (dfd < 0) {
        *error = errno;
        NotifyPathErrno(errno, path);
        return false;
    }
    bool created = false;
    bool done = ReplaceIn(dfd, base, bytes, stamp, &created, error);
    close(dfd);
    if (done && created) NotifyPath(PathEvent::Changed, path);
    return done;
}

std::int64_t ProfileClockNow() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace win16::host

namespace win16::testing {

void SetProfileReplaceHook(void (*hook)(ProfileReplaceStep step)) {
    host::g_replace_hook.store(hook, std::memory_order_release);
}

} // namespace win16::testing
