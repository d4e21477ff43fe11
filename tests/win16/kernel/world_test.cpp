// world_test.cpp - booting a world from world.ini, its malformed forms, tasks, metrics.
#include "support/world_fixture.h"

#include <win16/world.h>

#include <gtest/gtest.h>

namespace {

using qzwtest::WorldFile;

// Fixture for tests that start with no world booted. Returning false from BootDefault leaves the
// booting to each test body, which either goes through the fixture's Boot, handing it ini text and
// host files, or calls win16::world::Boot directly to read back the refusal text.
class WorldBootTest : public qzwtest::WorldTest {
protected:
    bool BootDefault() const override { return false; }
};

// Follows one world through boot and shutdown. Booting must leave a task current, so
// GetCurrentTask is nonzero without any CreateTask call.
TEST_F(WorldBootTest, DefaultWorldBootsWithItsTaskCurrent) {
    ASSERT_TRUE(Boot(qzwtest::kDefaultWorldIni, qzwtest::kDefaultWorldFiles)) << BootError();
    EXPECT_TRUE(win16::world::Booted());
    EXPECT_EQ(win16::world::Directory(), WorldDir());
    EXPECT_EQ(win16::world::WindowsDirectory(), "C:\\WINDOWS");
    EXPECT_EQ(win16::world::SystemDirectory(), "C:\\WINDOWS\\SYSTEM");
    EXPECT_NE(GetCurrentTask(), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
    EXPECT_EQ(win16::world::ScreenOf().colors, 16u);
    EXPECT_EQ(win16::testing::CodePage(), 1252);

    // Shutdown takes the task and the directories with it: afterwards the task handle reads 0 and
    // the Windows directory reads as an empty string, not as the last world's value.
    win16::world::Shutdown();
    EXPECT_FALSE(win16::world::Booted());
    EXPECT_EQ(GetCurrentTask(), 0);
    EXPECT_EQ(win16::world::WindowsDirectory(), "");
}

// Sets values unlike those of the default world, so that a key that was ignored would show. Paths
// are normalised on the way in: windows=d:/win reads back as D:\WIN. The blank entry between the
// semicolons of path is tolerated. D:\WIN\SYS32 is not among the host files listed here, yet the
// boot must succeed.
TEST_F(WorldBootTest, MachineKeysSetCodePageScreenAndDirectories) {
    ASSERT_TRUE(Boot("[machine]\n"
                     "windows=d:/win\n"
                     "system=D:\\WIN\\SYS32\n"
                     "path=C:\\BIN; ;D:\\TOOLS\n"
                     "codepage=932\n"
                     "screen=1024x768\n"
                     "colors=256\n"
                     "[drives]\n"
                     "c=c\n"
                     "D=d,removable,readonly\n"
                     "[task]\n"
                     "cwd=D:\\WIN\n",
                     {{"c/", ""}, {"d/win/", ""}}))
        << BootError();
    EXPECT_EQ(win16::world::WindowsDirectory(), "D:\\WIN");
    EXPECT_EQ(win16::world::SystemDirectory(), "D:\\WIN\\SYS32");
    EXPECT_EQ(win16::testing::CodePage(), 932);
    // Code page 932 is a double-byte one, so the DBCS metric has to follow the codepage key.
    EXPECT_EQ(GetSystemMetrics(SM_DBCSENABLED), 1);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    EXPECT_EQ(win16::world::ScreenOf().colors, 256u);
    // The Win16 GetDriveType counts drives from 0 for A, so 3 is D. The drive was given both
    // removable and readonly, and the second option must not hide the first.
    EXPECT_EQ(GetDriveType(3), DRIVE_REMOVABLE);
}

// Every malformed world is refused with one line naming the file, the line and the key,
// and boots nothing.
TEST_F(WorldBootTest, MalformedWorldIsRefusedAndChangesNothing) {
    // The rows share these two folders. c/WINDOWS satisfies the default Windows directory, so a
    // row that maps C=c fails only on the key it is about. The folder other exists but holds no
    // WINDOWS, which is what the C=other row needs to reach the default directory check.
    WriteHostFile("c/WINDOWS/", "");
    WriteHostFile("other/", "");
    struct Row {
        const char* ini;
        const char* message; // after "DIR/world.ini"
    };
    // Lines count from 1, so in "[drives], C=c, [machine], codepage=437" the bad key is reported
    // at :4:. A default value has no line to name, hence the C=other message goes straight from
    // the file name to [machine]. Duplicates are found regardless of case, but the message repeats
    // the spelling of the later entry: C then c is reported as "c: given twice". Many messages are
    // cut short on purpose, as they are matched as substrings.
    const Row rows[] = {
        {"[drives]\nC=c\n[machine]\ncodepage=437\n", ":4: [machine] codepage 437: not 1252 or 932"},
        {"[drives]\nC=c\n[machine]\nlock=file\n", ":4: [machine] lock file: not world or none"},
        {"[drives]\nC=c\n[machine]\nscreen=640\n", ":4: [machine] screen 640: not WIDTHxHEIGHT"},
        {"[drives]\nC=c\n[machine]\nscreen=0x480\n", ":4: [machine] screen 0x480: not"},
        {"[drives]\nC=c\n[machine]\nscreen=640x480x8\n", ":4: [machine] screen"},
        {"[drives]\nC=c\n[machine]\ncolors=15\n", ":4: [machine] colors 15: not a power"},
        {"[drives]\nC=c\n[machine]\ncolours=16\n", ":4: [machine] colours: unknown key"},
        {"[drives]\nC=c\n[machine]\nwindows=Q:\\WINDOWS\n",
         ":4: [machine] windows Q:\\WINDOWS: not on a mapped drive"},
        {"[drives]\nC=c\n[machine]\nwindows=\\\\HOST\\VOL\\WIN\n",
         ":4: [machine] windows \\\\HOST\\VOL\\WIN: not on a mapped drive"},
        {"[drives]\nC=c\n[machine]\nwindows=C:\\NOWHERE\n",
         ":4: [machine] windows C:\\NOWHERE: no such directory"},
        {"[drives]\nC=c\n[machine]\nwindows=C:\\WIN*\n",
         ":4: [machine] windows C:\\WIN*: not a DOS"},
        {"[drives]\nC=c\n[machine]\npath=C:\\BIN;E:\\TOOLS\n",
         ":4: [machine] path E:\\TOOLS: not on a mapped drive"},
        {"[drives]\nC=other\n", ": [machine] windows C:\\WINDOWS: no such directory"}, // default
        {"[drives]\nCD=c\n", ":2: [drives] CD: not a drive letter"},
        {"[drives]\n1=c\n", ":2: [drives] 1: not a drive letter"},
        {"[drives]\nC=missing\n", ":2: [drives] C: missing: no such folder"},
        {"[drives]\nC=\n", ":2: [drives] C: : no such folder"},
        {"[drives]\nC=c,floppy\n", ":2: [drives] C: \"floppy\": not fixed, remote"},
        {"[drives]\nC=c,remote,fixed\n", ":2: [drives] C: \"fixed\": not fixed"},
        {"[drives]\nC=c,readonly,readonly\n", ":2: [drives] C: \"readonly\""},
        {"[drives]\nC=c\nc=other\n", ":3: [drives] c: given twice"},
        {"[drives]\nC\n", ":2: [drives] C: no value"},
        {"[drives]\nC=c\n[shares]\n\\\\HOST=other\n", ":4: [shares] \\\\HOST: not \\\\SERVER"},
        {"[drives]\nC=c\n[shares]\nHOST\\VOL=other\n", ":4: [shares] HOST\\VOL: not"},
        {"[drives]\nC=c\n[shares]\n\\\\HO?T\\VOL=other\n", ":4: [shares] \\\\HO?T\\VOL: not"},
        {"[drives]\nC=c\n[shares]\n\\\\HOST\\VOL=nowhere\n", ":4: [shares] \\\\HOST\\VOL nowhere"},
        {"[drives]\nC=c\n[shares]\n\\\\HOST\\VOL=other,fixed\n", ":4: [shares] \\\\HOST\\VOL \""},
        {"[drives]\nC=c\n[shares]\n\\\\host\\vol=other\n\\\\HOST\\VOL=other\n",
         ":5: [shares] \\\\HOST\\VOL: given twice"},
        {"[drives]\nC=c\n[task]\ncwd=C:\\NOWHERE\n", ":4: [task] cwd C:\\NOWHERE: no such"},
        {"[drives]\nC=c\n[task]\ncwd=APPS\n", ":4: [task] cwd APPS: no such"},
        {"[drives]\nC=c\n[task]\nprogram=C:\\A|B.EXE\n", ":4: [task] program C:\\A|B.EXE: not"},
        {"[drives]\nC=c\n[task]\nargs=x\n", ":4: [task] args: unknown key"},
        {"\xEF\xBB\xBF[drives]\nC=c\n", ":1: begins with a UTF-8 byte-order mark (EF BB BF)"},
        {"\xEF\xBB\xBF; comment\n[drives]\nC=c\n", ":1: begins with a UTF-8 byte-order mark"},
    };
    // Each pass overwrites the same world.ini. If a row did boot by mistake, later rows would fail
    // too, because a second Boot is refused while a world is up.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ini);
        WriteHostFile("world.ini", row.ini);
        std::string error;
        EXPECT_FALSE(win16::world::Boot(WorldDir(), &error));
        // rfind with position 0 can match only at the start of the string, so this checks that the
        // error begins with the path of world.ini.
        EXPECT_EQ(error.rfind(WorldDir() + "/world.ini", 0), 0u) << error;
        EXPECT_NE(error.find(row.message), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // These are the values seen with nothing booted, 1252 being the code page in that state.
        // Rows that fail late, such as those in [task], must not leave earlier sections applied.
        EXPECT_FALSE(win16::world::Booted());
        EXPECT_EQ(GetCurrentTask(), 0);
        EXPECT_EQ(win16::testing::CodePage(), 1252);
        EXPECT_EQ(win16::world::WindowsDirectory(), "");
    }
}

// One machine at a time: a Boot while one is booted is refused with a line naming both
// worlds, well formed or not, and the booted one runs on as it was; after Shutdown the
// next boots.
TEST_F(WorldBootTest, SecondBootIsRefusedAndTheBootedWorldRunsOn) {
    // 800 and 932 serve as markers: if a refused Boot touched the running machine, the width or
    // the code page checked in the loop would change.
    ASSERT_TRUE(
        Boot("[machine]\nscreen=800x600\ncodepage=932\n[drives]\nC=c\n", {{"c/WINDOWS/", ""}}))
        << BootError();
    HTASK task = GetCurrentTask();
    ASSERT_NE(task, 0);
    const std::string other = WorldDir() + "/other";
    // The second world gets its own c/WINDOWS so that it can really boot at the end of the test,
    // once the first is gone.
    std::filesystem::create_directories(other + "/c/WINDOWS");
    // The second text maps C to a folder that does not exist, yet the same message is expected for
    // both. The check for a booted world must therefore win over any complaint about the new
    // world's contents.
    for (const char* ini : {"[drives]\nC=c\n", "[drives]\nC=nowhere\n"}) {
        SCOPED_TRACE(ini);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before Boot reads it.
        std::ofstream(other + "/world.ini") << ini;
        std::string error;
        EXPECT_FALSE(win16::world::Boot(other, &error));
        EXPECT_EQ(error, other + ": the world " + WorldDir() +
                             " is booted in this process; shut it down first (one machine at "
                             "a time)");
        EXPECT_TRUE(win16::world::Booted());
        EXPECT_EQ(win16::world::Directory(), WorldDir());
        EXPECT_EQ(GetCurrentTask(), task);
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
        EXPECT_EQ(win16::testing::CodePage(), 932);
    }
    // The same world again is refused as well: Boot never replaces a machine.
    std::string error;
    EXPECT_FALSE(win16::world::Boot(WorldDir(), &error));
    EXPECT_NE(error.find("shut it down first"), std::string::npos) << error;
    EXPECT_EQ(GetCurrentTask(), task);

    win16::world::Shutdown();
    // The loop left the malformed text in this file, so it has to be written again before the boot
    // that should succeed.
    std::ofstream(other + "/world.ini") << "[drives]\nC=c\n";
    ASSERT_TRUE(win16::world::Boot(other, &error)) << error;
    EXPECT_EQ(win16::world::Directory(), other);
    // The first world's 932 must not carry over to a world that names no code page.
    EXPECT_EQ(win16::testing::CodePage(), 1252);
}

TEST_F(WorldBootTest, MissingWorldFileIsNamed) {
    std::string error;
    EXPECT_FALSE(win16::world::Boot(WorldDir() + "/none", &error));
    EXPECT_EQ(error, WorldDir() + "/none/world.ini: cannot be read");
    EXPECT_FALSE(win16::world::Booted());
}

// Sections that belong to other modules do not make a world malformed; they are kept and looked up
// by name without regard to case, so [netclient] answers to NETCLIENT and [Winsock] to winsock. An
// absent section gives null, and after Shutdown so does one that was present.
TEST_F(WorldBootTest, ModuleSectionsAreKeptForTheirModules) {
    ASSERT_TRUE(
        Boot("[drives]\nC=c\n[netclient]\nuser=ADA\nserver=HOST\n[Winsock]\nbackend=table\n",
             {{"c/WINDOWS/", ""}}))
        << BootError();
    const win16::ProfileSection* netclient = win16::world::WorldSection("NETCLIENT");
    ASSERT_NE(netclient, nullptr);
    EXPECT_NE(win16::world::WorldSection("winsock"), nullptr);
    EXPECT_EQ(win16::world::WorldSection("absent"), nullptr);
    win16::world::Shutdown();
    EXPECT_EQ(win16::world::WorldSection("netclient"), nullptr);
}

// Shutdown ends the world's tasks and runs the hooks once (the fixture's Boot shuts the
// booted world down first); with nothing booted it runs nothing.
int g_shutdowns = 0;
std::vector<HTASK> g_ended;
TEST_F(WorldBootTest, ShutdownEndsTheTasksAndRunsTheHooksOnce) {
    // Guards against registering the hooks again when the test is repeated in one process; a
    // second registration would count every shutdown twice.
    static bool added = false;
    if (!added) {
        win16::world::AtShutdown([] { ++g_shutdowns; });
        win16::world::AtTaskEnd([](HTASK task) {
            EXPECT_EQ(GetCurrentTask(), task); // hooks run as the ending task
            g_ended.push_back(task);
        });
        added = true;
    }
    // Reset for each run, since hooks from an earlier run stay registered and may have counted
    // other worlds' shutdowns.
    g_shutdowns = 0;
    g_ended.clear();
    ASSERT_TRUE(Boot(qzwtest::kDefaultWorldIni, qzwtest::kDefaultWorldFiles)) << BootError();
    HTASK first = GetCurrentTask();
    // The host files from the first Boot are still in place, so only the ini is passed. The count
    // goes from 0 to 1 here: the first Boot found nothing to shut down and ran no hook, the second
    // ended one world and its single task.
    ASSERT_TRUE(Boot(qzwtest::kDefaultWorldIni)) << BootError();
    EXPECT_EQ(g_shutdowns, 1);
    ASSERT_EQ(g_ended.size(), 1u);
    EXPECT_EQ(g_ended[0], first);
    EXPECT_NE(GetCurrentTask(), 0);
    win16::world::Shutdown();
    EXPECT_EQ(g_shutdowns, 2);
    win16::world::Shutdown(); // nothing booted: nothing runs
    EXPECT_EQ(g_shutdowns, 2);
}

// Keeps the fixture's own BootDefault, so each test begins in a booted world with a task already
// current.
class TaskTest : public qzwtest::WorldTest {};

TEST_F(TaskTest, TasksHaveTheirOwnDirectories) {
    WriteHostFile("c/WORK/", "");
    HTASK first = GetCurrentTask();
    // The directory is accepted in lower case with a forward slash. TOOL.EXE is never written to
    // the host, so creating a task does not depend on the program file being there.
    HTASK second = win16::world::CreateTask("C:\\WORK\\TOOL.EXE", "c:/work");
    ASSERT_NE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(GetCurrentTask(), first); // creating does not switch

    win16::world::HostPath path;
    // Zero means success. A bare name is resolved against the current task's directory, so X.TXT
    // gives C:\APPS\X.TXT for the first task and C:\WORK\X.TXT after the switch to the second.
    ASSERT_EQ(win16::world::ResolveDosPath("X.TXT", &path), 0);
    EXPECT_EQ(path.dos, "C:\\APPS\\X.TXT");
    win16::world::SetCurrentTask(second);
    EXPECT_EQ(GetCurrentTask(), second);
    ASSERT_EQ(win16::world::ResolveDosPath("X.TXT", &path), 0);
    EXPECT_EQ(path.dos, "C:\\WORK\\X.TXT");

    win16::world::SetCurrentTask(0x1234); // no such task: nothing changes
    EXPECT_EQ(GetCurrentTask(), second);
    // Ending the current task leaves no task current; there is no fallback to the first one, which
    // must be selected explicitly.
    win16::world::EndTask(second);
    EXPECT_EQ(GetCurrentTask(), 0);
    win16::world::SetCurrentTask(first);
    EXPECT_EQ(GetCurrentTask(), first);
    win16::world::EndTask(second); // already ended
    EXPECT_EQ(GetCurrentTask(), first);
}

TEST_F(TaskTest, CreateTaskRefusesWhatIsNoDirectory) {
    // Pairs of program and directory, each bad in one way: a missing directory, a file in place of
    // a directory, an unmapped drive, and a wildcard in the program path.
    const char* rows[][2] = {
        {"C:\\APPS\\A.EXE", "C:\\NOWHERE"},
        {"C:\\APPS\\A.EXE", "C:\\APPS\\APP.EXE"},
        {"C:\\APPS\\A.EXE", "Q:\\"},
        {"C:\\APPS\\A?.EXE", "C:\\APPS"},
    };
    // Makes APP.EXE a real file, so the second row is refused for not being a directory and not
    // merely for being absent.
    WriteHostFile("c/APPS/APP.EXE", "");
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row[0]) + " in " + row[1]);
        EXPECT_EQ(win16::world::CreateTask(row[0], row[1]), 0);
    }
}

} // namespace
