// machine.cpp - Boot and Shutdown: the machine of the world booted, and taken apart again in
// one order written out here, over every DLL of the platform (the kernel, GDI, USER, the
// platform's own modules) and what the programs on it added (AtShutdown, AtTaskEnd).
//
// One machine at a time: a Boot while one is booted is refused; Shutdown makes room for the
// next. The kernel's state is its Machine (world_state.h); GDI's, USER's and what the
// platform's modules keep are owned here, built at Boot. This file is where the order
// of their ends is decided, not the order in which the units happen to be linked.
#include "gdi/gdi_state.h"
#include "kernel/module.h"
#include "kernel/scheduler.h"
#include "kernel/world_state.h"
#include "modules/modules.h"
#include "user/user.h"
#include "user/user_state.h"

#include <win16/testing.h>
#include <win16/world.h>

#include <memory>
#include <vector>

namespace win16::machine {
namespace {

// What the programs on the platform (the tests) asked to be told, in the order they asked.
struct Hooks {
    std::vector<void (*)()> shutdown;
    std::vector<void (*)(HTASK)> task_end;
};

Hooks& TheHooks() {
    static auto* hooks = new Hooks;
    return *hooks;
}

// What the booted machine owns above the kernel: GDI's state, USER's, and each platform
// module's in the list's order (null for a module that keeps none).
struct Platform {
    std::unique_ptr<gdi::GdiState> gdi;
    std::unique_ptr<user::UserState> user;
    std::vector<std::unique_ptr<modules::ModuleState>> modules;
};

// The booted machine's; null with none.
std::unique_ptr<Platform>& ThePlatform() {
    static auto* platform = new std::unique_ptr<Platform>;
    return *platform;
}

std::unique_ptr<Platform> BuildPlatform() {
    auto platform = std::make_unique<Platform>();
    platform->gdi = std::make_unique<gdi::GdiState>();
    platform->user = std::make_unique<user::UserState>();
    for (const modules::PlatformModule* module : modules::List())
        platform->modules.push_back(module->make_state != nullptr ? module->make_state() : nullptr);
    return platform;
}

// The modules' states, the last listed first, then USER's, then GDI's (its table last: a
// window's end may still release a context or delete an object).
void DestroyPlatform() {
    std::unique_ptr<Platform> platform = std::move(ThePlatform());
    if (platform == nullptr) return;
    while (!platform->modules.empty())
        platform->modules.pop_back();
    user::ForgetAllWindows();
    user::InstallUserState(nullptr);
    platform->user.reset();
    gdi::InstallGdiState(nullptr);
    platform->gdi.reset();
}

// Takes the booted machine apart; nothing when none is booted.
void ForgetMachine() {
    if (!world::Booted()) return;
    // The tasks' bodies first: they may be inside a module, a window procedure, a wait.
    sched::FinishBodies();
    // The programs' own hooks, the last added first, while everything is still there.
    const std::vector<void (*)()>& shutdown = TheHooks().shutdown;
    for (auto hook = shutdown.rbegin(); hook != shutdown.rend(); ++hook)
        (*hook)();
    // USER's windows are destroyed (their procedures hear of it, their device contexts
    // go); its queues, timers, focus and input state go with its state below.
    user::ForgetAllWindows();
    // The kernel: its machine's parsed profiles (the profile calls of a WEP read afresh),
    // then every module still loaded (the last loaded first, each WEP with WEP_SYSTEM_EXIT),
    // its host watches and counts of answers, the tasks (each as ForgetTask below, the step
    // Boot gave it) and the DOS files left open.
    world::DropMachineProfileCache();
    UnloadAllModules();
    world::DropMachineHostCache();
    world::EndAllTasks();
    world::CloseAllFiles();
    // The platform modules' states, which their last calls (a WEP, a task's end) still saw
    // (a call blocked in a hook that shut the world down ends as cancelled), then USER's
    // (a window made since, by a WEP, destroyed first), then GDI's: the table of contexts
    // and objects (what a program left in it counted as left at Shutdown), the screen.
    DestroyPlatform();
    // The kernel's machine itself.
    world::InstallMachine(nullptr);
    // Last: the hooks and the modules' exits may still have written to the host.
    sched::LeaveMachine();
}

// Everything the platform keeps for one task, forgotten when it ends (EndTask, and every
// task at Shutdown), in the ending task's context: each DLL's share in one order. The
// kernel calls it as its machine's end_task, which Boot sets.
void ForgetTask(HTASK task) {
    // The windows first: their procedures still run (WM_DESTROY), and what they set up on
    // the way out (a timer, a message, a module's registration) goes in the steps below
    // instead of staying for a later task of the same handle.
    user::ForgetTaskWindows(task);
    user::ForgetTaskQueue(task);
    user::ForgetTaskTimers(task);
    if (Platform* platform = ThePlatform().get())
        for (const std::unique_ptr<modules::ModuleState>& module : platform->modules)
            if (module != nullptr) module->ForgetTask(task);
    for (auto hook : TheHooks().task_end)
        hook(task);
    world::CloseTaskFiles(task);
}

} // namespace

} // namespace win16::machine

namespace win16::world {

bool Boot(const std::string& dir, std::string* error) {
    if (sched::OwnBodyTask() != 0) {
        if (error != nullptr) *error = dir + ": a task's body cannot boot a world";
        return false;
    }
    if (Booted()) {
        if (error != nullptr)
            *error = dir + ": the world " + Directory() +
                     " is booted in this process; shut it down first (one machine at a time)";
        return false;
    }
    // The platform's modules are known from the first Boot on, the process's like QZWUTIL.
    for (const modules::PlatformModule* platform : modules::List())
        RegisterBuiltinModule(platform->module);
    LoadedWorld world;
    if (!LoadWorld(dir, &world, error)) return false;
    WORD codepage = world.machine->codepage;
    world.machine->end_task = &machine::ForgetTask;
    world.machine->profiles = MakeProfileCache();
    world.machine->host_cache = MakeHostCache();
    machine::ThePlatform() = machine::BuildPlatform();
    // USER's first: the windows of no machine are destroyed while GDI's state of no machine,
    // which their procedures may still draw with, is there; then GDI's state of no machine
    // goes, and what was left in its table is counted as left at Shutdown.
    user::InstallUserState(machine::ThePlatform()->user.get());
    gdi::InstallGdiState(machine::ThePlatform()->gdi.get());
    InstallMachine(std::move(world.machine));
    sched::JoinMachine(world.lock_fd, dir);
    ListenToHostPaths();
    testing::SetCodePage(codepage);
    HTASK task = CreateTask(world.program, world.cwd);
    SetCurrentTask(task);
    ForgetNoMachineNote(); // a call after the next Shutdown is told again
    return true;
}

void Shutdown() {
    if (sched::OwnBodyTask() != 0) return;
    machine::ForgetMachine();
    testing::SetCodePage(1252);
}

void AtShutdown(void (*hook)()) {
    machine::TheHooks().shutdown.push_back(hook);
}

void AtTaskEnd(void (*hook)(HTASK task)) {
    machine::TheHooks().task_end.push_back(hook);
}

} // namespace win16::world
