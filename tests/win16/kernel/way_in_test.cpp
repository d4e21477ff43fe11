// way_in_test.cpp - a host program's way in (Win16BootWorld, Win16EndWorld, HostWorld), and
// the note of a platform call made with no booted machine.
#include "support/world_fixture.h"

#include <qzwutil.h>
#include <win16/host.h>
#include <win16/world.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qzwtest::WorldFile;

// The default world with the global settings file and the module files a program of the
// library finds in the system directory.
const std::vector<WorldFile> kLibraryWorldFiles = {
    {"c/APPS/", ""},
    {"c/WINDOWS/QZW_GLBL.INI", "[Demo]\nAnswer=42\n"},
    {"c/WINDOWS/SYSTEM/QZWUTIL.DLL", "[module]\nbuiltin=QZWUTIL\n"},
    {"c/WINDOWS/SYSTEM/VRCALLS.DLL", "[module]\nbuiltin=VRCALLS\n"},
};

class WayInTest : public qzwtest::WorldTest {
protected:
    bool BootDefault() const override { return false; }
    void SetUp() override {
        qzwtest::WorldTest::SetUp();
        for (const WorldFile& f : kLibraryWorldFiles)
            WriteHostFile(f.path, f.content);
        WriteHostFile("world.ini", qzwtest::kDefaultWorldIni);
    }
};

TEST_F(WayInTest, BootsTheWorldAndRunsTheLibrarysLoadEntryThenEndsBoth) {
    char error[256] = "untouched";
    HINSTANCE library = Win16BootWorld(WorldDir().c_str(), "QZWUTIL.DLL", error, sizeof error);
    ASSERT_GE(library, HINSTANCE_ERROR) << error;
    EXPECT_STREQ(error, "");
    EXPECT_TRUE(win16::world::Booted());
    EXPECT_EQ(GetModuleHandle("QZWUTIL"), library);
    // The load entry found the global file: the library reads it.
    EXPECT_EQ(GETGLOBALINIINTQZW("Demo", "Answer", -1), 42);

    Win16EndWorld(library);
    EXPECT_FALSE(win16::world::Booted());
    EXPECT_EQ(GetModuleHandle("QZWUTIL"), 0);
    EXPECT_EQ(GETGLOBALINIINTQZW("Demo", "Answer", -1), -1);
}

TEST_F(WayInTest, HostWorldHoldsTheWorldForItsScope) {
    {
        win16::HostWorld world(WorldDir().c_str());
        ASSERT_TRUE(world) << world.Error();
        EXPECT_EQ(GetModuleHandle("QZWUTIL"), world.Module());
        EXPECT_EQ(GETGLOBALINIINTQZW("Demo", "Answer", -1), 42);
    }
    EXPECT_FALSE(win16::world::Booted());
    EXPECT_EQ(GetModuleHandle("QZWUTIL"), 0);
}

// Each failure gives 0, one line naming the cause, and no world booted (not even the one
// booted before the call).
TEST_F(WayInTest, FailuresSayWhyAndLeaveNoWorld) {
    struct Case {
        const char* name;
        std::string dir;
        const char* module;
        std::string message;
    };
    const std::string missing = WorldDir() + "/nowhere";
    const Case cases[] = {
        {"no directory", "", "QZWUTIL.DLL", "no world directory given"},
        {"no module", WorldDir(), "", "no module given"},
        {"no world.ini", missing, "QZWUTIL.DLL", missing + "/world.ini"},
        {"no module file", WorldDir(), "NOSUCH.DLL",
         "NOSUCH.DLL does not load in the world " + WorldDir() + " (error 2: file not found)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Boot(qzwtest::kDefaultWorldIni)) << BootError();
        char error[256] = "untouched";
        EXPECT_EQ(Win16BootWorld(c.dir.c_str(), c.module, error, sizeof error), 0);
        EXPECT_NE(std::string(error).find(c.message), std::string::npos) << error;
        EXPECT_EQ(std::string(error).find('\n'), std::string::npos) << error;
        EXPECT_FALSE(win16::world::Booted());
    }
    // A null or small buffer is no fault: the line is cut to fit.
    EXPECT_EQ(Win16BootWorld(missing.c_str(), "QZWUTIL.DLL", nullptr, 0), 0);
    char small[8];
    EXPECT_EQ(Win16BootWorld(missing.c_str(), "QZWUTIL.DLL", small, sizeof small), 0);
    EXPECT_EQ(std::string(small), (missing + "/world.ini").substr(0, 7));

    win16::HostWorld world(missing.c_str());
    EXPECT_FALSE(world);
    EXPECT_NE(std::string(world.Error()).find("world.ini"), std::string::npos);
}

// With no machine, the first platform call that needs one says so on stderr, once; after the
// next world has gone, once again.
TEST_F(WayInTest, ACallWithNoMachineSaysSoOnce) {
    const std::string note = "no machine is booted";
    auto count = [&](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = text.find(note); at != std::string::npos;
             at = text.find(note, at + 1))
            ++n;
        return n;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Booting forgets an earlier note, whatever ran before in this process.
        ASSERT_TRUE(Boot(qzwtest::kDefaultWorldIni)) << BootError();
        win16::world::Shutdown();

        ::testing::internal::CaptureStderr();
        char value[16];
        EXPECT_EQ(GetPrivateProfileString("Demo", "Answer", "none", value, sizeof value,
                                          "C:\\WINDOWS\\QZW_GLBL.INI"),
                  4);
        EXPECT_EQ(GetPrivateProfileInt("Demo", "Answer", 7, "QZW_GLBL.INI"), 7u);
        OFSTRUCT of;
        EXPECT_EQ(OpenFile("QZW_GLBL.INI", &of, OF_EXIST), HFILE_ERROR);
        EXPECT_LT(LoadLibrary("QZWUTIL.DLL"), HINSTANCE_ERROR);
        std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(count(said), 1u) << said;
        EXPECT_NE(said.find("win16: GetPrivateProfileString: no machine is booted"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("Win16BootWorld"), std::string::npos) << said;
    }

    // With a world booted, the same calls say nothing.
    ASSERT_TRUE(Boot(qzwtest::kDefaultWorldIni)) << BootError();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(GetPrivateProfileInt("Demo", "Answer", 7, "C:\\WINDOWS\\QZW_GLBL.INI"), 42u);
    EXPECT_EQ(GetDriveType(2), DRIVE_FIXED);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

} // namespace
