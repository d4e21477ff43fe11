// host_cache.cpp - the switch, the change generation and the watching policy shared by every
// answer the kernel keeps from the host (see host_cache.h).
#include "kernel/host_cache.h"
#include "kernel/host_files.h"
#include "kernel/world_state.h"

#include <win16/testing.h>

#include <atomic>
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

struct Owner {
    std::atomic<bool> enabled{!host::CachesOffInEnvironment()};
    std::mutex mutex;
    std::unordered_map<std::string, unsigned> asked; // workings-out of answers not kept yet
};

Owner& TheOwner() {
    static auto* owner = new Owner; // outlives the static destructors of other units
    return *owner;
}

bool Inside(const std::string& dir, const std::string& root) {
    return !root.empty() && dir.compare(0, root.size(), root) == 0 &&
           (dir.size() == root.size() || dir[root.size()] == '/');
}

} // namespace

void ForgetMachine() {
    host::ForgetWatches();
    Owner& owner = TheOwner();
    std::lock_guard<std::mutex> lock(owner.mutex);
    owner.asked.clear();
}

bool Enabled() {
    return TheOwner().enabled.load(std::memory_order_relaxed);
}

void SetEnabled(bool on) {
    Owner& owner = TheOwner();
    {
        std::lock_guard<std::mutex> lock(owner.mutex);
        owner.enabled.store(on, std::memory_order_relaxed);
        owner.asked.clear();
    }
    host::ForgetWatches(); // counts as a change: every kept answer goes
}

std::uint64_t Known() {
    return host::KnownChangeCount();
}

std::uint64_t Fresh() {
    return host::ChangeCount();
}

void Change() {
    host::CountChange();
}

bool AskedBefore(const char* cache, const std::string& key) {
    if (!Enabled()) return false;
    Owner& owner = TheOwner();
    std::string name = std::string(cache) + '\0' + key;
    std::lock_guard<std::mutex> lock(owner.mutex);
    auto it = owner.asked.find(name);
    if (it != owner.asked.end()) return ++it->second >= kWorkingsOutBeforeKept;
    if (owner.asked.size() >= kAskedEntries) owner.asked.clear();
    owner.asked.emplace(std::move(name), 1u);
    return kWorkingsOutBeforeKept <= 1;
}

bool Watch(const std::string& host_path, bool is_directory) {
    if (!Enabled()) return false;
    const world::Machine* machine = world::CurrentMachine();
    if (machine == nullptr || host_path.empty()) return false;
    std::string dir = host_path;
    if (!is_directory) {
        std::size_t slash = dir.find_last_of('/');
        if (slash == std::string::npos) return false;
        dir.resize(slash);
    }
    for (const world::Root& drive : machine->drives)
        if (drive.type != 0 && Inside(dir, drive.host))
            return host::WatchDirectory(drive.host, dir);
    for (const world::Root& share : machine->shares)
        if (Inside(dir, share.host)) return host::WatchDirectory(share.host, dir);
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
    return host::WatchedDirectoryCount();
}

} // namespace win16::testing
