// scheduler.h - cooperative tasks, internal to the platform: only one task runs at a time,
// and the turn passes only where the platform yields (Yield, an empty PeekMessage or
// GetMessage, a blocking socket call running its hook). The order is fixed, so a test can
// script which task runs when. With a single task every call here returns at once.
//
// A task started with a body (world::StartTask) runs on a host thread of its own; every
// other thread (the one that booted the world, typically) counts as one more task in the
// turn, the first in the order, running as whatever task is current on it. The others
// follow in the order they were started. The turn passes round: a task that gives it away
// gets it back after each later task that can run has had it once.
//
// The processes that boot one world are tasks of one machine too: the process whose tasks
// run holds the world's turn (host_world_lock.h), from Boot until Shutdown, and gives it to
// another process that waits for it wherever one of its tasks yields or waits; while every
// task of the process waits (the idle hook runs), the process does not hold it at all.
#ifndef WIN16_KERNEL_SCHEDULER_H
#define WIN16_KERNEL_SCHEDULER_H

#include <win16/win16.h>

#include <functional>
#include <string>

namespace win16::sched {

// Gives every other ready task a turn and returns when this task's turn comes again.
void YieldTurn();

// Waits until `ready()` holds, letting the other tasks run meanwhile. `ready` is evaluated
// only while this task holds the turn or the scheduler looks for the next task to run, and
// always with this task current (GetCurrentTask). When no task can run, the world's idle
// hook runs (input, the clock) and the tasks are looked at again. False when nothing can
// make `ready` hold: no task can run and there is no idle hook, or it reported that it has
// nothing more to give; and at once for a task that has been asked to end. With several
// tasks waiting so, the wait that fails is the one of the task that looked for the next to
// run (or, when that task's body has just returned, of the first waiting task after it).
bool WaitUntil(const std::function<bool()>& ready);

// True while no task has a body: the calling task is the only one that can ever hold the
// turn until it starts one.
bool Alone();

// True when the calling task has been asked to end (EndTask from another task, or
// Shutdown) while its body runs: its waits fail, and blocking calls give up.
bool EndRequested();

// --- The machine's turn among processes, for world.cpp --------------------------------------

// Boot: the world's lock file (from host::OpenWorldLock), the turn taken at once, waiting
// for it as long as another process holds it. -1 for a world that runs without one.
void JoinMachine(int lock_fd, const std::string& dir);
// Shutdown: the turn given for good and the lock file closed.
void LeaveMachine();

// --- For task.cpp -------------------------------------------------------------------------

// Starts `body` on a thread of its own as `task`; it runs when its turn comes. False when
// no thread can be made.
bool StartBody(HTASK task, std::function<void()> body);
// The task has a body that has not returned yet (or not yet started).
bool BodyRunning(HTASK task);
// The body of the calling thread's own task, if it runs one; 0 on the main thread.
HTASK OwnBodyTask();
// Asks the body of `task` to end: its waits fail from now on; a body that has not started
// does not start.
void RequestEnd(HTASK task);
// Asks every body to end and runs them until all have returned. Only from the main thread.
void FinishBodies();
// Joins the threads of bodies that have returned.
void Reap();

} // namespace win16::sched

namespace win16::world {
// task.cpp: the current task as it is, 0 included, and setting it back after a switch (0
// when the task has ended meanwhile); ending a task at once.
HTASK CurrentTaskHandle();
void RestoreCurrentTask(HTASK task);
void EndTaskNow(HTASK task);
} // namespace win16::world

#endif
