// host_files.cpp - HOST CODE: the POSIX calls behind win16's files and DOS paths.
#include "kernel/host_files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

} // namespace

std::uint64_t ReadCallCount() {
    return g_read_calls;
}

EntryKind Lstat(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return EntryKind::Missing;
    if (S_ISLNK(st.st_mode)) return EntryKind::Link;
    if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
    if (S_ISREG(st.st_mode)) return EntryKind::File;
    return EntryKind::Other;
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
    // A directory opened read-only would succeed on the host; DOS refuses it.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return -5;
    int fd = open(path.c_str(), flags, 0666);
    if (fd < 0) return -DosErrorOf(errno);
    return fd;
}

void Close(int fd) {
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
    for (;;) {
        ssize_t n = pread(fd, buffer, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

long WriteAt(int fd, const void* buffer, std::size_t count, std::uint64_t offset) {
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
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return static_cast<WORD>(DosErrorOf(errno));
    if (!S_ISREG(st.st_mode)) return 5;
    if (unlink(path.c_str()) != 0) return static_cast<WORD>(DosErrorOf(errno));
    return 0;
}

} // namespace win16::host
