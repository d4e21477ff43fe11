// How the tool and the project's libraries start: which shared libraries they load, and from
// where. A library search path must never include the working directory, where any file
// named like a needed library would be loaded in its place.
#include "support/tool_run.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using qzwtest::RunShell;

// A directory holding a file that is no library under the name of each library the tool,
// the project's libraries and their dependencies load.
class JunkLibraries : public qzwtest::ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        junk_ = root_ / "junk";
        fs::create_directory(junk_);
        for (const char* name :
             {"libc.so.6", "libm.so.6", "libstdc++.so.6", "libgcc_s.so.1", "libpng16.so.16",
              "libz.so.1", "libffi.so.8", "libX11.so.6", "libwin16.so", "libqzwutil.so"})
            std::ofstream(junk_ / name) << "not a library\n";
    }
    // `command` run with the junk directory as the working directory.
    qzwtest::ToolResult InJunk(const std::string& command) const {
        return RunShell("cd '" + junk_.string() + "' && " + command);
    }

    fs::path junk_;
};

TEST_F(JunkLibraries, TheToolIgnoresLibrariesInTheWorkingDirectory) {
    qzwtest::ToolResult r = InJunk(std::string(QZW_TOOL_PATH) + " format '%1%s' s:started");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "started\n");
}

// The test program links libwin16.so, and the module's consumer libqzwutil.so and
// libwin16.so: their own search paths decide where libpng and the C++ runtime come from.
TEST_F(JunkLibraries, TheProjectsLibrariesIgnoreLibrariesInTheWorkingDirectory) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    ASSERT_FALSE(ec) << ec.message();
    qzwtest::ToolResult r =
        InJunk("'" + self.string() + "' --gtest_filter=JunkLibraries.None --gtest_brief=1");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string world = (root_ / "world").string();
    ASSERT_EQ(Tool("world init '" + world + "'").status, 0);
    r = InJunk(std::string("'") + QZW_MODULE_CONSUMER_PATH + "' '" + world + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "consumer 42\n");
    EXPECT_EQ(r.err, "");
}

// The display library is the live window's alone, and the picture libraries are those of the
// commands that make pictures: a plain command loads none of them.
TEST(ToolStartup, OnlyTheLiveWindowLoadsTheDisplayLibrary) {
    qzwtest::ToolResult r =
        RunShell(std::string("env LD_DEBUG=files ") + QZW_TOOL_PATH + " format '%1%s' s:x");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("file=libc.so.6"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("libX11"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("libpng"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("libz."), std::string::npos) << r.err;
}

// The tool holds the platform and the library itself, and the live window's plugin links
// the display library alone: a process with a window still has one copy of the platform's
// state. The plugin is loaded before the display is opened, so no server is needed here.
// libpng is loaded for a picture and zlib for an animation, each only then.
class ToolLibraries : public qzwtest::ToolTest {};

TEST_F(ToolLibraries, NeitherTheToolNorTheLiveWindowLoadsTheProjectsLibraries) {
    const std::string png = (root_ / "box.png").string();
    const std::string animation = (root_ / "credits.png").string();
    struct Row {
        std::string args;
        const char* env;
        int status;
        bool window, picture, animation;
    } rows[] = {
        {"format '%1%s' s:x", "", 0, false, false, false},
        {"get Halvorine DanceAbout", "", 1, false, false, false},
        {"about 'Demo Suite' --window", "DISPLAY=:4242", 2, true, false, false},
        {"about 'Demo Suite' --png " + png, "", 0, false, true, false},
        {"about 'Demo Suite' --ticks 3 --animation " + animation, "", 0, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        qzwtest::ToolResult r = Tool(row.args, std::string(row.env) + " LD_DEBUG=files");
        EXPECT_EQ(r.status, row.status) << r.err;
        EXPECT_EQ(r.err.find("libwin16"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("libqzwutil"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("qzw_live_window.so") != std::string::npos, row.window) << r.err;
        EXPECT_EQ(r.err.find("libX11") != std::string::npos, row.window) << r.err;
        EXPECT_EQ(r.err.find("file=libpng16") != std::string::npos, row.picture) << r.err;
        // libpng brings zlib with it.
        EXPECT_EQ(r.err.find("file=libz.so") != std::string::npos, row.picture || row.animation)
            << r.err;
    }
    EXPECT_TRUE(fs::is_regular_file(png));
    EXPECT_TRUE(fs::is_regular_file(animation));
}

} // namespace
