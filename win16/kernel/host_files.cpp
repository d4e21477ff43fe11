// host_files.cpp - HOST CODE: the POSIX calls behind win16's files and DOS paths.
#include "kernel/host_files.h"
#include "kernel/host_world_lock.h"

#include <win16/testing.h>
#include <win16/world.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace win16::host {
namespace {

int DosErrorOf(int error) {
    switch (error) {
    case ENOENT:
        return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    default:
        return 5; // EACCES, EISDIR, ELOOP (a link where none may be), EROFS, ...
    }
}

std::uint64_t g_read_calls = 0;

// testing::FailFileReads: reads of every file of that name opened since fail from a byte on,
// as a disk's bad sector would. Off (one flag read per open and read) unless armed.
struct ReadFault {
    std::mutex mutex;
    std::string name;
    std::uint64_t from = 0;
    std::map<int, std::uint64_t> files; // descriptor -> the first byte that cannot be read
};
ReadFault& TheReadFault() {
    static ReadFault fault;
    return fault;
}
std::atomic<bool> g_read_fault_armed{false};

thread_local int t_last_open_errno = 0;

// testing::FailFileOpens: opens of every file of that name fail with that errno.
struct OpenFault {
    std::mutex mutex;
    std::string name;
    int error = 0;
};
OpenFault& TheOpenFault() {
    static OpenFault fault;
    return fault;
}
std::atomic<bool> g_open_fault_armed{false};

bool IsNamed(const std::string& path, const std::string& name) {
    std::size_t slash = path.rfind('/');
    return path.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, name) == 0;
}

// The errno that an armed open fault gives `path`, or 0.
int OpenFaultOf(const std::string& path) {
    if (!g_open_fault_armed.load(std::memory_order_relaxed)) return 0;
    OpenFault& fault = TheOpenFault();
    std::lock_guard<std::mutex> lock(fault.mutex);
    return IsNamed(path, fault.name) ? fault.error : 0;
}

// NAME:NUMBER from the environment, or false.
bool NameAndNumber(const char* value, std::string* name, unsigned long long* number) {
    const char* colon = value != nullptr ? std::strrchr(value, ':') : nullptr;
    if (colon == nullptr || colon == value) return false;
    char* end = nullptr;
    *number = std::strtoull(colon + 1, &end, 10);
    if (end == colon + 1 || *end != '\0') return false;
    name->assign(value, colon);
    return true;
}

// QZW_FAIL_READS=NAME:OFFSET arms it for a whole process, such as the tool run by a test.
void ArmReadFaultFromEnvironment() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::string name;
        unsigned long long number = 0;
        if (NameAndNumber(world::HostSwitch("QZW_FAIL_READS"), &name, &number))
            testing::FailFileReads(name, number);
        if (NameAndNumber(world::HostSwitch("QZW_FAIL_OPENS"), &name, &number) && number > 0 &&
            number <= INT_MAX)
            testing::FailFileOpens(name, static_cast<int>(number));
    });
}

void NoteOpenForReadFault(int fd, const std::string& path) {
    ArmReadFaultFromEnvironment();
    if (!g_read_fault_armed.load(std::memory_order_relaxed)) return;
    ReadFault& fault = TheReadFault();
    std::lock_guard<std::mutex> lock(fault.mutex);
    if (IsNamed(path, fault.name))
        fault.files[fd] = fault.from;
    else
        fault.files.erase(fd);
}

// The bytes of a read at `offset` that may be read, or -1 with errno EIO when none may.
long ReadableUnderFault(int fd, std::size_t count, std::uint64_t offset) {
    if (!g_read_fault_armed.load(std::memory_order_relaxed)) return static_cast<long>(count);
    ReadFault& fault = TheReadFault();
    std::lock_guard<std::mutex> lock(fault.mutex);
    auto file = fault.files.find(fd);
    if (file == fault.files.end() || offset + count <= file->second)
        return static_cast<long>(count);
    if (offset >= file->second) {
        errno = EIO;
        return -1;
    }
    return static_cast<long>(file->second - offset);
}

std::atomic<void (*)(PathEvent, const std::string&)> g_listener{nullptr};

int CloseKeepingErrno(int fd) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
}

// Without openat2: one component at a time from "/", each directory opened with
// O_NOFOLLOW, so no link is followed between the check and the use.
int OpenByComponents(const std::string& path, int flags, mode_t mode) {
    if (path.empty() || path[0] != '/') {
        errno = ENOENT;
        return -1;
    }
    int dir = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    std::size_t start = 1;
    for (;;) {
        while (start < path.size() && path[start] == '/')
            ++start;
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::size_t next = end;
        while (next < path.size() && path[next] == '/')
            ++next;
        bool last = next >= path.size();
        std::string name = start < end ? path.substr(start, end - start) : std::string(".");
        int fd = last ? openat(dir, name.c_str(), flags | O_NOFOLLOW, mode)
                      : openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return CloseKeepingErrno(dir);
        close(dir);
        if (last) return fd;
        dir = fd;
        start = next;
    }
}

std::atomic<bool> g_no_openat2{false};

} // namespace

namespace {

std::atomic<bool> g_all_remote{false};

bool LocalType(const struct statfs& fs) {
    if (g_all_remote.load(std::memory_order_relaxed)) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC: // ext2, ext3 and ext4 alike
    case TMPFS_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case RAMFS_MAGIC:
    case REISERFS_SUPER_MAGIC:
    case 0x2FC12FC1UL: // zfs
    case 0xCA451A4EUL: // bcachefs
        return true;
    default:
        return false;
    }
}

} // namespace

bool OnLocalFileSystem(int fd) {
    struct statfs fs;
    return fstatfs(fd, &fs) == 0 && LocalType(fs);
}

bool PathOnLocalFileSystem(const std::string& path) {
    struct statfs fs;
    return statfs(path.c_str(), &fs) == 0 && LocalType(fs);
}

void FileSystemsRemoteForTesting(bool on) {
    g_all_remote.store(on);
}

void WalkComponentsForTesting(bool on) {
    g_no_openat2.store(on);
}

int OpenWithoutLinks(const std::string& path, int flags, unsigned mode) {
    if (!g_no_openat2.load(std::memory_order_relaxed)) {
        struct open_how how = {};
        how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
        how.mode = (flags & O_CREAT) != 0 ? mode : 0;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        for (;;) {
            long fd = syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
            if (fd >= 0) return static_cast<int>(fd);
            if (errno == EINTR || errno == EAGAIN) continue;
            // A kernel or a sandbox without the call: the slower walk, from now on.
            if (errno != ENOSYS && errno != EPERM) return -1;
            if (errno == ENOSYS) g_no_openat2.store(true, std::memory_order_relaxed);
            break;
        }
    }
    return OpenByComponents(path, flags | O_CLOEXEC, static_cast<mode_t>(mode));
}

void SetPathEventListener(void (*listener)(PathEvent, const std::string&)) {
    g_listener.store(listener);
}

void NotifyPath(PathEvent event, const std::string& path) {
    if (event == PathEvent::Changed) CountChange();
    if (auto* listener = g_listener.load(std::memory_order_acquire)) listener(event, path);
}

void NotifyPathErrno(int error, const std::string& path) {
    if (error == ENOENT || error == ENOTDIR || error == ELOOP) NotifyPath(PathEvent::Failed, path);
}

std::uint64_t ReadCallCount() {
    return g_read_calls;
}

EntryKind Probe(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return EntryKind::Missing;
    if (S_ISLNK(st.st_mode)) return EntryKind::Link;
    if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
    if (S_ISREG(st.st_mode)) return EntryKind::File;
    return EntryKind::Other;
}

EntryKind Lstat(const std::string& path) {
    EntryKind kind = Probe(path);
    if (kind == EntryKind::Missing) NotifyPath(PathEvent::Failed, path);
    return kind;
}

bool ListDirectory(const std::string& dir, std::vector<std::string>* names) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return false;
    names->clear();
    while (struct dirent* entry = readdir(d)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        names->push_back(std::move(name));
    }
    closedir(d);
    return true;
}

bool RealPath(const std::string& path, std::string* out) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return false;
    *out = resolved;
    std::free(resolved);
    return true;
}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes->clear();
    char chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0) break;
        bytes->append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    return true;
}

int Open(const std::string& path, bool read, bool write, bool create) {
    int flags = O_CLOEXEC | O_NOFOLLOW;
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    if (create) flags |= O_CREAT | O_TRUNC;
    // A directory opened read-only would succeed on the host; DOS refuses it. Checked
    // before opening, as opening a FIFO would block.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // A link where the mapping put none was swapped in on the host.
        if (S_ISLNK(st.st_mode)) NotifyPath(PathEvent::Failed, path);
        return -5;
    }
    ArmReadFaultFromEnvironment();
    if (int refused = OpenFaultOf(path); refused != 0) {
        t_last_open_errno = refused;
        return -DosErrorOf(refused);
    }
    if (create) NoteWorldChange();
    int fd = OpenWithoutLinks(path, flags, 0666);
    if (fd < 0) {
        int error = errno;
        t_last_open_errno = error;
        NotifyPathErrno(error, path);
        return -DosErrorOf(error);
    }
    if (create) NotifyPath(PathEvent::Changed, path);
    NoteOpenForReadFault(fd, path);
    return fd;
}

int LastOpenErrno() {
    return t_last_open_errno;
}

void ClearLastOpenErrno() {
    t_last_open_errno = 0;
}

void Close(int fd) {
    if (g_read_fault_armed.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> lock(TheReadFault().mutex);
        TheReadFault().files.erase(fd);
    }
    close(fd);
}

bool Identity(int fd, FileIdentity* id) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    id->device = static_cast<std::uint64_t>(st.st_dev);
    id->inode = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

long ReadAt(int fd, void* buffer, std::size_t count, std::uint64_t offset) {
    ++g_read_calls;
    long allowed = ReadableUnderFault(fd, count, offset);
    if (allowed < 0) return -1;
    count = static_cast<std::size_t>(allowed);
    for (;;) {
        ssize_t n = pread(fd, buffer, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

long WriteAt(int fd, const void* buffer, std::size_t count, std::uint64_t offset) {
    NoteWorldChange();
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = pwrite(fd, static_cast<const char*>(buffer) + done, count - done,
                           static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done > 0 ? static_cast<long>(done) : -1;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

bool Truncate(int fd, std::uint64_t size) {
    NoteWorldChange();
    return ftruncate(fd, static_cast<off_t>(size)) == 0;
}

std::int64_t Size(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

DWORD DosDateTime(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return 0;
    time_t t = st.st_mtime;
    struct tm local;
    if (localtime_r(&t, &local) == nullptr) return 0;
    int year = local.tm_year + 1900;
    if (year < 1980) year = 1980;
    if (year > 2107) year = 2107;
    DWORD date = DWORD(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    DWORD time = DWORD((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    return (date << 16) | time;
}

WORD Unlink(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return 5;
    std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    std::string base = path.substr(slash + 1);
    // Through the directory's descriptor: no link swapped in afterwards is followed.
    int dfd = OpenWithoutLinks(dir, O_PATH | O_DIRECTORY);
    if (dfd < 0) {
        int error = errno;
        NotifyPathErrno(error, path);
        return static_cast<WORD>(DosErrorOf(error));
    }
    struct stat st;
    WORD result = 0;
    if (fstatat(dfd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        int error = errno;
        NotifyPathErrno(error, path);
        result = static_cast<WORD>(DosErrorOf(error));
    } else if (!S_ISREG(st.st_mode)) {
        result = 5;
    } else {
        NoteWorldChange();
        if (unlinkat(dfd, base.c_str(), 0) != 0)
            result = static_cast<WORD>(DosErrorOf(errno));
        else
            NotifyPath(PathEvent::Changed, path);
    }
    close(dfd);
    return result;
}

} // namespace win16::host

namespace win16::testing {

void FailFileReads(const std::string& name, std::uint64_t from) {
    host::ReadFault& fault = host::TheReadFault();
    std::lock_guard<std::mutex> lock(fault.mutex);
    fault.name = name;
    fault.from = from;
    fault.files.clear();
    host::g_read_fault_armed.store(!name.empty());
}

void FailFileOpens(const std::string& name, int error) {
    host::OpenFault& fault = host::TheOpenFault();
    std::lock_guard<std::mutex> lock(fault.mutex);
    fault.name = name;
    fault.error = error;
    host::g_open_fault_armed.store(!name.empty() && error != 0);
}

} // namespace win16::testing
