// The per-user settings path: found by the search order without a template, made once from
// the template (through the network client for $SERVER and $USER) and cached otherwise.
#include "settings/network_world.h"

#include "settings/settings.h"

#include <qzwutil.h>
#include <win16/world.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using qzwtest::Network;
using qzwtest::NetworkWorld;
using qzwtest::WorldFile;

// Most tests here ask through LocalPath and then read g_Shared.UserSettingsState, which tells
// apart results that look alike to a caller. Resolved means that the path is cached, and Failed
// that a refusal is cached. Unresolved means that nothing was cached, so the next call decides
// afresh; it is the state both without a template and with one that is refused before the network
// client is needed.
class UserPathTest : public qzwtest::NetworkWorldTest {
protected:
    // GETLOCALPATHQZW into a buffer of `size` bytes prefilled with '#'; "" for a result of 0,
    // with a check that the buffer was left alone.
    std::string LocalPath(SHORT size = 256) {
        // At least one byte, so that data() points at real storage for a size of 0 or less; the
        // size itself is passed on unchanged.
        std::vector<char> buffer(size > 0 ? size : 1, '#');
        SHORT length = GETLOCALPATHQZW(buffer.data(), size);
        if (length == 0) {
            // The whole buffer is compared, not just its first byte, so a path written in part
            // before the refusal would be noticed.
            EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(buffer.size(), '#'))
                << "buffer written on failure";
            return "";
        }
        EXPECT_EQ(length, (SHORT)std::strlen(buffer.data()));
        return buffer.data();
    }
};

// ---------------------------------------------------------------------------------------
// Templates without $SERVER: the path is made, not tested, and nothing is created.
TEST_F(UserPathTest, TemplatesWithoutServerGiveAPathThatIsNeitherTestedNorMade) {
    // A path may have 79 characters, which with the NUL fill 80 bytes. name71 gains 8 characters
    // and just fits; name72 gains 8 and is one too long. sep72 is also 72 characters long but ends
    // in a separator, so it gains only 7 and fits. long80 is too long before anything is added.
    const std::string name71 = "C:\\" + std::string(68, 'D');       // + "\QZW.INI" = 79
    const std::string name72 = "C:\\" + std::string(69, 'D');       // + "\QZW.INI" = 80
    const std::string sep72 = "C:\\" + std::string(68, 'D') + "\\"; // + "QZW.INI" = 79
    const std::string long80 = "C:\\" + std::string(77, 'D');
    struct Case {
        std::string templateValue;
        std::string netclient;
        std::string path; // "" = 0
        WORD state;
    };
    // A separator is added unless the template ends in a backslash, a slash or a colon. $USER is
    // replaced once, at its first place, and the rest of the template moves to fit a shorter or
    // longer name: AL is shorter than the macro, ALEXANDRA longer. $SERVER counts only at the very
    // start. The last row has 64 characters before the login and 84 with it; as the client has
    // been asked by then, the state is Failed and not Unresolved as for name72.
    const Case cases[] = {
        {"C:\\USERS", "", "C:\\USERS\\QZW.INI", kUserSettingsResolved},
        {"C:\\USERS\\", "", "C:\\USERS\\QZW.INI", kUserSettingsResolved},
        {"C:\\USERS/", "", "C:\\USERS/QZW.INI", kUserSettingsResolved},
        {"C:", "", "C:QZW.INI", kUserSettingsResolved},
        {"D:\\NOWHERE", "", "D:\\NOWHERE\\QZW.INI", kUserSettingsResolved},
        {"C:\\$user", "", "C:\\$user\\QZW.INI", kUserSettingsResolved}, // case matters
        {"C:\\$SERVER", "servers=SRV1", "", kUserSettingsUnresolved},
        {"X$SERVER\\SYS", "servers=SRV1", "", kUserSettingsUnresolved},
        {"C:\\USERS\\$USER", "login=BOB\nservers=SRV1", "C:\\USERS\\BOB\\QZW.INI",
         kUserSettingsResolved},
        {"C:\\$USER\\X", "login=AL\nservers=SRV1", "C:\\AL\\X\\QZW.INI", kUserSettingsResolved},
        {"C:\\$USER", "login=ALEXANDRA\nservers=SRV1", "C:\\ALEXANDRA\\QZW.INI",
         kUserSettingsResolved},
        {"C:\\$USER\\$USER", "login=BOB\nservers=SRV1", "C:\\BOB\\$USER\\QZW.INI",
         kUserSettingsResolved},
        // The 80-byte limit: 79 characters fit, 80 do not.
        {name71, "", name71 + "\\QZW.INI", kUserSettingsResolved},
        {sep72, "", sep72 + "QZW.INI", kUserSettingsResolved},
        {name72, "", "", kUserSettingsUnresolved},
        {long80, "", "", kUserSettingsUnresolved},
        {"C:\\" + std::string(60, 'U') + "\\$USER",
         "login=" + std::string(20, 'L') + "\nservers=SRV1", "", kUserSettingsFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templateValue);
        Start(Network(c.templateValue, c.netclient));
        // Start-up keeps even the templates that cannot give a path, so the refusals in the table
        // come from the call to LocalPath and not from the load.
        ASSERT_NE(g_Shared.LocationTemplate, nullptr);
        EXPECT_EQ(LocalPath(), c.path);
        EXPECT_EQ(g_Shared.UserSettingsState, c.state);
        // C:\USERS\QZW.INI is the answer for several rows, and giving it out must not create it.
        EXPECT_FALSE(HostExists("c/USERS/QZW.INI"));
        ExpectNetClientReleased();
    }
}

// "C" is below the two characters that make a template, so the search order is used and makes the
// file in the current directory. "C:" in the table above is long enough and gives C:QZW.INI.
TEST_F(UserPathTest, OneCharacterValueIsNoTemplate) {
    Start(Network("C", ""));
    EXPECT_EQ(g_Shared.LocationTemplate, nullptr);
    EXPECT_EQ(LocalPath(), "C:\\APPS\\QZW.INI");
    EXPECT_TRUE(HostExists("c/APPS/QZW.INI"));
}

TEST_F(UserPathTest, WithoutTemplateTheSearchOrderDecides) {
    Start(Network("", ""));
    // The last argument 0 asks for a look without creating. Nothing exists yet, so the result is 0
    // and no file may appear, while the export called by LocalPath makes one.
    EXPECT_EQ(ResolveUserSettingsPath(nullptr, 256, 0), 0) << "found without a file";
    EXPECT_FALSE(HostExists("c/APPS/QZW.INI"));
    EXPECT_EQ(LocalPath(), "C:\\APPS\\QZW.INI") << "created in the current directory";
    EXPECT_EQ(ReadHostFile("c/APPS/QZW.INI"), "");
    // A path found by the search is not cached: the state stays Unresolved, so that later calls,
    // perhaps from another task, search again.
    EXPECT_EQ(g_Shared.UserSettingsState, kUserSettingsUnresolved);
    // The file exists by now, so this refusal is due to the size alone.
    EXPECT_EQ(LocalPath(15), "") << "15 characters and the NUL need 16 bytes";
    EXPECT_EQ(LocalPath(16), "C:\\APPS\\QZW.INI");
}

// ---------------------------------------------------------------------------------------
// Every exit after the network client is needed: 0, the failure cached, the client released
// and nothing created on any server.
TEST_F(UserPathTest, NetworkFailuresAreFinal) {
    // The three templates choose how far a resolution gets: user needs the login name, server
    // needs the connection list and the server names, and both needs all of them. A case takes the
    // one that reaches the step it makes fail.
    const std::string user = "C:\\USERS\\$USER";
    const std::string server = "$SERVER\\SYS\\HOME";
    const std::string both = "$SERVER\\SYS\\HOME\\$USER";
    // With this network alone the user and server templates would resolve, so a line added to it
    // is what makes such a case fail.
    const std::string ok = "login=BOB\nservers=SRV1,SRV2\n";
    struct Case {
        const char* name;
        std::string templateValue;
        std::string netclient;
        std::string vrcalls = qzwtest::kVrcallsModule;
        std::vector<WorldFile> files = {};
    };
    // Takes the number of one export to leave out. The template with both macros is used for these
    // cases, and the numbers are those listed in kSpyExports further down.
    const std::string lacks = "[module]\nbuiltin=VRCALLS\nlacks=";
    // The two status cases belong together: 0x00 has no bit set and 0xFB has all but 0x04, so the
    // login counts only when that very bit is set, not when the status is merely nonzero. When the
    // first server's name cannot be read the search ends, although the second server has the file.
    // In the last case the directory for BOB exists on SRV1, so it is the refused login that stops
    // the resolution.
    const Case cases[] = {
        {"no vrcalls.dll", user, ok, ""},
        {"vrcalls.dll refuses", user, ok, "[module]\nbuiltin=VRCALLS\nrefuse=20\n"},
        {"lacks 377", both, ok, lacks + "377\n"},
        {"lacks 9", both, ok, lacks + "9\n"},
        {"lacks 7", both, ok, lacks + "7\n"},
        {"lacks 6", both, ok, lacks + "6\n"},
        {"lacks 5", both, ok, lacks + "5\n"},
        {"lacks 1", both, ok, lacks + "1\n"},
        {"NetClientInit fails", server, ok + "fail=NetClientInit=0x88\n"},
        {"NetGetDefaultConnection fails", user, ok + "fail=NetGetDefaultConnection=0x89\n"},
        {"no default connection", user, ok + "default=0\n"},
        {"NetGetConnectionInfo fails", user, ok + "fail=NetGetConnectionInfo=0x89\n"},
        {"status bit 0x04 clear", user, ok + "status=0x00\n"},
        {"every status bit but 0x04", user, ok + "status=0xFB\n"},
        {"empty login", user, "login=\nservers=SRV1\n"},
        {"NetGetMaxConnections fails", server, ok + "fail=NetGetMaxConnections=0x88\n"},
        {"no room for connections", server, ok + "max=0\n"},
        {"NetGetConnectionList fails", server, ok + "fail=NetGetConnectionList=0x88\n"},
        {"no connections", server, "servers=\n"},
        {"first server's name fails though the second has the file",
         server,
         ok + "fail=NetGetServerName:1=0x89\n",
         qzwtest::kVrcallsModule,
         {{"srv2/HOME/QZW.INI", "[x]\n"}}},
        {"second server's name fails in the creating pass", server,
         ok + "fail=NetGetServerName:2=0x89\n"},
        {"no server allows the file", server, "servers=SRV3\n"},
        {"$USER fails before $SERVER is tried",
         both,
         ok + "status=0\n",
         qzwtest::kVrcallsModule,
         {{"srv1/HOME/BOB/", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkWorld w = Network(c.templateValue, c.netclient);
        w.vrcalls = c.vrcalls;
        w.files = c.files;
        Start(w);
        EXPECT_EQ(LocalPath(), "");
        EXPECT_EQ(g_Shared.UserSettingsState, kUserSettingsFailed);
        ExpectNetClientReleased();
        // Places where the server templates could have put a file. A failed resolution must not
        // leave one behind on a server that it passed on the way.
        EXPECT_FALSE(HostExists("srv1/HOME/QZW.INI"));
        EXPECT_FALSE(HostExists("srv1/HOME/BOB/QZW.INI"));
        EXPECT_FALSE(HostExists("srv3/HOME/QZW.INI"));
        EXPECT_EQ(LocalPath(), "") << "a failure is final";
    }
}

// A login or server name fills in one component: one that would name another directory
// fails the resolution as a missing name does, and nothing is made anywhere.
TEST_F(UserPathTest, NamesFromTheNetworkStayOneComponent) {
    // One template takes the login and the other the server name, so both ways in which a name
    // enters the path go through the same kinds of bad names.
    const std::string user = "C:\\USERS\\$USER";
    const std::string server = "$SERVER\\SYS\\HOME";
    struct Case {
        std::string templateValue;
        std::string netclient;
        std::string path; // "" = refused
        WORD codepage = 1252;
    };
    // A name is refused when it holds a backslash, slash or colon, or when it is exactly two dots;
    // "..BOB", "B..B" and "..." pass. In code page 932 the byte 0x81 starts a double-byte
    // character, but neither a slash nor a colon can be its second byte, so both still count as
    // separators in the last two rows.
    const Case cases[] = {
        {user, "login=..\\..\\..\\OUT\nservers=SRV1", ""},
        {user, "login=..\nservers=SRV1", ""},
        {user, "login=BOB\\X\nservers=SRV1", ""},
        {user, "login=\\X\nservers=SRV1", ""},
        {user, "login=BOB/X\nservers=SRV1", ""},
        {user, "login=../OUT\nservers=SRV1", ""},
        {user, "login=D:X\nservers=SRV1", ""},
        {user, "login=D:\nservers=SRV1", ""},
        {server, "login=BOB\nservers=..", ""},
        {server, "login=BOB\nservers=SRV1\\SYS\\..", ""},
        {server, "login=BOB\nservers=SRV1/X", ""},
        {server, "login=BOB\nservers=SRV1:X", ""},
        // A bad name ends the whole search, as a name that cannot be read does.
        {server, "login=BOB\nservers=..,SRV1", ""},
        {"$SERVER\\SYS\\HOME\\$USER", "login=..\nservers=SRV1", ""},
        // Dots that do not make the parent directory are ordinary characters.
        {user, "login=..BOB\nservers=SRV1", "C:\\USERS\\..BOB\\QZW.INI"},
        {user, "login=B..B\nservers=SRV1", "C:\\USERS\\B..B\\QZW.INI"},
        {user, "login=...\nservers=SRV1", "C:\\USERS\\...\\QZW.INI"},
        {server, "login=BOB\nservers=SRV1", "\\\\SRV1\\SYS\\HOME\\QZW.INI"},
        // Under code page 932 a 0x5C trail byte belongs to its character; a 0x5C after a
        // complete character is a separator.
        {user, "login=\x95\x5C\nservers=SRV1", "C:\\USERS\\\x95\x5C\\QZW.INI", 932},
        {user, "login=\x95\x5C\x5CX\nservers=SRV1", "", 932},
        {user, "login=\x95\x5C\nservers=SRV1", "", 1252},
        {user, "login=\x81/X\nservers=SRV1", "", 932},
        {user, "login=\x81:X\nservers=SRV1", "", 932},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templateValue + " " + c.netclient + " " + std::to_string(c.codepage));
        Start(Network(c.templateValue, c.netclient));
        // Set after the start and before LocalPath, because the names are read and checked during
        // the resolution and not at load.
        ASSERT_TRUE(win16::testing::SetCodePage(c.codepage));
        EXPECT_EQ(LocalPath(), c.path);
        EXPECT_EQ(g_Shared.UserSettingsState,
                  c.path.empty() ? kUserSettingsFailed : kUserSettingsResolved);
        ExpectNetClientReleased();
        // The logins "..\..\..\OUT" and ".." placed under C:\USERS would lead to C:\OUT and to
        // C:\QZW.INI.
        EXPECT_FALSE(HostExists("c/OUT"));
        EXPECT_FALSE(HostExists("c/QZW.INI"));
        EXPECT_FALSE(HostExists("c/USERS/QZW.INI"));
        EXPECT_FALSE(HostExists("srv1/QZW.INI"));
        // The row with the plain server name SRV1 rightly makes this file, so its presence is an
        // error only where a refusal is expected.
        EXPECT_FALSE(HostExists("srv1/HOME/QZW.INI") && c.path.empty());
        // The code page outlives the case, so it is put back before the next start and for the
        // tests that follow.
        win16::testing::SetCodePage(1252);
    }
}

// Where a $SERVER template puts the file: the first pass finds an existing one in list
// order, the second creates it on the first server that allows it.
TEST_F(UserPathTest, ServerTemplatesTakeAnExistingFileBeforeMakingOne) {
    // With the 20 X's of the last case the candidate has 2 + 45 + 10 + 20 + 8 = 85 characters,
    // above the limit of 79. For SRV2 the same sum gives 44.
    const std::string longServer(45, 'L'); // its candidate would not fit in 80 bytes
    struct Case {
        const char* name;
        std::string templateValue;
        std::string servers;
        std::vector<WorldFile> files;
        std::string path;
        std::string created; // host file that must now exist empty; "" = none
        std::vector<std::string> absent;
    };
    // The order of the list decides, not the names: in "SRV3,SRV2,SRV1" the first server refuses
    // the file, the second takes it and the third is left alone. In the $USER case SRV1 has the
    // directory but no file, and it must stay so because SRV2 already has one. A candidate that is
    // too long is skipped and the search goes on, unlike a name that cannot be read, which ends
    // it.
    const Case cases[] = {
        {"exists on the second server only",
         "$SERVER\\SYS\\HOME",
         "SRV1,SRV2",
         {{"srv2/HOME/QZW.INI", "[a]\n"}},
         "\\\\SRV2\\SYS\\HOME\\QZW.INI",
         "",
         {"srv1/HOME/QZW.INI"}},
        {"exists on both",
         "$SERVER\\SYS\\HOME",
         "SRV1,SRV2",
         {{"srv1/HOME/QZW.INI", "[a]\n"}, {"srv2/HOME/QZW.INI", "[b]\n"}},
         "\\\\SRV1\\SYS\\HOME\\QZW.INI",
         "",
         {}},
        {"created on the first server that allows it",
         "$SERVER\\SYS\\HOME",
         "SRV3,SRV2,SRV1",
         {},
         "\\\\SRV2\\SYS\\HOME\\QZW.INI",
         "srv2/HOME/QZW.INI",
         {"srv3/HOME/QZW.INI", "srv1/HOME/QZW.INI"}},
        {"exists on a later server, not created on an earlier one",
         "$SERVER\\SYS\\HOME",
         "SRV1,SRV2,SRV3",
         {{"srv3/HOME/QZW.INI", "[c]\n"}},
         "\\\\SRV3\\SYS\\HOME\\QZW.INI",
         "",
         {"srv1/HOME/QZW.INI", "srv2/HOME/QZW.INI"}},
        {"with $USER",
         "$SERVER\\SYS\\HOME\\$USER",
         "SRV1,SRV2",
         {{"srv1/HOME/BOB/", ""}, {"srv2/HOME/BOB/QZW.INI", "[a]\n"}},
         "\\\\SRV2\\SYS\\HOME\\BOB\\QZW.INI",
         "",
         {"srv1/HOME/BOB/QZW.INI"}},
        {"trailing separator",
         "$SERVER\\SYS\\HOME\\",
         "SRV1",
         {},
         "\\\\SRV1\\SYS\\HOME\\QZW.INI",
         "srv1/HOME/QZW.INI",
         {}},
        {"a candidate too long for the buffer is not tried",
         "$SERVER\\SYS\\HOME\\" + std::string(20, 'X'),
         longServer + ",SRV2",
         {{"srv2/HOME/" + std::string(20, 'X') + "/", ""}},
         "\\\\SRV2\\SYS\\HOME\\" + std::string(20, 'X') + "\\QZW.INI",
         "srv2/HOME/" + std::string(20, 'X') + "/QZW.INI",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The login is given in all cases, but only the $USER template makes use of it.
        NetworkWorld w = Network(c.templateValue, "login=BOB\nservers=" + c.servers + "\n");
        w.files = c.files;
        Start(w);
        EXPECT_EQ(LocalPath(), c.path);
        EXPECT_EQ(g_Shared.UserSettingsState, kUserSettingsResolved);
        ExpectNetClientReleased();
        // The files that a case lays out beforehand hold text, so an empty file is one that the
        // resolution made.
        if (!c.created.empty()) {
            EXPECT_TRUE(HostExists(c.created));
            EXPECT_EQ(ReadHostFile(c.created), "");
        }
        for (const std::string& a : c.absent)
            EXPECT_FALSE(HostExists(a)) << a;
    }
}

// ---------------------------------------------------------------------------------------
// The cache: the network is asked once per library load, whatever happens afterwards.
TEST_F(UserPathTest, ResolvedPathIsCached) {
    NetworkWorld w = Network("$SERVER\\SYS\\HOME", "servers=SRV1\n");
    w.files = {{"srv1/HOME/QZW.INI", ""}};
    Start(w);
    const std::string path = "\\\\SRV1\\SYS\\HOME\\QZW.INI";
    EXPECT_EQ(LocalPath(), path);
    // With both the client and the file gone, neither a new resolution nor a test for the file
    // could give this path; it has to come from the cache.
    std::filesystem::remove(HostPath(qzwtest::kVrcallsFile));
    std::filesystem::remove(HostPath("srv1/HOME/QZW.INI"));
    EXPECT_EQ(LocalPath(), path);
    EXPECT_EQ(LocalPath((SHORT)path.size() + 1), path);
    // The path has 23 characters, so 24 bytes are enough and 23 are not. The refusal concerns this
    // caller's buffer alone: the state stays Resolved and the next call with room gets the path.
    EXPECT_EQ(LocalPath((SHORT)path.size()), "") << "one byte short of the path and its NUL";
    EXPECT_EQ(g_Shared.UserSettingsState, kUserSettingsResolved);
    EXPECT_EQ(LocalPath(), path);
    EXPECT_EQ(NetClientLoads(), 1u);
}

TEST_F(UserPathTest, FailureIsCachedEvenWhenTheNetworkComesBack) {
    NetworkWorld w = Network("C:\\$USER", "login=BOB\nservers=SRV1\n");
    // An empty module text means that there is no vrcalls.dll, so the first call fails before any
    // client is loaded.
    w.vrcalls = "";
    Start(w);
    EXPECT_EQ(LocalPath(), "");
    // The client could be loaded from here on, but the state is already Failed and both calls
    // below must return without trying. That is why the count of loads is still 0.
    WriteHostFile(qzwtest::kVrcallsFile, qzwtest::kVrcallsModule);
    EXPECT_EQ(LocalPath(), "");
    EXPECT_EQ(ResolveUserSettingsPath(nullptr, 256, 0), 0);
    EXPECT_EQ(NetClientLoads(), 0u);
    EXPECT_EQ(g_Shared.UserSettingsState, kUserSettingsFailed);
}

// The place of $SERVER is judged before $USER is looked up, so the client is not loaded although
// the login is there to be had. Nothing is cached, and each of the three calls refuses the
// template anew.
TEST_F(UserPathTest, MisplacedServerMacroIsRefusedAtEveryCall) {
    Start(Network("C:\\$SERVER\\$USER", "login=BOB\nservers=SRV1\n"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(LocalPath(), "");
        EXPECT_EQ(g_Shared.UserSettingsState, kUserSettingsUnresolved);
    }
    EXPECT_EQ(NetClientLoads(), 0u);
}

// The first caller resolves from its own context, and the result serves every task; without
// a template each task's own search decides.
TEST_F(UserPathTest, TasksShareTheCacheButSearchFromTheirOwnContext) {
    NetworkWorld w = Network("", "");
    w.files = {{"c/A/QZW.INI", "[a]\n"}, {"c/B/", ""}};
    Start(w);
    HTASK a = win16::world::CreateTask("C:\\A\\A.EXE", "C:\\A");
    HTASK b = win16::world::CreateTask("C:\\B\\B.EXE", "C:\\B");
    win16::world::SetCurrentTask(a);
    EXPECT_EQ(LocalPath(), "C:\\A\\QZW.INI");
    win16::world::SetCurrentTask(b);
    // Task A's result is not handed to B: a look without creating from C:\B gives 0, although
    // C:\A\QZW.INI was found a moment ago. The next call then creates B's own file.
    EXPECT_EQ(ResolveUserSettingsPath(nullptr, 256, 0), 0);
    EXPECT_EQ(LocalPath(), "C:\\B\\QZW.INI");
    EXPECT_TRUE(HostExists("c/B/QZW.INI"));
}

TEST_F(UserPathTest, TasksShareTheResolvedTemplate) {
    Start(Network("$SERVER\\SYS\\HOME", "servers=SRV1\n"));
    HTASK a = win16::world::CreateTask("C:\\A\\A.EXE", "C:\\APPS");
    HTASK b = win16::world::CreateTask("C:\\B\\B.EXE", "C:\\APPS");
    win16::world::SetCurrentTask(a);
    EXPECT_EQ(LocalPath(), "\\\\SRV1\\SYS\\HOME\\QZW.INI");
    win16::world::SetCurrentTask(b);
    EXPECT_EQ(LocalPath(), "\\\\SRV1\\SYS\\HOME\\QZW.INI");
    // One load for two tasks: B got its path from the shared state and not from a second
    // resolution.
    EXPECT_EQ(NetClientLoads(), 1u);
}

// Every allocation and lock of a resolution: the table block and the connection list.
TEST_F(UserPathTest, AllocationAndLockFailuresFailTheResolution) {
    NetworkWorld w = Network("$SERVER\\SYS\\HOME\\$USER", "login=BOB\nservers=SRV1,SRV2\n");
    // The file is on the second server, so a pass without a fault has to go through the login, the
    // connection list and both server names before it succeeds.
    w.files = {{"srv2/HOME/BOB/QZW.INI", ""}};
    Start(w);
    qzwtest::SweepFaults([&](const char* kind, unsigned n) {
        SCOPED_TRACE(std::string(kind) + " " + std::to_string(n));
        // The library stays loaded during the sweep, so the state is put back by hand. Otherwise
        // the result of the first pass would be served from the cache and no later pass would
        // allocate or lock anything.
        g_Shared.UserSettingsState = kUserSettingsUnresolved;
        char buffer[256];
        SHORT length = ResolveUserSettingsPath(buffer, sizeof buffer, 0);
        // Checked before the outcome is looked at, because the client must be released after a
        // success and after a failure alike.
        ExpectNetClientReleased();
        if (win16::testing::FaultFired()) {
            EXPECT_EQ(length, 0);
            EXPECT_EQ(g_Shared.UserSettingsState, kUserSettingsFailed);
        } else {
            EXPECT_STREQ(buffer, "\\\\SRV2\\SYS\\HOME\\BOB\\QZW.INI");
        }
    });
}

// ---------------------------------------------------------------------------------------
// A scripted client, standing in for vrcalls.dll, shows the order and arguments of the calls,
// the state while the client runs, and names that do not end within their fields.
struct Spy {
    // Holds both the script that the client functions follow and the record of what they saw. The
    // nested fields start at -1, so the 0 and 1 that the test expects cannot come from a client
    // that was not called.
    std::vector<std::string> calls;
    WORD stateAtInit = 0xFFFF;
    SHORT nestedResult = -1;
    SHORT nestedUsage = -1;
    bool loginUnterminated = false;
    bool serverUnterminated = false;
    WORD reportedCount = 2; // connections reported by the list
};
// Global because the exports are plain functions and have no argument through which a test could
// hand them its data.
Spy g_spy;

WORD SpyInit(WORD a, WORD b, WORD c, WORD d) {
    // The four arguments are joined with OR, so "Init 0" in the record proves that all of them
    // were 0.
    g_spy.calls.push_back("Init " + std::to_string(a | b | c | d));
    g_spy.stateAtInit = g_Shared.UserSettingsState;
    // Another task's call while this resolution is under way.
    char buffer[256];
    // Runs inside the outer resolution, which has already set the state to Failed. That makes this
    // call return 0 at once instead of loading the client again and ending up here without end;
    // the module usage read next must still be 1.
    g_spy.nestedResult = ResolveUserSettingsPath(buffer, sizeof buffer, 1);
    g_spy.nestedUsage = win16::testing::ModuleUsage("VRSPY");
    return 0;
}
// Gives connection 7, which is not in the list of SpyList, so the record shows that the login is
// read from the default connection and not from a listed one.
WORD SpyDefault(WORD* connection) {
    g_spy.calls.push_back("Default");
    *connection = 7;
    return 0;
}
// The unterminated form fills the whole field and leaves no NUL, which tests that the reader looks
// for the end within kServerNameSize bytes. Otherwise handle 11 is SRV1 and any other is SRV2.
WORD SpyServerName(WORD connection, LPSTR name) {
    g_spy.calls.push_back("ServerName " + std::to_string(connection));
    if (g_spy.serverUnterminated)
        std::memset(name, 'S', kServerNameSize);
    else
        std::strcpy(name, connection == 11 ? "SRV1" : "SRV2");
    return 0;
}
// Clears the record to the size given by the caller, then sets the two things the login depends
// on: the status bit and the name. The size goes into the record of calls, where the test expects
// 120.
WORD SpyInfo(WORD connection, LPVOID info, WORD size) {
    g_spy.calls.push_back("Info " + std::to_string(connection) + " " + std::to_string(size));
    BYTE* record = (BYTE*)info;
    std::memset(record, 0, size);
    record[kConnectionInfoStatusOffset] = kConnectionStatusLoggedIn;
    if (g_spy.loginUnterminated)
        std::memset(record + kConnectionInfoLoginOffset, 'U', kConnectionInfoLoginSize);
    else
        std::strcpy((char*)record + kConnectionInfoLoginOffset, "BOB");
    return 0;
}
// Writes two handles, which fit because SpyMax has announced two connections. The count comes from
// the script and may be larger than what was written.
WORD SpyList(WORD mode, WORD* handles, WORD capacity, WORD* count) {
    g_spy.calls.push_back("List " + std::to_string(mode) + " " + std::to_string(capacity));
    handles[0] = 11;
    handles[1] = 12;
    *count = g_spy.reportedCount;
    return 0;
}
// The answer becomes the capacity that SpyList is called with, seen as the 2 in "List 0 2".
WORD SpyMax(WORD* count) {
    g_spy.calls.push_back("Max");
    *count = 2;
    return 0;
}

const win16::BuiltinExport kSpyExports[] = {
    {377, "NetClientInit", (FARPROC)SpyInit},
    {9, "NetGetDefaultConnection", (FARPROC)SpyDefault},
    {7, "NetGetServerName", (FARPROC)SpyServerName},
    {6, "NetGetConnectionInfo", (FARPROC)SpyInfo},
    {5, "NetGetConnectionList", (FARPROC)SpyList},
    {1, "NetGetMaxConnections", (FARPROC)SpyMax},
};
// The 6 is the number of entries in kSpyExports and has to follow any change to that table.
const win16::BuiltinModule kSpyModule = {"VRSPY", kSpyExports, 6, nullptr, nullptr, nullptr, 0};
// Registers the module while the program's globals are set up, before a test can start a world
// that names VRSPY. It has to stand below the two tables, since globals of one source file are
// initialized in the order they are written.
const bool kSpyRegistered = [] {
    win16::RegisterBuiltinModule(&kSpyModule);
    return true;
}();

class UserPathSpyTest : public UserPathTest {
protected:
    // Clears g_spy first, so a test sets its flags after this call or they are lost. The network
    // text is empty because the answers come from the Spy functions, and the module text puts
    // VRSPY in the place of vrcalls.dll.
    void StartSpy(std::vector<WorldFile> files = {}) {
        g_spy = Spy{};
        NetworkWorld w = Network("$SERVER\\SYS\\HOME\\$USER", "");
        w.vrcalls = "[module]\nbuiltin=VRSPY\n";
        w.files = files;
        Start(w);
    }
};

TEST_F(UserPathSpyTest, ClientCallsComeInOrderAndANestedResolutionFailsAtOnce) {
    // SRV1 has the directory but no file, so the first pass has to ask for the second server's
    // name as well.
    StartSpy({{"srv2/HOME/BOB/QZW.INI", ""}, {"srv1/HOME/BOB/", ""}});
    EXPECT_EQ(LocalPath(), "\\\\SRV2\\SYS\\HOME\\BOB\\QZW.INI");
    EXPECT_EQ(g_spy.stateAtInit, kUserSettingsFailed);
    EXPECT_EQ(g_spy.nestedResult, 0) << "a call during the resolution must fail at once";
    EXPECT_EQ(g_spy.nestedUsage, 1) << "the nested call loaded the client again";
    // The login is settled first, then the list is fetched with the capacity from Max, then the
    // names are read in list order. The file turns up on SRV2 in the first pass, so no name is
    // asked for twice, and the nested call leaves no second Init.
    const std::vector<std::string> expected = {
        "Init 0", "Default", "Info 7 120", "Max", "List 0 2", "ServerName 11", "ServerName 12",
    };
    EXPECT_EQ(g_spy.calls, expected);
    EXPECT_EQ(win16::testing::ModuleUsage("VRSPY"), 0);
}

TEST_F(UserPathSpyTest, NamesThatDoNotEndWithinTheirFieldsFail) {
    struct Case {
        const char* name;
        bool login;
        bool server;
    };
    // The lengths are those of the whole fields. A name that fills its field has no NUL and is
    // refused, not cut to fit.
    const Case cases[] = {{"login of 48 bytes", true, false}, {"server of 50 bytes", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The directory for BOB on SRV1 would accept the file, so with names that end properly
        // both cases would succeed.
        StartSpy({{"srv1/HOME/BOB/", ""}});
        g_spy.loginUnterminated = c.login;
        g_spy.serverUnterminated = c.server;
        EXPECT_EQ(LocalPath(), "");
        EXPECT_EQ(g_Shared.UserSettingsState, kUserSettingsFailed);
        EXPECT_EQ(win16::testing::ModuleUsage("VRSPY"), 0);
    }
}

// A client that reports more connections than it had room for: only the capacity is read.
TEST_F(UserPathSpyTest, ConnectionCountIsBoundedByTheCapacity) {
    StartSpy({{"srv2/HOME/BOB/QZW.INI", ""}, {"srv1/HOME/BOB/", ""}});
    // Two handles were written, but 500 are reported. The search must stop after the two it had
    // room for, and the file on SRV2, the second of them, is still found.
    g_spy.reportedCount = 500;
    EXPECT_EQ(LocalPath(), "\\\\SRV2\\SYS\\HOME\\BOB\\QZW.INI");
}

// ---------------------------------------------------------------------------------------
TEST(AppendPathSeparator, LooksAtTheLastCharacter) {
    struct Case {
        WORD codepage;
        const char* path;
        const char* expected;
        WORD result;
    };
    // "C:" stays as it is because a backslash would turn the drive's current directory into its
    // root, and an empty string stays empty for a like reason. The bytes 0x95 0x5C show why the
    // last character is sought and not the last byte: the same text ends in a separator under 1252
    // and in a letter under 932.
    const Case cases[] = {
        {1252, "C:\\DIR", "C:\\DIR\\", 1},
        {1252, "C:\\DIR\\", "C:\\DIR\\", 0},
        {1252, "C:\\DIR/", "C:\\DIR/", 0},
        {1252, "C:", "C:", 0},
        {1252, "A", "A\\", 1},
        {1252, "", "", 0},
        // 0x95 is no lead byte in 1252, so 0x5C is a backslash...
        {1252, "C:\\\x95\x5C", "C:\\\x95\x5C", 0},
        // ...but in 932 it is the trail byte of a double-byte character.
        {932, "C:\\\x95\x5C", "C:\\\x95\x5C\\", 1},
        {932, "C:\\\x95\x5C\\", "C:\\\x95\x5C\\", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.codepage) + " " + c.path);
        ASSERT_TRUE(win16::testing::SetCodePage(c.codepage));
        // The function gets no size, so the caller must leave room for one more character; the
        // paths in the table are far shorter than 32 bytes.
        char buffer[32];
        std::strcpy(buffer, c.path);
        EXPECT_EQ(AppendPathSeparator(buffer), c.result);
        EXPECT_STREQ(buffer, c.expected);
    }
    // Puts back the code page for the tests that run after this one.
    win16::testing::SetCodePage(1252);
}

} // namespace
