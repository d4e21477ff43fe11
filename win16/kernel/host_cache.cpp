// host_cache.cpp - the switch, the change generation and the watching policy shared by every
// answer the kernel keeps from the host (see host_cache.h); the counts of workings-out and the
// watches of the booted machine.
#include "kernel/host_cache.h"
#include "kernel/host_files.h"
#include "kernel/world_state.h"

#include <win16/testing.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace win16::cache {
namespace {

// Answers worked out and not kept yet; cleared when full, as a clear only costs a few more
// workings-out of each.
constexpr std::size_t kAskedEntries = 4096;
// An answer is kept, and its directories watched, from this working-out on. A watch costs its
// process a wait of 10-20 ms at its end, when the kernel drops the watches; a one-shot
// command of the tool works out the place of the global settings file three times (at the
// library's load and at each read that falls back to it), and must not pay that.
constexpr unsigned kWorkingsOutBeforeKept = 4;

// The process's: the switch.
std::atomic<bool> g_enabled{!host::CachesOffInEnvironment()};

} // namespace
} // namespace win16::cache

namespace win16::world {

// The machine's: its workings-out of answers not kept yet, and its watches. The mutex: the
// tasks' bodies ask for answers from their own threads.
struct HostCache {
    std::mutex mutex;
    std::unordered_map<std::string, unsigned> asked;
    std::unique_ptr<host::WatchSet, host::WatchSetDeleter> watches; // null with no machine
};

void HostCacheDeleter::operator()(HostCache* cache) const {
    delete cache; // its watches with it: a change counted
}

std::unique_ptr<HostCache, HostCacheDeleter> MakeHostCache() {
    std::unique_ptr<HostCache, HostCacheDeleter> cache(new HostCache);
    cache->watches = host::MakeWatchSet();
    return cache;
}

void DropMachineHostCache() {
    if (Machine* machine = CurrentMachineTables()) machine->host_cache.reset();
}

} // namespace win16::world

namespace win16::cache {
namespace {

using world::HostCache;

// The booted machine's; with none booted the process's own, which watches nothing; null from
// the machine's drop of it at Shutdown on, when nothing is kept or watched.
HostCache* TheHostCache() {
    world::Machine* machine = world::CurrentMachineTables();
    if (machine == nullptr) {
        static auto* none = new HostCache; // outlives the static destructors of other units
        return none;
    }
    return machine->host_cache.get();
}

host::WatchSet* TheWatches() {
    HostCache* cache = TheHostCache();
    return cache != nullptr ? cache->watches.get() : nullptr;
}

bool Inside(const std::string& dir, const std::string& root) {
    return !root.empty() && dir.compare(0, root.size(), root) == 0 &&
           (dir.size() == root.size() || dir[root.size()] == '/');
}

} // namespace

bool Enabled() {
    return g_enabled.load(std::memory_order_relaxed);
}

void SetEnabled(bool on) {
    HostCache* cache = TheHostCache();
    if (cache != nullptr) {
        std::lock_guard<std::mutex> lock(cache->mutex);
        g_enabled.store(on, std::memory_order_relaxed);
        cache->asked.clear();
    } else {
        g_enabled.store(on, std::memory_order_relaxed);
    }
    host::ForgetWatches(TheWatches()); // counts as a change: every kept answer goes
}

std::uint64_t Known() {
    return host::KnownChangeCount();
}

std::uint64_t Fresh() {
    return host::ChangeCount(TheWatches());
}

void Change() {
    host::CountChange();
}

bool AskedBefore(const char* cache, const std::string& key) {
    if (!Enabled()) return false;
    HostCache* owner = TheHostCache();
    if (owner == nullptr) return false;
    std::string name = std::string(cache) + '\0' + key;
    std::lock_guard<std::mutex> lock(owner->mutex);
    auto it = owner->asked.find(name);
    if (it != owner->asked.end()) return ++it->second >= kWorkingsOutBeforeKept;
    if (owner->asked.size() >= kAskedEntries) owner->asked.clear();
    owner->asked.emplace(std::move(name), 1u);
    return kWorkingsOutBeforeKept <= 1;
}

bool Watch(const std::string& host_path, bool is_directory) {
    if (!Enabled()) return false;
    const world::Machine* machine = world::CurrentMachine();
    if (machine == nullptr || host_path.empty()) return false;
    host::WatchSet* watches = TheWatches();
    if (watches == nullptr) return false;
    std::string dir = host_path;
    if (!is_directory) {
        std::size_t slash = dir.find_last_of('/');
        if (slash == std::string::npos) return false;
        dir.resize(slash);
    }
    for (const world::Root& drive : machine->drives)
        if (drive.type != 0 && Inside(dir, drive.host))
            return host::WatchDirectory(*watches, drive.host, dir);
    for (const world::Root& share : machine->shares)
        if (Inside(dir, share.host)) return host::WatchDirectory(*watches, share.host, dir);
    return false;
}

} // namespace win16::cache

namespace win16::testing {

void SetHostCachesEnabled(bool on) {
    cache::SetEnabled(on);
}

bool HostCachesEnabled() {
    return cache::Enabled();
}

std::size_t WatchedDirectoryCount() {
    return host::WatchedDirectoryCount(cache::TheWatches());
}

} // namespace win16::testing
