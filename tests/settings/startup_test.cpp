// Start-up and the global settings file: the template kept at load, freed at _WEP, and the
// three exports that read the global file from the caller's context.
#include "settings/network_world.h"

#include "settings/settings.h"

#include <qzwutil.h>
#include <win16/world.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

using qzwtest::NetworkWorld;

// One file serves several tests: Name is a text of 12 characters, Count and Neg give a positive
// and a negative number, and QZW_INI is a template that start-up keeps.
const char kGlobal[] = "[Paths]\nQZW_INI=C:\\USERS\n[Opts]\nName=Global value\nCount=42\n"
                       "Neg=-7\n";

class StartupTest : public qzwtest::NetworkWorldTest {
protected:
    // The other fields of NetworkWorld stay at their defaults, so tests that start this way differ
    // in their global file alone. The library is already loaded on return, which is why callers
    // can look at g_Shared at once.
    void StartWithGlobal(const std::string& global) {
        NetworkWorld w;
        w.globalFile = global;
        Start(w);
    }
};

// Restarts the world for each value and compares the number of live blocks with the number before
// the start. One character is too short to be a template and must leave pointer and handle zero;
// two characters are enough.
TEST_F(StartupTest, TemplatesOfTwoOrMoreCharactersAreKeptInOneSharedBlock) {
    struct Case {
        std::string value; // of QZW_INI
        bool kept;
    };
    // Longer than a finished path may be, yet start-up keeps it whole: the length limit belongs to
    // the resolution of the path, not to the load. Its block is 202 bytes.
    const std::string long200(200, 'T');
    const Case cases[] = {
        {"", false}, {"X", false}, {"XY", true}, {"$SERVER anything at all", true}, {long200, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Counted before the start, so that the difference afterwards includes what loading the
        // library allocates.
        std::size_t before = win16::testing::LiveBlockCount();
        StartWithGlobal("[Paths]\nQZW_INI=" + c.value + "\n");
        EXPECT_EQ(g_Shared.GlobalSettingsPresent, 1);
        EXPECT_NE(g_Shared.ModuleInstance, 0);
        if (!c.kept) {
            EXPECT_EQ(g_Shared.LocationTemplate, nullptr);
            EXPECT_EQ(g_Shared.LocationTemplateHandle, 0);
            EXPECT_EQ(win16::testing::LiveBlockCount(), before);
            continue;
        }
        ASSERT_NE(g_Shared.LocationTemplate, nullptr);
        EXPECT_STREQ(g_Shared.LocationTemplate, c.value.c_str());
        // One shareable block of the length and 2, locked once, for every caller's context.
        ASSERT_EQ(win16::testing::LiveBlockCount(), before + 1);
        // The block is picked out by its handle, since other live blocks may already have been
        // counted in before. For "XY" the size must be 4.
        for (const win16::testing::BlockInfo& block : win16::testing::LiveBlocks()) {
            if (block.handle != g_Shared.LocationTemplateHandle) continue;
            EXPECT_EQ(block.size, c.value.size() + 2);
            EXPECT_EQ(block.locks, 1u);
            EXPECT_EQ(block.flags & GMEM_DDESHARE, GMEM_DDESHARE);
        }
        win16::world::Shutdown(); // unloads the library: _WEP frees the block
        EXPECT_EQ(win16::testing::LiveBlockCount(), before);
    }
}

// The exports differ when there is no file: the path export returns 0 and leaves the buffer as it
// was, while the string export copies the default and returns its length, 4 for "dflt".
TEST_F(StartupTest, WithoutAGlobalFileReadsGiveTheDefaultAndThePathNothing) {
    Start({});
    EXPECT_EQ(g_Shared.GlobalSettingsPresent, 0);
    EXPECT_EQ(g_Shared.LocationTemplate, nullptr);
    char buffer[64] = "sentinel";
    EXPECT_EQ(GETGLOBALPATHQZW(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "sentinel");
    EXPECT_EQ(GETGLOBALINISTRINGQZW("Opts", "Name", "dflt", buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "dflt");
    EXPECT_EQ(GETGLOBALINIINTQZW("Opts", "Count", -12), -12);
}

// The path has 23 characters, so a size of 23 must give 0 and a size of 24 must give 23. The
// result counts the characters without the NUL.
TEST_F(StartupTest, GlobalPathNeedsRoomForItsNul) {
    StartWithGlobal(kGlobal);
    const std::string path = "C:\\WINDOWS\\QZW_GLBL.INI";
    char buffer[64];
    EXPECT_EQ(GETGLOBALPATHQZW(buffer, sizeof buffer), (SHORT)path.size());
    EXPECT_EQ(buffer, path);
    // Put back after the successful call, so that a write by the refused call would show.
    std::strcpy(buffer, "sentinel");
    EXPECT_EQ(GETGLOBALPATHQZW(buffer, (SHORT)path.size()), 0) << "no room for the NUL";
    EXPECT_STREQ(buffer, "sentinel");
    EXPECT_EQ(GETGLOBALPATHQZW(buffer, (SHORT)path.size() + 1), (SHORT)path.size());
    EXPECT_EQ(buffer, path);
}

TEST_F(StartupTest, GlobalStringReadsGiveTheValueOrTheDefaultCutToTheSize) {
    StartWithGlobal(kGlobal);
    struct Case {
        const char* key;
        const char* defaultValue;
        SHORT size;
        const char* expected;
    };
    // The result is the length of what was copied, not of the full value: size 7 gives "Global"
    // and 6, size 5 gives "a lo" and 4, and size 1 leaves room for the NUL alone. A null default
    // counts as an empty one.
    const Case cases[] = {
        {"Name", "dflt", 64, "Global value"},
        {"Name", "dflt", 7, "Global"}, // the platform cuts to size - 1
        {"Missing", "dflt", 64, "dflt"},
        {"Missing", "a long default", 5, "a lo"},
        {"Missing", "", 64, ""},
        {"Missing", nullptr, 64, ""},
        {"Missing", "dflt", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " size " + std::to_string(c.size));
        // Larger than the biggest size in the table, 64, so that buffer[c.size] is still inside
        // the array and can show a write past the end.
        char buffer[72];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(GETGLOBALINISTRINGQZW("Opts", c.key, c.defaultValue, buffer, c.size),
                  (SHORT)std::strlen(c.expected));
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(buffer[c.size], '#') << "written past size";
    }
    // With size 0 there is no room even for a NUL, so the buffer must keep its text.
    char untouched[4] = "abc";
    EXPECT_EQ(GETGLOBALINISTRINGQZW("Opts", "Name", "dflt", untouched, 0), 0);
    EXPECT_STREQ(untouched, "abc");
}

TEST_F(StartupTest, LongDefaultWithoutGlobalFileIsCutAndTerminated) {
    Start({});
    char buffer[8];
    // The fill makes a missing NUL visible: size 6 takes five characters and the NUL, and without
    // it the comparison would run on into the '#' bytes.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(GETGLOBALINISTRINGQZW("Opts", "Name", "0123456789", buffer, 6), 5);
    EXPECT_STREQ(buffer, "01234");
}

TEST_F(StartupTest, GlobalIntegerReadsGiveTheNumberOrTheDefault) {
    StartWithGlobal(kGlobal);
    struct Case {
        const char* key;
        SHORT defaultValue;
        SHORT expected;
    };
    // Name exists but holds no number, so it reads as 0 and not as the default 3. The default
    // stands in for a missing key, not for a value that is no number.
    const Case cases[] = {{"Count", 5, 42}, {"Neg", 5, -7}, {"Missing", -5, -5}, {"Name", 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(GETGLOBALINIINTQZW("Opts", c.key, c.defaultValue), c.expected);
    }
}

// The file was found at start-up by the first task; a task that cannot find it reads the
// defaults, as if the keys were missing.
TEST_F(StartupTest, EachCallSearchesFromTheCallersContext) {
    NetworkWorld w;
    // Task A's directory holds the global file and task B's is empty, so the current task alone
    // decides what a search finds.
    w.files = {{"c/A/QZW_GLBL.INI", kGlobal}, {"c/B/", ""}};
    HTASK a = 0;
    {
        // The library is loaded by task A, whose current directory holds the global file.
        w.vrcalls = qzwtest::kVrcallsModule;
        // The second argument leaves the library unloaded, so that LoadQzwutil below runs with A
        // as the current task and start-up searches from C:\A.
        Start(w, false);
        a = win16::world::CreateTask("C:\\A\\A.EXE", "C:\\A");
        win16::world::SetCurrentTask(a);
        ASSERT_TRUE(LoadQzwutil());
    }
    EXPECT_EQ(g_Shared.GlobalSettingsPresent, 1);
    EXPECT_STREQ(g_Shared.LocationTemplate, "C:\\USERS");
    char buffer[64];
    EXPECT_EQ(GETGLOBALINIINTQZW("Opts", "Count", 1), 42);

    HTASK b = win16::world::CreateTask("C:\\B\\B.EXE", "C:\\B");
    win16::world::SetCurrentTask(b);
    // Start-up found the file, but the exports search again from C:\B and find nothing: the path
    // gives 0, the string its default and the integer 1 instead of 42.
    EXPECT_EQ(GETGLOBALPATHQZW(buffer, sizeof buffer), 0);
    EXPECT_EQ(GETGLOBALINISTRINGQZW("Opts", "Name", "dflt", buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "dflt");
    EXPECT_EQ(GETGLOBALINIINTQZW("Opts", "Count", 1), 1);
    // The template is shared all the same.
    EXPECT_EQ(GETLOCALPATHQZW(buffer, sizeof buffer), 16);
    EXPECT_STREQ(buffer, "C:\\USERS\\QZW.INI");
}

// The third argument decides whether a missing file is made: with 0 the result is 0 and the buffer
// is untouched, with 1 an empty file appears in the current directory, C:\APPS.
TEST_F(StartupTest, FindFileOnSearchPathCreatesOnlyWhenAsked) {
    Start({});
    char buffer[64] = "sentinel";
    EXPECT_EQ(FindFileOnSearchPath(buffer, sizeof buffer, 0, "NEW.INI"), 0);
    EXPECT_STREQ(buffer, "sentinel");
    EXPECT_FALSE(HostExists("c/APPS/NEW.INI"));
    EXPECT_EQ(FindFileOnSearchPath(buffer, sizeof buffer, 1, "NEW.INI"), 15);
    EXPECT_STREQ(buffer, "C:\\APPS\\NEW.INI");
    EXPECT_TRUE(HostExists("c/APPS/NEW.INI"));
    EXPECT_EQ(ReadHostFile("c/APPS/NEW.INI"), "");
    // Found in the Windows directory by the search order.
    WriteHostFile("c/WINDOWS/FOUND.INI", "x");
    // Creation is allowed here too, but the search comes first and its hit in the Windows
    // directory is used.
    EXPECT_EQ(FindFileOnSearchPath(buffer, sizeof buffer, 1, "FOUND.INI"), 20);
    EXPECT_STREQ(buffer, "C:\\WINDOWS\\FOUND.INI");
    EXPECT_EQ(ReadHostFile("c/WINDOWS/FOUND.INI"), "x") << "an existing file is not emptied";
}

// Start-up's own allocation and lock, run through the load entry directly: a failure leaves
// no template and nothing allocated, and loading still succeeds.
TEST_F(StartupTest, TemplateBlockFailuresLeaveNoTemplate) {
    StartWithGlobal(kGlobal);
    _WEP(WEP_FREE_DLL); // drop the template of the real load; the test runs its own
    ASSERT_EQ(g_Shared.LocationTemplate, nullptr);
    // Each pass is a full load and unload, so a forced failure is judged by itself. A pass in
    // which no fault fired must end with the template in place.
    qzwtest::SweepFaults([&](const char* kind, unsigned n) {
        SCOPED_TRACE(std::string(kind) + " " + std::to_string(n));
        EXPECT_EQ(LibMain(77, 77, 0, nullptr), 1);
        EXPECT_EQ(g_Shared.ModuleInstance, 77);
        if (win16::testing::FaultFired()) {
            EXPECT_EQ(g_Shared.LocationTemplate, nullptr);
            EXPECT_EQ(g_Shared.LocationTemplateHandle, 0);
        } else {
            EXPECT_STREQ(g_Shared.LocationTemplate, "C:\\USERS");
        }
        // After a forced failure there is no block to free, and _WEP must still return 1. It also
        // clears the pointer, so the next pass starts without a template.
        EXPECT_EQ(_WEP(WEP_FREE_DLL), 1);
        EXPECT_EQ(g_Shared.LocationTemplate, nullptr);
    });
}

// Without a global file no template was kept, so unloading has to succeed with a null pointer and
// leave the block count as it was.
TEST_F(StartupTest, ExitWithoutTemplateFreesNothing) {
    Start({});
    std::size_t before = win16::testing::LiveBlockCount();
    EXPECT_EQ(_WEP(WEP_FREE_DLL), 1);
    EXPECT_EQ(win16::testing::LiveBlockCount(), before);
}

} // namespace
