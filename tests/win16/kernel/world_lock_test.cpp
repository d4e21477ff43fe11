// world_lock_test.cpp - the processes that boot one world are tasks of one machine: one runs
// at a time, the others run at its yields, a killed one blocks nobody, and what one wrote
// is what the next one reads.
//
// The other processes are forks of this one that boot the world themselves. Nothing here
// waits for a time to pass: a process that must not run yet is checked after a pause (it
// can only pass the check when the lock is missing), and every wait for a process to get
// somewhere has a deadline far beyond what a loaded machine needs.
#include "support/world_fixture.h"

#include <win16/testing.h>
#include <win16/world.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr auto kDeadline = std::chrono::seconds(120);
const char kIni[] = "C:\\APPS\\TURN.INI";

// A process of the world: `body` runs in a fork of this process, its result the exit status.
// A fork that hangs is ended by the alarm, so a failure shows as a signal, not a hung test.
pid_t Spawn(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        alarm(static_cast<unsigned>(kDeadline.count()));
        _exit(body());
    }
    return pid;
}

// A fork holds its parent's machine as it stood: it shuts that copy down (one machine at a
// time) and boots the world as a process of its own.
bool BootInChild(const std::string& dir, std::string* error) {
    win16::world::Shutdown();
    return win16::world::Boot(dir, error);
}

// The exit status, or 128 + the signal that ended it.
int StatusOf(int raw) {
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

int Wait(pid_t pid) {
    int raw = 0;
    if (waitpid(pid, &raw, 0) != pid) return -1;
    return StatusOf(raw);
}

// -1 while the process runs.
int Poll(pid_t pid) {
    int raw = 0;
    pid_t done = waitpid(pid, &raw, WNOHANG);
    return done == pid ? StatusOf(raw) : -1;
}

std::string ReadKey(const char* key) {
    char buffer[64];
    GetPrivateProfileString("Turn", key, "(none)", buffer, sizeof buffer, kIni);
    return buffer;
}

class WorldLockTest : public qzwtest::WorldTest {
protected:
    // A process that boots this world, writes `value` under `key` and shuts it down.
    pid_t SpawnWriter(const char* key, std::string value) {
        std::string dir = WorldDir();
        return Spawn([dir, key, value] {
            std::string error;
            if (!BootInChild(dir, &error)) return 10;
            BOOL written = WritePrivateProfileString("Turn", key, value.c_str(), kIni);
            win16::world::Shutdown();
            return written ? 0 : 11;
        });
    }

    // Runs a process of the world to its end while this one stays outside the machine.
    int RunBeside(const std::function<int()>& body) {
        int status = -1;
        win16::world::RunOutside([&] { status = Wait(Spawn(body)); });
        return status;
    }
};

// While this process holds the turn another one waits; each way of yielding lets it run, and
// its write is what this process reads at once.
TEST_F(WorldLockTest, WaitingProcessRunsAtEachYieldAndItsWriteIsReadAtOnce) {
    MSG msg;
    pid_t child = 0;
    int status = -1;
    const struct Row {
        const char* how;
        std::function<void()> yield;
    } rows[] = {
        {"Yield", [] { Yield(); }},
        {"an empty PeekMessage", [&] { PeekMessage(&msg, 0, 0, 0, PM_REMOVE); }},
        // The turn travels with the tasks' turn: this thread took it, the task's thread may
        // give it.
        {"JoinTask on a task that yields",
         [] {
             HTASK task =
                 win16::world::StartTask("C:\\APPS\\SIDE.EXE", "C:\\APPS", [] { Yield(); });
             if (task != 0) win16::world::JoinTask(task);
         }},
        {"GetMessage",
         [&] {
             // The idle hook runs outside the machine, until the other process has ended.
             win16::world::SetIdleHook([&] {
                 status = Poll(child);
                 if (status >= 0) return PostMessage(0, WM_USER, 0, 0) != 0;
                 std::this_thread::sleep_for(std::chrono::milliseconds(1));
                 return true;
             });
             GetMessage(&msg, 0, 0, 0);
             win16::world::SetIdleHook({});
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        ASSERT_TRUE(WritePrivateProfileString("Turn", "Who", "this process", kIni));
        ASSERT_EQ(ReadKey("Who"), "this process"); // now in the profile cache
        status = -1;
        child = SpawnWriter("Who", std::string("the other, after ") + row.how);
        ASSERT_GT(child, 0);

        // It cannot run before this process yields.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(Poll(child), -1) << "the other process ran while this one held the turn";
        EXPECT_EQ(ReadKey("Who"), "this process");

        auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (status < 0 && std::chrono::steady_clock::now() < deadline) {
            row.yield();
            if (status < 0) status = Poll(child);
        }
        ASSERT_EQ(status, 0) << "the other process did not run at the yields";
        EXPECT_EQ(ReadKey("Who"), std::string("the other, after ") + row.how);
    }
}

// A process killed while it holds the turn leaves the world usable at once.
TEST_F(WorldLockTest, KilledHolderBlocksNobody) {
    win16::world::Shutdown();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::string dir = WorldDir();
    pid_t holder = Spawn([&] {
        std::string error;
        if (!BootInChild(dir, &error)) return 10;
        WritePrivateProfileString("Turn", "Held", "by the killed one", kIni);
        char byte = 'x';
        if (write(ready[1], &byte, 1) != 1) return 11;
        for (;;)
            pause(); // holding the turn
    });
    ASSERT_GT(holder, 0);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);
    kill(holder, SIGKILL);
    EXPECT_EQ(Wait(holder), 128 + SIGKILL);

    EXPECT_EQ(Wait(SpawnWriter("After", "the next one")), 0);
    ASSERT_TRUE(Boot(qzwtest::kDefaultWorldIni)) << BootError();
    EXPECT_EQ(ReadKey("Held"), "by the killed one");
    EXPECT_EQ(ReadKey("After"), "the next one");
}

// A waiter that goes without taking back its note that it waits (killed while it waits), and
// one that never leaves one (a build before the note), hold up neither this process's yields
// nor the next waiter's turn.
TEST_F(WorldLockTest, WaiterKilledOrWithoutANoteBlocksNobody) {
    std::string dir = WorldDir();
    const struct Row {
        const char* waiter;
        std::function<pid_t()> start; // the waiter; it must exit 0 by itself unless killed
        bool kill;
    } rows[] = {
        {"killed while it waits",
         [&] {
             return Spawn([&] {
                 std::string error;
                 return BootInChild(dir, &error) ? 0 : 10;
             });
         },
         true},
        {"that leaves no note",
         [&] {
             return Spawn([&] {
                 int fd = open((dir + "/world.lock").c_str(), O_RDWR | O_CLOEXEC);
                 if (fd < 0) return 10;
                 for (off_t at : {off_t(1025), off_t(1024)}) { // the queue, then the turn
                     struct flock lock = {};
                     lock.l_type = F_WRLCK;
                     lock.l_whence = SEEK_SET;
                     lock.l_start = at;
                     lock.l_len = 1;
                     while (fcntl(fd, F_OFD_SETLKW, &lock) != 0)
                         if (errno != EINTR) return 11;
                 }
                 return 0;
             });
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.waiter);
        pid_t waiter = row.start();
        ASSERT_GT(waiter, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(Poll(waiter), -1) << "the waiter ran while this process held the turn";
        int status = -1;
        auto deadline = std::chrono::steady_clock::now() + kDeadline;
        if (row.kill) {
            kill(waiter, SIGKILL);
            EXPECT_EQ(Wait(waiter), 128 + SIGKILL);
            for (int i = 0; i < 100; ++i)
                Yield();
        } else {
            while (status < 0 && std::chrono::steady_clock::now() < deadline) {
                Yield();
                status = Poll(waiter);
            }
            EXPECT_EQ(status, 0) << "the waiter did not run at the yields";
        }

        std::string value = std::string("after a waiter ") + row.waiter;
        pid_t writer = SpawnWriter("Next", value);
        ASSERT_GT(writer, 0);
        status = -1;
        while (status < 0 && std::chrono::steady_clock::now() < deadline) {
            Yield();
            status = Poll(writer);
        }
        ASSERT_EQ(status, 0) << "the next waiter did not run at the yields";
        EXPECT_EQ(ReadKey("Next"), value);
    }
}

// A process killed while it writes, holding the turn: the next process proceeds at once, and
// the file is the old or the new one, never a torn one. The kill points are spread over the
// first writes, however fast or slow the host makes one.
TEST_F(WorldLockTest, HolderKilledWhileWritingLeavesOldOrNewFile) {
    win16::world::Shutdown();
    const std::string a(20000, 'A'), b(20000, 'B');
    ASSERT_EQ(Wait(SpawnWriter("Marker", a)), 0);
    std::string dir = WorldDir();
    std::string host_file = WorldDir() + "/c/APPS/TURN.INI";
    auto whole = [&](const std::string& value) { return value == a || value == b; };
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> delay_us(0, 20000);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t holder = Spawn([&] {
            std::string error;
            if (!BootInChild(dir, &error)) return 10;
            char byte = 'x';
            if (write(ready[1], &byte, 1) != 1) return 11; // it has the turn
            for (unsigned n = 0;; ++n)
                WritePrivateProfileString("Turn", "Marker", (n % 2 ? a : b).c_str(), kIni);
        });
        ASSERT_GT(holder, 0);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        close(ready[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
        kill(holder, SIGKILL);
        ASSERT_EQ(Wait(holder), 128 + SIGKILL);

        ASSERT_EQ(Wait(Spawn([&] {
                      std::string error;
                      if (!BootInChild(dir, &error)) return 10;
                      std::string value(a.size() + 16, '\0');
                      DWORD n = GetPrivateProfileString("Turn", "Marker", "", value.data(),
                                                        static_cast<UINT>(value.size()), kIni);
                      value.resize(n);
                      win16::world::Shutdown();
                      return whole(value) ? 0 : 12;
                  })),
                  0)
            << "the next process did not read a whole value";
        std::ifstream in(host_file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t at = text.find("Marker=");
        ASSERT_NE(at, std::string::npos) << "a torn file of " << text.size() << " bytes";
        std::size_t end = text.find("\r\n", at);
        ASSERT_TRUE(end != std::string::npos && whole(text.substr(at + 7, end - at - 7)))
            << "a torn file of " << text.size() << " bytes";
    }
}

// The answers this process keeps (the profile cache, the DOS path memo, the search of a bare
// name, the module files) hold what another process has changed by its next call: also
// where no watch reports that change (a world on a network file system that several hosts
// boot), since the change moves the world's write generation on.
TEST_F(WorldLockTest, AnswersKeptHereFollowAnotherProcesssChanges) {
    std::string dir = WorldDir();
    auto beside = [&](const std::function<bool()>& change) {
        return RunBeside([&] {
            std::string error;
            if (!BootInChild(dir, &error)) return 10;
            bool done = change();
            win16::world::Shutdown();
            return done ? 0 : 11;
        });
    };
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "no watch reports the changes" : "the watches report them");
        win16::testing::SetWatchesSilent(silent);
        const char* key = silent ? "Silent" : "Quick";

        // Rewrites of the same size in quick succession: the stamp of the file may repeat.
        for (int i = 0; i < 20; ++i) {
            SCOPED_TRACE(i);
            std::string value = "v" + std::to_string(100 + i);
            ASSERT_EQ(ReadKey(key), i == 0 ? "(none)" : "v" + std::to_string(99 + i));
            ASSERT_EQ(beside([&] {
                          return WritePrivateProfileString("Turn", key, value.c_str(), kIni) != 0;
                      }),
                      0);
            ASSERT_EQ(ReadKey(key), value);
        }

        // Each answer is asked for more than once, so that it is kept.
        OFSTRUCT of;
        EXPECT_EQ(OpenFile("NEW.TXT", &of, OF_EXIST), HFILE_ERROR);
        ASSERT_EQ(beside([] {
                      OFSTRUCT made;
                      HFILE file = OpenFile("C:\\APPS\\NEW.TXT", &made, OF_CREATE);
                      return file != HFILE_ERROR && _lclose(file) == 0;
                  }),
                  0);
        EXPECT_NE(OpenFile("NEW.TXT", &of, OF_EXIST), HFILE_ERROR) << "a new file not seen";
        EXPECT_STREQ(of.szPathName, "C:\\APPS\\NEW.TXT");
        EXPECT_NE(OpenFile("NEW.TXT", &of, OF_EXIST), HFILE_ERROR);
        ASSERT_EQ(beside([] {
                      OFSTRUCT gone;
                      return OpenFile("C:\\APPS\\NEW.TXT", &gone, OF_DELETE) != HFILE_ERROR;
                  }),
                  0);
        EXPECT_EQ(OpenFile("NEW.TXT", &of, OF_EXIST), HFILE_ERROR) << "a deleted file still seen";

        EXPECT_LT(LoadLibrary("VRCALLS.DLL"), HINSTANCE_ERROR);
        ASSERT_EQ(beside([] {
                      const char text[] = "[module]\r\nbuiltin=VRCALLS\r\n";
                      HFILE file = _lcreat("C:\\WINDOWS\\SYSTEM\\VRCALLS.DLL", 0);
                      if (file == HFILE_ERROR) return false;
                      bool whole = _lwrite(file, text, sizeof text - 1) == sizeof text - 1;
                      return _lclose(file) == 0 && whole;
                  }),
                  0);
        for (int again = 0; again < 2; ++again) {
            HINSTANCE loaded = LoadLibrary("VRCALLS.DLL");
            EXPECT_GE(loaded, HINSTANCE_ERROR) << "a new module file not seen";
            if (loaded >= HINSTANCE_ERROR) FreeLibrary(loaded);
        }
        ASSERT_EQ(beside([] {
                      OFSTRUCT gone;
                      return OpenFile("C:\\WINDOWS\\SYSTEM\\VRCALLS.DLL", &gone, OF_DELETE) !=
                             HFILE_ERROR;
                  }),
                  0);
        HINSTANCE stale = LoadLibrary("VRCALLS.DLL");
        EXPECT_LT(stale, HINSTANCE_ERROR) << "a removed module file still seen";
        if (stale >= HINSTANCE_ERROR) FreeLibrary(stale);
    }
    win16::testing::SetWatchesSilent(false);
}

// A world where the lock file cannot be made does not boot, with a message that says so and
// how to run without; [machine] lock=none is that choice.
TEST_F(WorldLockTest, WorldWithoutLockFileIsRefusedUnlessItRunsWithout) {
    win16::world::Shutdown();
    namespace fs = std::filesystem;
    const std::string lock = WorldDir() + "/world.lock";
    const fs::perms write =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    const struct Row {
        const char* setup;
        std::function<bool()> make; // false: cannot be shown here
    } rows[] = {
        {"a directory in its place", [&] { return fs::create_directory(lock); }},
        {"a link in its place",
         [&] {
             fs::create_symlink("elsewhere", lock);
             return true;
         }},
        {"a read-only world directory",
         [&] {
             fs::permissions(WorldDir(), write, fs::perm_options::remove);
             return access(WorldDir().c_str(), W_OK) != 0; // not for the superuser
         }},
    };
    auto restore = [&] {
        fs::permissions(WorldDir(), write, fs::perm_options::add);
        std::error_code ignored;
        fs::remove_all(lock, ignored);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.setup);
        restore();
        if (!row.make()) continue;
        std::string error;
        EXPECT_FALSE(win16::world::Boot(WorldDir(), &error));
        EXPECT_NE(error.find(lock + ": cannot be made ("), std::string::npos) << error;
        EXPECT_NE(error.find("[machine] lock=none"), std::string::npos) << error;
        EXPECT_FALSE(win16::world::Booted());

        // A second [machine] section is read as part of the first.
        restore();
        WriteHostFile("world.ini",
                      std::string(qzwtest::kDefaultWorldIni) + "[machine]\nlock=none\n");
        row.make();
        EXPECT_TRUE(win16::world::Boot(WorldDir(), &error)) << error;
        EXPECT_TRUE(WritePrivateProfileString("Turn", "Unlocked", "yes", kIni));
        win16::world::Shutdown();
        restore();
        WriteHostFile("world.ini", qzwtest::kDefaultWorldIni);
    }
    restore();
}

// A lock file that is there but cannot be opened for writing (a read-only file, a read-only
// mount) is said to be there, with the cause and what to do, not to be missing.
TEST_F(WorldLockTest, AnExistingLockFileThatCannotBeOpenedForWritingIsSaidToBeThere) {
    win16::world::Shutdown();
    namespace fs = std::filesystem;
    const std::string lock = WorldDir() + "/world.lock";
    ASSERT_TRUE(fs::is_regular_file(lock)) << "made by the fixture's boot";
    const struct Row {
        int error; // given by the fault switch; 0: the file's mode, without one
        const char* why;
    } rows[] = {
        {EACCES, "Permission denied"},
        {EROFS, "Read-only file system"},
        {0, "Permission denied"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        fs::permissions(lock,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        if (row.error != 0)
            win16::testing::FailWorldLockOpen(row.error);
        else if (access(lock.c_str(), W_OK) == 0) // the superuser opens it anyway
            continue;
        std::string error;
        EXPECT_FALSE(win16::world::Boot(WorldDir(), &error));
        EXPECT_EQ(error, lock + ": exists and cannot be opened for writing (" + row.why +
                             "); the processes that boot this world take turns through it: "
                             "make it writable (or mount its file system read-write), or set "
                             "[machine] lock=none to run without");
        EXPECT_FALSE(win16::world::Booted());
        fs::permissions(lock, fs::perms::owner_write, fs::perm_options::add);
    }
    win16::testing::FailWorldLockOpen(0);
    // A missing one that cannot be made is still told as that.
    fs::remove(lock);
    win16::testing::FailWorldLockOpen(EACCES);
    std::string error;
    EXPECT_FALSE(win16::world::Boot(WorldDir(), &error));
    EXPECT_EQ(error.rfind(lock + ": cannot be made (Permission denied); ", 0), 0u) << error;
    std::string fine;
    EXPECT_TRUE(win16::world::Boot(WorldDir(), &fine)) << fine;
}

// world.lock cut to nothing (a user's `: > world.lock`, say) while processes have it
// mapped: the holder's next yield finds nothing to read there, and must neither fault nor
// keep a waiter from its turn; the file is whole again for the next process.
TEST_F(WorldLockTest, LockFileCutToNothingFaultsNobody) {
    std::string dir = WorldDir();
    std::string lock = dir + "/world.lock";
    int status = RunBeside([&] {
        std::string error;
        if (!BootInChild(dir, &error)) return 10;
        if (truncate(lock.c_str(), 0) != 0) return 11;
        for (int i = 0; i < 3; ++i)
            Yield();
        // A process that boots now waits for the turn, and gets it at this one's yields.
        pid_t writer = Spawn([&] {
            std::string error;
            if (!BootInChild(dir, &error)) return 10;
            BOOL written = WritePrivateProfileString("Turn", "Cut", "after the cut", kIni);
            win16::world::Shutdown();
            return written ? 0 : 11;
        });
        if (writer <= 0) return 12;
        int done = -1;
        auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (done < 0 && std::chrono::steady_clock::now() < deadline) {
            Yield();
            done = Poll(writer);
        }
        if (done != 0) return 13;
        bool read = ReadKey("Cut") == "after the cut";
        win16::world::Shutdown();
        return read ? 0 : 14;
    });
    EXPECT_EQ(status, 0) << (status == 128 + SIGBUS ? "a yield faulted on the cut lock file" : "");
    EXPECT_EQ(ReadKey("Cut"), "after the cut");
    for (int i = 0; i < 3; ++i)
        Yield();
}

// A process that waits for the turn for more than a second says so on its terminal, naming
// the process that has it.
TEST_F(WorldLockTest, LongWaitIsShownOnTheTerminal) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string slave_name = ptsname(master);
    std::string dir = WorldDir();
    pid_t child = Spawn([&] {
        int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
        if (slave < 0 || dup2(slave, STDERR_FILENO) < 0) return 10;
        std::string error;
        if (!BootInChild(dir, &error)) return 11;
        win16::world::Shutdown();
        return 0;
    });
    ASSERT_GT(child, 0);

    std::string shown;
    const std::string expected =
        "win16: waiting for the world " + dir + ": process " + std::to_string(getpid()) + " (";
    auto deadline = std::chrono::steady_clock::now() + kDeadline;
    fcntl(master, F_SETFL, O_NONBLOCK);
    int status = -1;
    while (shown.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline &&
           (status = Poll(child)) < 0) {
        char chunk[256];
        ssize_t n = read(master, chunk, sizeof chunk);
        if (n > 0)
            shown.append(chunk, static_cast<std::size_t>(n));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(shown.rfind(expected, 0), 0u) << shown;
    EXPECT_NE(shown.find(") has its turn"), std::string::npos) << shown;
    if (status < 0) win16::world::RunOutside([&] { status = Wait(child); });
    EXPECT_EQ(status, 0);
    close(master);
}

} // namespace
