// Answers kept while the host does not change: the search for a bare name, OF_EXIST and the
// loader's read of a module file are given again from memory, and every change made on the
// host behind the platform's back is seen at the next call.
#include "support/world_fixture.h"

#include <win16/testing.h>
#include <win16/world.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <sys/time.h>

namespace {

class HostWatchTest : public qzwtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        WriteHostFile("c/WINDOWS/SYSTEM/SOCKS.DLL", "[module]\nbuiltin=WINSOCK\n");
    }
    // OF_EXIST of the bare name: the path found, or "error N".
    static std::string Exists(const char* name, UINT style = OF_EXIST) {
        OFSTRUCT of{};
        if (OpenFile(name, &of, style) == HFILE_ERROR)
            return "error " + std::to_string(of.nErrCode);
        return of.szPathName;
    }
};

TEST_F(HostWatchTest, SearchSeesFilesMadeAndRemovedBehindItsBack) {
    // Each step three times: the first two may work the answer out, the third comes from
    // memory.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Exists("SOCKS.DLL"), "C:\\WINDOWS\\SYSTEM\\SOCKS.DLL");
    WriteHostFile("c/APPS/socks.dll", "[module]\nbuiltin=WINSOCK\n");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Exists("SOCKS.DLL"), "C:\\APPS\\SOCKS.DLL")
            << "the current directory comes first";
    std::filesystem::remove(HostPath("c/APPS/socks.dll"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Exists("SOCKS.DLL"), "C:\\WINDOWS\\SYSTEM\\SOCKS.DLL");
    std::filesystem::rename(HostPath("c/WINDOWS/SYSTEM/SOCKS.DLL"), HostPath("c/SOCKS.OFF"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Exists("SOCKS.DLL"), "error 2");
    std::filesystem::rename(HostPath("c/SOCKS.OFF"), HostPath("c/WINDOWS/SYSTEM/SOCKS.DLL"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Exists("SOCKS.DLL"), "C:\\WINDOWS\\SYSTEM\\SOCKS.DLL");
    // A directory above, renamed: nothing under it is found through the old name.
    std::filesystem::rename(HostPath("c/WINDOWS/SYSTEM"), HostPath("c/WINDOWS/SYSOLD"));
    Exists("SOCKS.DLL"); // may still meet the memoized path once, and find it gone
    EXPECT_EQ(Exists("SOCKS.DLL"), "error 2");
}

// A directory removed and made again, or renamed away and another put in its place, is a new
// directory: what is made in it is seen as well.
TEST_F(HostWatchTest, SearchSeesADirectoryMadeAgain) {
    WriteHostFile("c/APPS/socks.dll", "[module]\nbuiltin=WINSOCK\n");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Exists("SOCKS.DLL"), "C:\\APPS\\SOCKS.DLL");
    const struct {
        const char* name;
        void (*replace)(const std::filesystem::path& dir);
    } rows[] = {
        {"removed and made again",
         [](const std::filesystem::path& dir) {
             std::filesystem::remove_all(dir);
             std::filesystem::create_directory(dir);
         }},
        {"renamed away, another made",
         [](const std::filesystem::path& dir) {
             std::filesystem::rename(dir, dir.string() + ".OLD");
             std::filesystem::create_directory(dir);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(HostPath("c/WINDOWS/SYSTEM.OLD"));
        row.replace(HostPath("c/WINDOWS/SYSTEM"));
        std::filesystem::remove(HostPath("c/APPS/socks.dll"));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Exists("SOCKS.DLL"), "error 2");
        WriteHostFile("c/WINDOWS/SYSTEM/SOCKS.DLL", "[module]\nbuiltin=WINSOCK\n");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Exists("SOCKS.DLL"), "C:\\WINDOWS\\SYSTEM\\SOCKS.DLL");
        std::filesystem::remove(HostPath("c/WINDOWS/SYSTEM/SOCKS.DLL"));
        WriteHostFile("c/APPS/socks.dll", "[module]\nbuiltin=WINSOCK\n");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Exists("SOCKS.DLL"), "C:\\APPS\\SOCKS.DLL");
    }
}

// A process that asks each question a few times watches nothing (and so pays nothing to
// drop the watches at its end); the fourth time an answer is worked out it is kept and its
// directories watched.
TEST_F(HostWatchTest, WatchesOnlyForAnswersAskedAgain) {
    bool was = win16::testing::HostCachesEnabled();
    win16::testing::SetHostCachesEnabled(true);
    WriteHostFile("c/WINDOWS/SYSTEM/WSOCK.DLL", "[module]\nbuiltin=WINSOCK\n");
    WriteHostFile("c/APPS/ONCE.INI", "[S]\nK=1\n");
    EXPECT_EQ(win16::testing::WatchedDirectoryCount(), 0u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Exists("SOCKS.DLL"), "C:\\WINDOWS\\SYSTEM\\SOCKS.DLL");
        HINSTANCE loaded = LoadLibrary("WSOCK.DLL");
        ASSERT_GE(loaded, HINSTANCE_ERROR);
        FreeLibrary(loaded);
        char value[16];
        EXPECT_EQ(GetPrivateProfileString("S", "K", "", value, sizeof value, "C:\\APPS\\ONCE.INI"),
                  1);
    }
    EXPECT_EQ(win16::testing::WatchedDirectoryCount(), 0u);

    EXPECT_EQ(Exists("SOCKS.DLL"), "C:\\WINDOWS\\SYSTEM\\SOCKS.DLL");
    EXPECT_GT(win16::testing::WatchedDirectoryCount(), 0u);
    win16::testing::SetHostCachesEnabled(was);
}

// The counts of workings-out and the watches are the machine's, and go at Shutdown before its
// tasks end: what a task's end asks for then is neither kept nor watched, and the next machine
// starts from none of it (its fourth working-out of an answer is the first one it keeps).
void (*g_at_task_end)() = nullptr;
std::size_t g_watched_at_task_end = 0;

TEST_F(HostWatchTest, NothingAskedAsTheTasksEndReachesTheNextMachine) {
    bool was = win16::testing::HostCachesEnabled();
    win16::testing::SetHostCachesEnabled(true);
    static bool added = false;
    if (!added) {
        win16::world::AtTaskEnd([](HTASK) {
            if (g_at_task_end != nullptr) g_at_task_end();
        });
        added = true;
    }
    g_watched_at_task_end = 99;
    g_at_task_end = [] {
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Exists("SOCKS.DLL"), "C:\\WINDOWS\\SYSTEM\\SOCKS.DLL");
        g_watched_at_task_end = win16::testing::WatchedDirectoryCount();
    };
    win16::world::Shutdown();
    g_at_task_end = nullptr;
    EXPECT_EQ(g_watched_at_task_end, 0u);
    EXPECT_EQ(win16::testing::WatchedDirectoryCount(), 0u);

    ASSERT_TRUE(Boot(qzwtest::kDefaultWorldIni)) << BootError();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Exists("SOCKS.DLL"), "C:\\WINDOWS\\SYSTEM\\SOCKS.DLL");
    EXPECT_EQ(win16::testing::WatchedDirectoryCount(), 0u);
    EXPECT_EQ(Exists("SOCKS.DLL"), "C:\\WINDOWS\\SYSTEM\\SOCKS.DLL");
    EXPECT_GT(win16::testing::WatchedDirectoryCount(), 0u);
    win16::testing::SetHostCachesEnabled(was);
}

// Switched off, nothing is kept or watched, and every answer is the host's.
TEST_F(HostWatchTest, CachesSwitchedOffWatchNothing) {
    bool was = win16::testing::HostCachesEnabled();
    win16::testing::SetHostCachesEnabled(false);
    EXPECT_EQ(win16::testing::WatchedDirectoryCount(), 0u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Exists("SOCKS.DLL"), "C:\\WINDOWS\\SYSTEM\\SOCKS.DLL");
    WriteHostFile("c/APPS/socks.dll", "[module]\nbuiltin=WINSOCK\n");
    EXPECT_EQ(Exists("SOCKS.DLL"), "C:\\APPS\\SOCKS.DLL");
    EXPECT_EQ(win16::testing::WatchedDirectoryCount(), 0u);
    win16::testing::SetHostCachesEnabled(was);
}

// A profile file read again is given from memory while its directory is watched; a directory
// renamed away and back is no longer watched, and what is written there after is still seen.
TEST_F(HostWatchTest, ProfileInADirectoryRenamedAwayAndBackIsReadAgain) {
    auto read = [] {
        char value[16];
        int n = GetPrivateProfileString("S", "K", "", value, sizeof value, "C:\\APPS\\P.INI");
        return std::string(value, std::size_t(n));
    };
    for (const char* value : {"0", "1"}) {
        WriteHostFile("c/APPS/P.INI", std::string("[S]\nK=") + value + "\n");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(read(), value);
    }
    if (win16::testing::HostCachesEnabled()) {
        EXPECT_GT(win16::testing::WatchedDirectoryCount(), 0u);
    }
    std::filesystem::rename(HostPath("c/APPS"), HostPath("c/APPS.OLD"));
    std::filesystem::rename(HostPath("c/APPS.OLD"), HostPath("c/APPS"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(read(), "1");
    WriteHostFile("c/APPS/P.INI", "[S]\nK=2\n");
    EXPECT_EQ(read(), "2");
}

// On a network file system (NFS, SMB) another host's change shows in no watch: nothing is
// watched there, and every answer is checked against the host at each call. Here another
// machine rewrites (by a rename, as the platform does) a profile file that this process has
// read again and again, and puts a module file where a search looks first: the next calls
// see both, and a write keeps the other machine's key.
TEST_F(HostWatchTest, OnANetworkFileSystemAnotherHostsChangesAreSeenAndKept) {
    struct Network {
        Network() {
            win16::testing::SetFileSystemsRemote(true);
            win16::testing::SetWatchesSilent(true); // what a watch there sees of another host
        }
        ~Network() {
            win16::testing::SetWatchesSilent(false);
            win16::testing::SetFileSystemsRemote(false);
        }
    } network;
    const char* ini = "C:\\APPS\\NET.INI";
    auto read = [ini](const char* key) {
        char value[16];
        int n = GetPrivateProfileString("S", key, "", value, sizeof value, ini);
        return std::string(value, std::size_t(n));
    };
    ASSERT_TRUE(WritePrivateProfileString("S", "Mine", "1", ini));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(read("Mine"), "1");
        EXPECT_EQ(Exists("SOCKS.DLL"), "C:\\WINDOWS\\SYSTEM\\SOCKS.DLL");
    }
    EXPECT_EQ(win16::testing::WatchedDirectoryCount(), 0u);

    WriteHostFile("c/APPS/NET.NEW", "[S]\r\nMine=1\r\nTheirs=2\r\n");
    std::filesystem::rename(HostPath("c/APPS/NET.NEW"), HostPath("c/APPS/NET.INI"));
    WriteHostFile("c/APPS/socks.dll", "[module]\nbuiltin=WINSOCK\n");
    EXPECT_EQ(read("Theirs"), "2");
    EXPECT_EQ(Exists("SOCKS.DLL"), "C:\\APPS\\SOCKS.DLL");
    ASSERT_TRUE(WritePrivateProfileString("S", "Mine", "3", ini));
    EXPECT_EQ(ReadHostFile("c/APPS/NET.INI"), "[S]\r\nMine=3\r\nTheirs=2\r\n");
}

// What the platform itself keeps is checked at every call: sharing, and the date stamp.
TEST_F(HostWatchTest, ExistChecksSharingAndTakesANewDate) {
    OFSTRUCT first{};
    ASSERT_NE(OpenFile("SOCKS.DLL", &first, OF_EXIST), HFILE_ERROR);
    OFSTRUCT again{};
    ASSERT_NE(OpenFile("SOCKS.DLL", &again, OF_EXIST), HFILE_ERROR);
    EXPECT_EQ(std::memcmp(first.reserved, again.reserved, 4), 0);

    OFSTRUCT held{};
    HFILE exclusive = OpenFile("SOCKS.DLL", &held, OF_READ | OF_SHARE_EXCLUSIVE);
    ASSERT_NE(exclusive, HFILE_ERROR);
    EXPECT_EQ(Exists("SOCKS.DLL"), "error 32");
    EXPECT_EQ(Exists("SOCKS.DLL"), "error 32");
    _lclose(exclusive);
    EXPECT_EQ(Exists("SOCKS.DLL"), "C:\\WINDOWS\\SYSTEM\\SOCKS.DLL");

    // A date set on the host (1999-06-15) shows in the next answer.
    timeval times[2] = {{929448000, 0}, {929448000, 0}};
    ASSERT_EQ(utimes(HostPath("c/WINDOWS/SYSTEM/SOCKS.DLL").c_str(), times), 0);
    OFSTRUCT dated{};
    ASSERT_NE(OpenFile("SOCKS.DLL", &dated, OF_EXIST), HFILE_ERROR);
    WORD date = WORD(dated.reserved[0] | (dated.reserved[1] << 8));
    EXPECT_EQ(date >> 9, 1999 - 1980);
    EXPECT_EQ((date >> 5) & 0x0F, 6);
}

// The loader reads a module file from memory only while it is unchanged: what the host
// writes into it counts at the next LoadLibrary.
TEST_F(HostWatchTest, ModuleFileRewrittenOnTheHostIsReadAgain) {
    for (int i = 0; i < 3; ++i) {
        HINSTANCE loaded = LoadLibrary("SOCKS.DLL");
        ASSERT_GE(loaded, HINSTANCE_ERROR);
        FreeLibrary(loaded);
    }
    WriteHostFile("c/WINDOWS/SYSTEM/SOCKS.DLL", "[module]\nbuiltin=WINSOCK\nrefuse=20\n");
    EXPECT_EQ(LoadLibrary("SOCKS.DLL"), 20);
    EXPECT_EQ(LoadLibrary("SOCKS.DLL"), 20);
    WriteHostFile("c/WINDOWS/SYSTEM/SOCKS.DLL", "[module]\nbuiltin=WINSOCK\nlacks=52\n");
    HINSTANCE loaded = LoadLibrary("SOCKS.DLL");
    ASSERT_GE(loaded, HINSTANCE_ERROR);
    EXPECT_EQ(GetProcAddress(loaded, MAKEINTRESOURCE(52)), nullptr);
    FreeLibrary(loaded);
    EXPECT_EQ(win16::testing::ModuleUsage("WINSOCK"), 0);
    std::filesystem::remove(HostPath("c/WINDOWS/SYSTEM/SOCKS.DLL"));
    EXPECT_EQ(LoadLibrary("SOCKS.DLL"), 2);
}

// Loads and frees SOCKS.DLL: the path of the module file loaded and whether it lacks
// gethostbyname, or "error N".
std::string LoadOnce() {
    HINSTANCE loaded = LoadLibrary("SOCKS.DLL");
    if (loaded < HINSTANCE_ERROR) return "error " + std::to_string(loaded);
    char path[128] = {};
    GetModuleFileName(loaded, path, sizeof path);
    std::string seen = path;
    if (GetProcAddress(loaded, MAKEINTRESOURCE(52)) == nullptr) seen += " lacks 52";
    FreeLibrary(loaded);
    return seen;
}

// A module file loaded again and again is read from memory, its search and its OF_EXIST with
// it; every change made behind the platform's back, and every check the platform makes
// itself, still counts at the next LoadLibrary.
TEST_F(HostWatchTest, ModuleFileLoadedAgainAndAgainSeesEveryChange) {
    const std::string system = "C:\\WINDOWS\\SYSTEM\\SOCKS.DLL";
    HFILE held = HFILE_ERROR;
    struct Step {
        const char* what;
        std::function<void()> change;
        std::string seen;
    };
    const Step steps[] = {
        {"as written", [] {}, system},
        {"rewritten",
         [this] {
             WriteHostFile("c/WINDOWS/SYSTEM/SOCKS.DLL", "[module]\nbuiltin=WINSOCK\nlacks=52\n");
         },
         system + " lacks 52"},
        {"another one earlier in the search order",
         [this] { WriteHostFile("c/APPS/socks.dll", "[module]\nbuiltin=WINSOCK\n"); },
         "C:\\APPS\\SOCKS.DLL"},
        {"held by a handle that shares nothing",
         [&held] {
             OFSTRUCT of{};
             held = OpenFile("C:\\APPS\\SOCKS.DLL", &of, OF_READ | OF_SHARE_EXCLUSIVE);
             ASSERT_NE(held, HFILE_ERROR);
         },
         "error 5"},
        {"let go", [&held] { _lclose(held); }, "C:\\APPS\\SOCKS.DLL"},
        {"removed", [this] { std::filesystem::remove(HostPath("c/APPS/socks.dll")); },
         system + " lacks 52"},
        {"refused",
         [this] {
             WriteHostFile("c/WINDOWS/SYSTEM/SOCKS.DLL", "[module]\nbuiltin=WINSOCK\nrefuse=20\n");
         },
         "error 20"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(LoadOnce(), step.seen) << "load " << i;
    }
}

} // namespace
