// scheduler.h - cooperative tasks, internal to the platform: only one task runs at a time,
// and the turn passes only where the platform yields (Yield, an empty PeekMessage or
// GetMessage, a blocking socket call running its hook). The order is fixed, so a test can
// script which task runs when. With a single task every call here returns at once.
#ifndef WIN16_KERNEL_SCHEDULER_H
#define WIN16_KERNEL_SCHEDULER_H

#include <win16/win16.h>

#include <functional>

namespace win16::sched {

// Gives every other ready task a turn and returns when this task's turn comes again.
void YieldTurn();

// Waits until `ready()` holds, letting the other tasks run meanwhile. `ready` is evaluated
// only while this task holds the turn or the scheduler looks for the next task to run.
// When no task can run, the world's idle hook runs (input, the clock) and the tasks are
// looked at again. False when nothing can make `ready` hold: no task can run and there is
// no idle hook, or it reported that it has nothing more to give.
bool WaitUntil(const std::function<bool()>& ready);

} // namespace win16::sched

#endif
