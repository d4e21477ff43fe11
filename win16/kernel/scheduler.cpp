// scheduler.cpp - the turn between tasks. This is the single-task form: the one task
// never gives its turn away, and a wait is served by the idle hook alone.
#include "kernel/scheduler.h"

#include <win16/world.h>

#include <utility>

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

void YieldTurn() {}

bool WaitUntil(const std::function<bool()>& ready) {
    while (!ready())
        if (!win16::world::RunIdleHook()) return false;
    return true;
}

} // namespace win16::sched

extern "C" void Yield(void) {
    win16::sched::YieldTurn();
}
