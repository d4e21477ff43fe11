// host_watch.cpp - HOST CODE (Linux inotify): the count of changes to the directories the
// platform keeps answers about, so that an answer worked out from the host can be trusted
// without asking the host again for as long as the count stays the same.
//
// The kernel queues the events of a change before the changing call returns, so one read of
// the queue, made when an answer is wanted, sees every change made before it: by this
// process or by any other. Until the first watch there is no descriptor and a read of the
// count is no host call (host_cache.cpp keeps no answer that depends on a directory not
// watched).
//
// Here too: the switches of this implementation read from the host's environment
// (world::HostSwitch), for the kernel and for the library.
#include "kernel/host_files.h"

#include <win16/testing.h>
#include <win16/world.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

namespace win16::host {
namespace {

// Everything that can change what a directory holds or what its entries are.
constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                  IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF |
                                  IN_ONLYDIR | IN_DONT_FOLLOW;

// The process's change count: it only grows, across machines too.
std::atomic<std::uint64_t> g_count{1};

// For tests: the watches see no change, as on a network file system, where no watch sees
// what another host changes there.
std::atomic<bool> g_silent{false};

void Count() {
    g_count.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace

// One machine's watches. Its mutex: the tasks' bodies ask for answers from their own threads.
struct WatchSet {
    std::mutex mutex;
    int fd = -1;
    bool failed = false; // no watch can be had: nothing is trusted until ForgetWatches
    std::unordered_map<std::string, int> dirs; // watched path -> watch descriptor
    std::unordered_set<std::string> remote;    // on a network file system: never watched
};

namespace {

using Watches = WatchSet;

bool Under(const std::string& path, const std::string& dir) {
    return path.compare(0, dir.size(), dir) == 0 &&
           (path.size() == dir.size() || path[dir.size()] == '/' || dir == "/");
}

// A watch follows its directory's inode, not its path: a directory removed, or renamed away,
// no longer stands for its path, nor do those below it. Their watches go, so that asking for
// the path again watches whatever is there then.
void DropWatchesUnder(Watches& w, int wd) {
    std::vector<std::string> gone;
    for (const auto& [path, d] : w.dirs)
        if (d == wd) gone.push_back(path);
    if (gone.empty()) return;
    auto below = [&gone](const std::string& path) {
        for (const std::string& dir : gone)
            if (Under(path, dir)) return true;
        return false;
    };
    for (auto it = w.dirs.begin(); it != w.dirs.end();) {
        if (below(it->first)) {
            inotify_rm_watch(w.fd, it->second); // may be gone already
            it = w.dirs.erase(it);
        } else {
            ++it;
        }
    }
}

void DropAll(Watches& w) {
    if (w.fd >= 0) close(w.fd);
    w.fd = -1;
    w.dirs.clear();
    w.remote.clear();
}

// Reads what the kernel queued; true when anything was.
bool Drain(Watches& w) {
    alignas(inotify_event) char buffer[4096];
    bool any = false;
    for (;;) {
        ssize_t n = read(w.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return any || (n < 0 && errno != EAGAIN); // an error: take it as a change
        if (g_silent.load(std::memory_order_relaxed)) continue;
        any = true;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            at += ssize_t(sizeof event + event.len);
            if (event.mask & IN_Q_OVERFLOW) {
                // Which watches went is not known: all go.
                DropAll(w);
                return true;
            }
            if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))
                DropWatchesUnder(w, event.wd);
        }
    }
}

bool AddWatch(Watches& w, const std::string& dir) {
    if (w.dirs.count(dir) != 0) return true;
    if (w.fd < 0) {
        w.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (w.fd < 0) return false;
    }
    int wd = inotify_add_watch(w.fd, dir.c_str(), kEvents);
    if (wd < 0) return false;
    // Another path of a directory watched already gives that watch again: it then stands for
    // both paths.
    w.dirs.emplace(dir, wd);
    // What changed there before the watch is not in the queue: answers worked out before
    // must be worked out again.
    Count();
    return true;
}

} // namespace

void WatchSetDeleter::operator()(WatchSet* watches) const {
    ForgetWatches(watches);
    delete watches;
}

std::unique_ptr<WatchSet, WatchSetDeleter> MakeWatchSet() {
    return std::unique_ptr<WatchSet, WatchSetDeleter>(new WatchSet);
}

std::uint64_t ChangeCount(WatchSet* watches) {
    if (watches == nullptr) return g_count.load(std::memory_order_acquire);
    Watches& w = *watches;
    std::lock_guard<std::mutex> lock(w.mutex);
    if (w.failed || (w.fd >= 0 && Drain(w))) Count();
    return g_count.load(std::memory_order_acquire);
}

std::uint64_t KnownChangeCount() {
    return g_count.load(std::memory_order_acquire);
}

std::size_t WatchedDirectoryCount(WatchSet* watches) {
    if (watches == nullptr) return 0;
    std::lock_guard<std::mutex> lock(watches->mutex);
    return watches->dirs.size();
}

bool CachesOffInEnvironment() {
    const char* value = world::HostSwitch("QZW_HOST_CACHES");
    return value != nullptr && (std::strcmp(value, "off") == 0 || std::strcmp(value, "0") == 0);
}

bool WatchDirectory(WatchSet& watches, const std::string& root, const std::string& dir) {
    Watches& w = watches;
    std::lock_guard<std::mutex> lock(w.mutex);
    if (w.failed) return false;
    if (dir.compare(0, root.size(), root) != 0) return false;
    // Events queued before: a directory gone meanwhile must not count as watched.
    if (w.fd >= 0 && Drain(w)) Count();
    // The directory and every one above it up to the root: a rename higher up moves it.
    std::string path = dir;
    for (;;) {
        // A watch on a network file system sees this host's changes only, not another's.
        if (w.remote.count(path) != 0) return false;
        if (w.dirs.count(path) == 0 && !PathOnLocalFileSystem(path)) {
            w.remote.insert(path);
            return false;
        }
        if (!AddWatch(w, path)) {
            w.failed = true;
            Count();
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
    Count();
}

void ForgetWatches(WatchSet* watches) {
    if (watches != nullptr) {
        std::lock_guard<std::mutex> lock(watches->mutex);
        DropAll(*watches);
        watches->failed = false;
    }
    Count();
}

} // namespace win16::host

namespace win16::testing {

void SetWatchesSilent(bool on) {
    host::g_silent.store(on);
}

void SetFileSystemsRemote(bool on) {
    host::FileSystemsRemoteForTesting(on);
}

} // namespace win16::testing

namespace win16::world {

const char* HostSwitch(const char* name) {
    if (name == nullptr || std::strncmp(name, "QZW_", 4) != 0) return nullptr;
    return std::getenv(name);
}

} // namespace win16::world
