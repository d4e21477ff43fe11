// host_watch.cpp - host code (Linux inotify): the count of changes to the directories the
// platform keeps answers about, so that an answer worked out from the host can be trusted
// without asking the host again for as long as the count stays the same.
//
// The kernel queues the events of a change before the changing call returns, so one read of
// the queue, made when an answer is wanted, sees every change made before it: by this
// process or by any other. Without a watch nothing is trusted: the count grows at each read.
#include "kernel/host_files.h"

#include <cerrno>
#include <mutex>
#include <string>
#include <unordered_set>

#include <sys/inotify.h>
#include <unistd.h>

namespace win16::host {
namespace {

// Everything that can change what a directory holds or what its entries are.
constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                  IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF |
                                  IN_ONLYDIR | IN_DONT_FOLLOW;

struct Watches {
    std::mutex mutex;
    int fd = -1;
    bool failed = false; // no watch can be had: nothing is trusted until ForgetWatches
    std::unordered_set<std::string> dirs;
    std::uint64_t count = 1;
};

Watches& TheWatches() {
    static auto* watches = new Watches; // outlives the static destructors of other units
    return *watches;
}

// Reads what the kernel queued; true when anything was.
bool Drain(int fd) {
    alignas(inotify_event) char buffer[4096];
    bool any = false;
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return any || (n < 0 && errno != EAGAIN); // an error: take it as a change
    }
}

bool AddWatch(Watches& w, const std::string& dir) {
    if (w.dirs.count(dir) != 0) return true;
    if (w.fd < 0) {
        w.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (w.fd < 0) return false;
    }
    if (inotify_add_watch(w.fd, dir.c_str(), kEvents) < 0) return false;
    w.dirs.insert(dir);
    // What changed there before the watch is not in the queue: answers worked out before
    // must be worked out again.
    ++w.count;
    return true;
}

} // namespace

std::uint64_t ChangeCount() {
    Watches& w = TheWatches();
    std::lock_guard<std::mutex> lock(w.mutex);
    if (w.fd < 0 || w.failed || Drain(w.fd)) ++w.count;
    return w.count;
}

bool WatchDirectory(const std::string& root, const std::string& dir) {
    Watches& w = TheWatches();
    std::lock_guard<std::mutex> lock(w.mutex);
    if (w.failed) return false;
    if (dir.compare(0, root.size(), root) != 0) return false;
    // The directory and every one above it up to the root: a rename higher up moves it.
    std::string path = dir;
    for (;;) {
        if (!AddWatch(w, path)) {
            w.failed = true;
            ++w.count;
            return false;
        }
        if (path.size() <= root.size()) break;
        std::size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || slash < root.size()) break;
        path.resize(slash == 0 ? 1 : slash);
    }
    return true;
}

void CountChange() {
    Watches& w = TheWatches();
    std::lock_guard<std::mutex> lock(w.mutex);
    ++w.count;
}

void ForgetWatches() {
    Watches& w = TheWatches();
    std::lock_guard<std::mutex> lock(w.mutex);
    if (w.fd >= 0) close(w.fd);
    w.fd = -1;
    w.failed = false;
    w.dirs.clear();
    ++w.count;
}

} // namespace win16::host
