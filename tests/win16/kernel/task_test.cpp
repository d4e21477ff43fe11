// Tasks and the turn between them: the fixed round-robin order, waits and the idle hook, a
// task's context following the turn, ending a task whose body runs, Shutdown with bodies
// still waiting, and what a body takes and gives back.
#include "support/world_fixture.h"

#include "win16/kernel/scheduler.h"

#include <win16/world.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// The host threads of this process.
int ThreadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

using win16::world::JoinTask;
using win16::world::StartTask;
using win16::world::TaskRunning;

class TurnTest : public qzwtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        WriteHostFile("c/ONE/", "");
        WriteHostFile("c/TWO/", "");
    }
    void TearDown() override {
        win16::world::SetIdleHook(nullptr);
        WorldTest::TearDown();
    }
    void Log(const std::string& line) { log_.push_back(line); }
    std::string Logged() const {
        std::string all;
        for (const std::string& line : log_)
            all += (all.empty() ? "" : " ") + line;
        return all;
    }

    std::vector<std::string> log_;
};

// Nothing runs before the starter yields; then each ready task runs once per round, in the
// order started, the starter first; a task that has returned leaves the round.
TEST_F(TurnTest, TheTurnGoesRoundInTheOrderStarted) {
    auto body = [this](const char* name, int steps) {
        return [this, name, steps] {
            for (int i = 1; i <= steps; ++i) {
                Log(std::string(name) + std::to_string(i));
                if (i < steps) Yield();
            }
        };
    };
    HTASK a = StartTask("C:\\APPS\\A.EXE", "C:\\APPS", body("a", 3));
    HTASK b = StartTask("C:\\APPS\\B.EXE", "C:\\APPS", body("b", 1));
    HTASK c = StartTask("C:\\APPS\\C.EXE", "C:\\APPS", body("c", 2));
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    ASSERT_NE(c, 0);
    EXPECT_EQ(Logged(), "");
    Yield();
    EXPECT_EQ(Logged(), "a1 b1 c1");
    EXPECT_FALSE(TaskRunning(b));
    Yield();
    EXPECT_EQ(Logged(), "a1 b1 c1 a2 c2");
    EXPECT_TRUE(JoinTask(a));
    EXPECT_EQ(Logged(), "a1 b1 c1 a2 c2 a3");
    EXPECT_FALSE(TaskRunning(a));
    EXPECT_TRUE(JoinTask(c));
    // With every body returned the starter is alone again: a yield returns at once.
    Yield();
    EXPECT_EQ(Logged(), "a1 b1 c1 a2 c2 a3");
}

// Each body runs as its own task, with its own current directory; the starter's task is
// current again whenever its turn comes back.
TEST_F(TurnTest, TheCurrentTaskFollowsTheTurn) {
    HTASK starter = GetCurrentTask();
    struct Seen {
        HTASK task = 0;
        std::string dos;
    } seen[2];
    const char* dirs[2] = {"C:\\ONE", "C:\\TWO"};
    HTASK tasks[2];
    for (int i = 0; i < 2; ++i) {
        tasks[i] = StartTask("C:\\APPS\\APP.EXE", dirs[i], [&seen, i] {
            Yield();
            seen[i].task = GetCurrentTask();
            win16::world::HostPath path{};
            win16::world::ResolveDosPath("FILE.TXT", &path);
            seen[i].dos = path.dos;
        });
    }
    Yield();
    EXPECT_EQ(GetCurrentTask(), starter);
    EXPECT_TRUE(JoinTask(tasks[0]));
    EXPECT_TRUE(JoinTask(tasks[1]));
    EXPECT_EQ(GetCurrentTask(), starter);
    EXPECT_EQ(seen[0].task, tasks[0]);
    EXPECT_EQ(seen[1].task, tasks[1]);
    EXPECT_EQ(seen[0].dos, "C:\\ONE\\FILE.TXT");
    EXPECT_EQ(seen[1].dos, "C:\\TWO\\FILE.TXT");
}

// A waiting task is passed over until its condition holds; the condition is looked at with
// the waiting task current. When every task waits, the idle hook runs; when it has nothing
// more, the first waiting task after the one looking has its wait fail.
TEST_F(TurnTest, WaitsRunTheOthersThenTheIdleHook) {
    bool flag = false;
    HTASK waiter = 0;
    HTASK seenInCondition = 0;
    bool waited = false;
    waiter = StartTask("C:\\APPS\\W.EXE", "C:\\APPS", [&] {
        waited = win16::sched::WaitUntil([&] {
            seenInCondition = GetCurrentTask();
            return flag;
        });
        Log(waited ? "woke" : "gave up");
    });
    HTASK setter = StartTask("C:\\APPS\\S.EXE", "C:\\APPS", [&] {
        Log("set");
        flag = true;
    });
    // The waiter waits, the setter sets and returns; the starter comes before the waiter in
    // the round.
    Yield();
    EXPECT_EQ(Logged(), "set");
    EXPECT_FALSE(TaskRunning(setter));
    EXPECT_TRUE(JoinTask(waiter));
    EXPECT_EQ(Logged(), "set woke");
    EXPECT_EQ(seenInCondition, waiter);

    // Every task waits: the idle hook gives the event on its third run.
    int idleRuns = 0;
    bool event = false;
    win16::world::SetIdleHook([&] {
        if (++idleRuns == 3) event = true;
        return true;
    });
    HTASK eventWaiter = StartTask("C:\\APPS\\E.EXE", "C:\\APPS", [&] {
        Log(win16::sched::WaitUntil([&] { return event; }) ? "event" : "no event");
    });
    EXPECT_TRUE(JoinTask(eventWaiter));
    EXPECT_EQ(idleRuns, 3);

    // Nothing more to give. The starter waits for `stuck`, which waits for what never comes,
    // and `quitter` returns: no task can run, so the first waiting one after `quitter` in
    // the order, the starter, has its wait fail.
    win16::world::SetIdleHook([] { return false; });
    bool never = false;
    HTASK stuck = StartTask("C:\\APPS\\X.EXE", "C:\\APPS", [&] {
        Log(win16::sched::WaitUntil([&] { return never; }) ? "never" : "stuck");
    });
    StartTask("C:\\APPS\\Q.EXE", "C:\\APPS", [&] { Log("quit"); });
    EXPECT_FALSE(JoinTask(stuck));
    EXPECT_TRUE(TaskRunning(stuck));
    // Now the starter is the one that finds no task to run: its own wait fails.
    EXPECT_FALSE(JoinTask(stuck));
    EXPECT_EQ(Logged(), "set woke event quit");
    win16::world::EndTask(stuck);
    EXPECT_EQ(Logged(), "set woke event quit stuck");
}

// Single-task use: Yield returns at once and a wait is the idle hook alone; no thread.
TEST_F(TurnTest, AloneAYieldReturnsAndAWaitRunsTheIdleHook) {
    const int threads = ThreadCount();
    int idleRuns = 0;
    win16::world::SetIdleHook([&] { return ++idleRuns < 5; });
    Yield();
    EXPECT_EQ(idleRuns, 0);
    EXPECT_TRUE(win16::sched::WaitUntil([&] { return idleRuns == 2; }));
    EXPECT_FALSE(win16::sched::WaitUntil([] { return false; }));
    EXPECT_EQ(idleRuns, 5);
    EXPECT_TRUE(JoinTask(GetCurrentTask())) << "a task without a body has nothing to join";
    EXPECT_EQ(ThreadCount(), threads);
}

// Ending a task whose body runs: its waits fail, its end hooks run in its context when the
// body returns, and EndTask returns after that. A body that never started never runs.
HTASK g_endedTask = 0;
HTASK g_currentInEndHook = 0;
void RecordEnd(HTASK task) {
    g_endedTask = task;
    g_currentInEndHook = GetCurrentTask();
}
const bool kEndHook = [] {
    win16::world::AtTaskEnd(&RecordEnd);
    return true;
}();

TEST_F(TurnTest, EndingARunningTaskEndsItsWaitAndClosesItsFiles) {
    HTASK starter = GetCurrentTask();
    bool waitResult = true;
    bool askedToEnd = false;
    HFILE file = HFILE_ERROR;
    HTASK body = StartTask("C:\\APPS\\B.EXE", "C:\\APPS", [&] {
        OFSTRUCT of{};
        file = OpenFile("OPEN.TXT", &of, OF_CREATE);
        waitResult = win16::sched::WaitUntil([] { return false; });
        askedToEnd = win16::sched::EndRequested();
        Log("returned");
    });
    Yield();
    ASSERT_NE(file, HFILE_ERROR);
    g_endedTask = 0;
    win16::world::EndTask(body);
    EXPECT_EQ(Logged(), "returned");
    EXPECT_FALSE(waitResult);
    EXPECT_TRUE(askedToEnd);
    EXPECT_EQ(g_endedTask, body);
    EXPECT_EQ(g_currentInEndHook, body);
    EXPECT_FALSE(TaskRunning(body));
    EXPECT_EQ(GetCurrentTask(), starter);
    EXPECT_EQ(_lclose(file), HFILE_ERROR) << "the ended task's file was closed";

    bool ran = false;
    HTASK never = StartTask("C:\\APPS\\N.EXE", "C:\\APPS", [&] { ran = true; });
    win16::world::EndTask(never);
    EXPECT_FALSE(ran);
    EXPECT_EQ(g_endedTask, never);

    // From its own body, EndTask only asks: the body goes on to its return.
    HTASK self = StartTask("C:\\APPS\\S.EXE", "C:\\APPS", [&] {
        win16::world::EndTask(GetCurrentTask());
        Log(win16::sched::EndRequested() ? "asked" : "not asked");
        Log(JoinTask(GetCurrentTask()) ? "joined itself" : "cannot join itself");
    });
    EXPECT_TRUE(JoinTask(self));
    EXPECT_EQ(Logged(), "returned asked cannot join itself");
}

// Shutdown asks every body to end and runs them to their return before the modules go;
// a body cannot shut the world down or boot another.
TEST_F(TurnTest, ShutdownEndsTheBodiesFirst) {
    std::string bootError;
    for (int i = 0; i < 3; ++i) {
        StartTask("C:\\APPS\\W.EXE", "C:\\APPS", [this, i, &bootError] {
            HGLOBAL held = GlobalAlloc(GMEM_MOVEABLE, 64);
            win16::world::Shutdown();
            if (i == 0) {
                EXPECT_FALSE(win16::world::Boot(WorldDir(), &bootError));
                EXPECT_TRUE(win16::world::Booted());
            }
            while (!win16::sched::EndRequested())
                win16::sched::WaitUntil([] { return false; });
            Log("end" + std::to_string(i));
            GlobalFree(held);
        });
    }
    Yield();
    win16::world::Shutdown();
    EXPECT_EQ(Logged(), "end0 end1 end2");
    EXPECT_FALSE(win16::world::Booted());
    EXPECT_NE(bootError, "");
}

// What bodies take they give back: their blocks, and the tasks themselves.
TEST_F(TurnTest, BodiesLeaveNothingBehind) {
    // A first body, so that a sanitizer's own thread (made at the first thread) is there
    // before the count.
    EXPECT_TRUE(JoinTask(StartTask("C:\\APPS\\T.EXE", "C:\\APPS", [] {})));
    const int threads = ThreadCount();
    std::size_t blocks = win16::testing::LiveBlockCount();
    std::vector<HTASK> tasks;
    for (int i = 0; i < 8; ++i) {
        tasks.push_back(StartTask("C:\\APPS\\T.EXE", "C:\\APPS", [] {
            HGLOBAL block = GlobalAlloc(GHND, 100);
            Yield();
            GlobalFree(block);
        }));
    }
    Yield();
    EXPECT_EQ(win16::testing::LiveBlockCount(), blocks + 8);
    for (HTASK task : tasks)
        EXPECT_TRUE(JoinTask(task));
    EXPECT_EQ(win16::testing::LiveBlockCount(), blocks);
    EXPECT_EQ(ThreadCount(), threads) << "the bodies' threads are joined";
    // The handles are gone with their tasks.
    for (HTASK task : tasks) {
        win16::world::SetCurrentTask(task);
        EXPECT_NE(GetCurrentTask(), task);
    }
    EXPECT_EQ(StartTask("C:\\APPS\\T.EXE", "C:\\NOWHERE", [] {}), 0);
    EXPECT_EQ(StartTask("C:\\APPS\\T.EXE", "C:\\APPS", nullptr), 0);
}

} // namespace
