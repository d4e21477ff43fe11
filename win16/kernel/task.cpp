// task.cpp - the tasks of the world: each with its program and current directory, and
// those started with a body, which the scheduler runs in turn.
//
// Task handles are 16-bit values of their own table, shaped like selectors (low bits 7)
// and never 0; a freed handle is not handed out again until the table wraps, so a stale
// HTASK does not name a new task at once.
#include "kernel/host_files.h"
#include "kernel/scheduler.h"
#include "kernel/world_state.h"

#include <algorithm>

namespace win16::world {
namespace {

constexpr HTASK kTaskStep = 8;

// The booted machine's; with none booted an empty table, which stays empty (CreateTask needs
// a machine).
TaskTable& Tasks() {
    if (Machine* machine = CurrentMachineTables()) return machine->tasks;
    static auto* none = new TaskTable;
    return *none;
}

HTASK NextHandle(const TaskTable& table) {
    HTASK handle = table.next;
    for (;;) {
        bool used = std::any_of(table.tasks.begin(), table.tasks.end(),
                                [&](const Task& t) { return t.handle == handle; });
        if (!used && handle != 0) return handle;
        handle = static_cast<HTASK>(handle + kTaskStep);
        if (handle < kFirstTask) handle = kFirstTask;
    }
}

} // namespace

const Task* CurrentTaskState() {
    TaskTable& table = Tasks();
    for (const Task& task : table.tasks)
        if (task.handle == table.current) return &task;
    return nullptr;
}

// 0 when no world is booted, the program is not a DOS path of the world, or the directory
// is not an existing directory. Relative names are taken against the current task's.
HTASK CreateTask(const std::string& program, const std::string& cwd) {
    const Machine* machine = CurrentMachine();
    if (machine == nullptr) return 0;
    const Task* current = CurrentTaskState();
    std::string base = current != nullptr ? current->cwd : std::string();
    HostPath program_path, cwd_path;
    if (ResolveOn(*machine, base, program.c_str(), &program_path) != 0) return 0;
    if (ResolveOn(*machine, base, cwd.c_str(), &cwd_path) != 0) return 0;
    if (host::Lstat(cwd_path.host) != host::EntryKind::Directory) return 0;
    TaskTable& table = Tasks();
    if (table.tasks.size() >= 256) return 0;
    Task task;
    task.handle = NextHandle(table);
    task.program = program_path.dos;
    task.cwd = cwd_path.dos;
    table.next = static_cast<HTASK>(task.handle + kTaskStep);
    if (table.next < kFirstTask) table.next = kFirstTask;
    table.tasks.push_back(std::move(task));
    return table.tasks.back().handle;
}

void SetCurrentTask(HTASK task) {
    TaskTable& table = Tasks();
    for (const Task& t : table.tasks)
        if (t.handle == task) table.current = task;
}

HTASK CurrentTaskHandle() {
    return Tasks().current;
}

void RestoreCurrentTask(HTASK task) {
    TaskTable& table = Tasks();
    table.current = 0;
    for (const Task& t : table.tasks)
        if (t.handle == task) table.current = task;
}

// What the task held goes (the step Boot gave the machine: its files among it); ending the
// current task leaves no task current until another is set.
void EndTaskNow(HTASK task) {
    TaskTable& table = Tasks();
    auto found = std::find_if(table.tasks.begin(), table.tasks.end(),
                              [&](const Task& t) { return t.handle == task; });
    if (found == table.tasks.end()) return;
    HTASK previous = table.current;
    table.current = task; // forgotten in the ending task's context
    if (Machine* machine = CurrentMachineTables(); machine != nullptr && machine->end_task)
        machine->end_task(task);
    table.current = previous == task ? 0 : previous;
    found = std::find_if(table.tasks.begin(), table.tasks.end(),
                         [&](const Task& t) { return t.handle == task; });
    if (found != table.tasks.end()) table.tasks.erase(found);
}

HTASK StartTask(const std::string& program, const std::string& cwd, std::function<void()> body) {
    if (!body) return 0;
    sched::Reap();
    HTASK task = CreateTask(program, cwd);
    if (task == 0) return 0;
    if (!sched::StartBody(task, std::move(body))) {
        EndTaskNow(task);
        return 0;
    }
    return task;
}

bool JoinTask(HTASK task) {
    if (!sched::BodyRunning(task)) return true;
    if (task == sched::OwnBodyTask()) return false;
    bool returned = sched::WaitUntil([task] { return !sched::BodyRunning(task); });
    if (returned) sched::Reap();
    return returned;
}

bool TaskRunning(HTASK task) {
    return sched::BodyRunning(task);
}

void EndTask(HTASK task) {
    if (!sched::BodyRunning(task)) {
        EndTaskNow(task);
        return;
    }
    sched::RequestEnd(task);
    if (task != sched::OwnBodyTask()) JoinTask(task);
}

void EndAllTasks() {
    sched::FinishBodies();
    while (!Tasks().tasks.empty())
        EndTaskNow(Tasks().tasks.back().handle);
    Tasks().next = kFirstTask;
}

} // namespace win16::world

extern "C" HTASK GetCurrentTask(void) {
    return win16::world::Tasks().current;
}
