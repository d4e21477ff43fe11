// scheduler.cpp - the turn between tasks.
//
// Until a task is started with a body there is one thread and nothing to switch: a yield
// returns at once and a wait is served by the idle hook alone, without a lock.
//
// With bodies, each body has a host thread, and the threads that are not bodies are the
// "main" runner. One mutex guards who holds the turn; each runner sleeps on its own
// condition variable until the turn is its own. Everything else (the runners' states, the
// whole platform) is touched only by the thread that holds the turn, and every hand-over
// goes through the mutex, so what one task wrote is seen by the next.
//
// The machine's turn among processes is kept the same way: its state is the holder's, and
// it travels with the turn from task to task of the process. Each yield and each wait first
// offers it to a waiting process; each run of the idle hook happens without it.
#include "kernel/scheduler.h"
#include "kernel/host_cache.h"
#include "kernel/host_world_lock.h"

#include <win16/world.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace win16::world {
namespace {

std::function<bool()>& IdleHook() {
    static auto* hook = new std::function<bool()>;
    return *hook;
}

} // namespace

void SetIdleHook(std::function<bool()> hook) {
    IdleHook() = std::move(hook);
}

bool RunIdleHook() {
    std::function<bool()>& hook = IdleHook();
    return hook ? hook() : false;
}

} // namespace win16::world

namespace win16::sched {
namespace {

// The world's turn among the processes that boot it.
struct MachineTurn {
    int fd = -1; // the lock file; -1: no world, or one that runs without
    bool held = false;
    std::string dir;
    std::uint64_t generation = 0; // the world's write generation as this process last knew it
};

MachineTurn& Machine() {
    static auto* turn = new MachineTurn;
    return *turn;
}

void TakeMachine() {
    MachineTurn& m = Machine();
    if (m.fd < 0 || m.held) return;
    // What another process changed meanwhile may be behind any answer kept from the host.
    if (host::TakeWorldTurn(m.fd, m.dir, &m.generation)) cache::Change();
    m.held = true;
}

void GiveMachine() {
    MachineTurn& m = Machine();
    if (m.fd < 0 || !m.held) return;
    host::GiveWorldTurn(m.fd, &m.generation);
    m.held = false;
}

// A yield: a process that waits for the turn runs before this one goes on. One check
// when nobody waits.
void OfferMachine() {
    MachineTurn& m = Machine();
    if (m.fd < 0 || !m.held || !host::OthersWaitForWorld(m.fd)) return;
    GiveMachine();
    TakeMachine();
}

// The idle hook waits for input or the clock, which may take long: the other processes of
// the world run meanwhile.
bool IdleOutsideMachine() {
    GiveMachine();
    bool more = world::RunIdleHook();
    TakeMachine();
    return more;
}

struct Runner {
    HTASK own = 0;  // the task the body was started for; 0 for the main runner
    HTASK task = 0; // the task current on it, kept while it does not hold the turn
    std::function<void()> body;
    std::thread thread;
    std::condition_variable wake;
    const std::function<bool()>* waiting = nullptr; // in WaitUntil: what it waits for
    bool finished = false;                          // the body has returned and its task has ended
    bool ending = false;                            // asked to end
    bool wait_failed = false;                       // woken with its wait ended unsatisfied
};

struct Scheduler {
    std::mutex mutex;
    Runner* turn = nullptr; // guarded by mutex
    // The round-robin order, [0] the main runner; empty while there is no body. Changed
    // only by the holder of the turn.
    std::vector<std::unique_ptr<Runner>> runners;
};

Scheduler& Sched() {
    static auto* scheduler = new Scheduler; // outlives the static destructors
    return *scheduler;
}

thread_local Runner* t_body = nullptr; // the runner of a body thread

Runner* Self() {
    if (t_body != nullptr) return t_body;
    Scheduler& s = Sched();
    return s.runners.empty() ? nullptr : s.runners.front().get();
}

Runner* FindBody(HTASK task) {
    if (task == 0) return nullptr;
    for (auto& runner : Sched().runners)
        if (runner->own == task && !runner->finished) return runner.get();
    return nullptr;
}

// Whether `runner` could take the turn now. A waiting runner's condition is evaluated with
// its own task current.
bool Runnable(Runner* runner) {
    if (runner->finished) return false;
    if (runner->waiting == nullptr || runner->ending) return true;
    HTASK holder = world::CurrentTaskHandle();
    world::RestoreCurrentTask(runner->task);
    bool ready = (*runner->waiting)();
    world::RestoreCurrentTask(holder);
    return ready;
}

// The first runner that `pick` takes, going round the order from the one after `self` to
// `self` itself; nullptr when it takes none.
template <typename Pick> Runner* FirstAfter(Runner* self, Pick pick) {
    auto& runners = Sched().runners;
    const std::size_t n = runners.size();
    std::size_t at = 0;
    while (at < n && runners[at].get() != self)
        ++at;
    for (std::size_t k = 1; k <= n; ++k) {
        Runner* candidate = runners[(at + k) % n].get();
        if (pick(candidate)) return candidate;
    }
    return nullptr;
}

// The next runner in the order after `self` that can run; `self` itself only last, and only
// when `self_eligible`. nullptr when there is none.
Runner* PickNext(Runner* self, bool self_eligible) {
    return FirstAfter(self, [&](Runner* candidate) {
        return candidate == self ? self_eligible && Runnable(self) : Runnable(candidate);
    });
}

// No runner can run and the idle hook has nothing more: the first waiting runner after
// `self` has its wait ended unsatisfied.
Runner* FailFirstWait(Runner* self) {
    Runner* waiting = FirstAfter(self, [&](Runner* candidate) {
        return candidate != self && !candidate->finished && candidate->waiting != nullptr;
    });
    if (waiting != nullptr) waiting->wait_failed = true;
    return waiting;
}

// The notification goes out under the lock: once it is released, `next` may run, end and
// be reaped, and the giver must not touch it any more.
void HandTo(Runner* next) {
    Scheduler& s = Sched();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.turn = next;
    next->wake.notify_one();
}

void AwaitTurn(Runner* self) {
    Scheduler& s = Sched();
    std::unique_lock<std::mutex> lock(s.mutex);
    self->wake.wait(lock, [&] { return s.turn == self; });
}

// Gives the turn to `next` and returns when it comes back, with this runner's task current
// again.
void Switch(Runner* self, Runner* next) {
    self->task = world::CurrentTaskHandle();
    HandTo(next);
    AwaitTurn(self);
    world::RestoreCurrentTask(self->task);
}

void RunBody(Runner* self) {
    AwaitTurn(self);
    world::RestoreCurrentTask(self->own);
    if (!self->ending) self->body();
    self->body = nullptr;
    world::EndTaskNow(self->own);
    self->finished = true;
    OfferMachine();
    Runner* next = PickNext(self, false);
    while (next == nullptr) {
        if (!IdleOutsideMachine()) next = FailFirstWait(self);
        if (next == nullptr) next = PickNext(self, false);
    }
    HandTo(next);
}

} // namespace

void YieldTurn() {
    OfferMachine();
    Runner* self = Self();
    if (self == nullptr) return;
    Runner* next = PickNext(self, true);
    if (next != nullptr && next != self) Switch(self, next);
}

bool WaitUntil(const std::function<bool()>& ready) {
    if (ready()) return true;
    Runner* self = Self();
    if (self == nullptr) {
        GiveMachine();
        bool satisfied = true;
        while (satisfied && !ready())
            satisfied = world::RunIdleHook();
        TakeMachine();
        return satisfied;
    }
    if (self->ending) return false;
    self->waiting = &ready;
    for (;;) {
        OfferMachine();
        Runner* next = PickNext(self, true);
        if (next == self) {
            self->waiting = nullptr;
            return true;
        }
        if (next != nullptr) {
            Switch(self, next);
            self->waiting = nullptr;
            if (self->wait_failed) {
                self->wait_failed = false;
                return false;
            }
            return ready();
        }
        if (!IdleOutsideMachine()) {
            self->waiting = nullptr;
            return false;
        }
    }
}

void JoinMachine(int lock_fd, const std::string& dir) {
    LeaveMachine();
    // A forked child holds nothing of its own: it runs outside the machine until it boots.
    static const bool kForkHandled = [] {
        host::AtForkInChild([] {
            MachineTurn& child = Machine();
            host::CloseWorldLock(child.fd);
            child.fd = -1;
            child.held = false;
        });
        return true;
    }();
    (void)kForkHandled;
    MachineTurn& m = Machine();
    m.fd = lock_fd;
    m.dir = dir;
    TakeMachine();
}

void LeaveMachine() {
    MachineTurn& m = Machine();
    GiveMachine();
    host::CloseWorldLock(m.fd);
    m.fd = -1;
    m.dir.clear();
}

bool Alone() {
    return Self() == nullptr;
}

bool EndRequested() {
    Runner* self = Self();
    return self != nullptr && self->ending;
}

bool StartBody(HTASK task, std::function<void()> body) {
    Scheduler& s = Sched();
    if (s.runners.empty()) {
        auto main = std::make_unique<Runner>();
        main->task = world::CurrentTaskHandle();
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.turn = main.get();
        }
        s.runners.push_back(std::move(main));
    }
    auto runner = std::make_unique<Runner>();
    runner->own = task;
    runner->task = task;
    runner->body = std::move(body);
    Runner* raw = runner.get();
    s.runners.push_back(std::move(runner));
    try {
        raw->thread = std::thread([raw] {
            t_body = raw;
            RunBody(raw);
        });
    } catch (const std::system_error&) {
        s.runners.pop_back();
        Reap();
        return false;
    }
    return true;
}

bool BodyRunning(HTASK task) {
    return FindBody(task) != nullptr;
}

HTASK OwnBodyTask() {
    return t_body != nullptr ? t_body->own : 0;
}

void RequestEnd(HTASK task) {
    if (Runner* runner = FindBody(task)) runner->ending = true;
}

void FinishBodies() {
    Scheduler& s = Sched();
    if (t_body != nullptr || s.runners.empty()) return;
    for (auto& runner : s.runners)
        if (runner.get() != s.runners.front().get()) runner->ending = true;
    auto all_returned = [&s] {
        return std::all_of(s.runners.begin() + 1, s.runners.end(),
                           [](const std::unique_ptr<Runner>& r) { return r->finished; });
    };
    // The bodies' waits fail now, so each runs to its end; a body that does not return
    // once its waits fail keeps this waiting.
    while (!all_returned())
        WaitUntil(all_returned);
    Reap();
}

void Reap() {
    Scheduler& s = Sched();
    Runner* self = Self();
    auto& runners = s.runners;
    for (auto it = runners.begin(); it != runners.end();) {
        Runner* runner = it->get();
        if (runner->finished && runner != self) {
            // Past its last hand-over: the thread only returns now.
            if (runner->thread.joinable()) runner->thread.join();
            it = runners.erase(it);
        } else {
            ++it;
        }
    }
    // Only the main runner left: back to the single-task form.
    if (runners.size() == 1 && t_body == nullptr) {
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.turn = nullptr;
        }
        runners.clear();
    }
}

} // namespace win16::sched

namespace win16::world {

void RunOutside(const std::function<void()>& wait) {
    sched::GiveMachine();
    wait();
    sched::TakeMachine();
}

} // namespace win16::world

extern "C" void Yield(void) {
    win16::sched::YieldTurn();
}
