// qzw demo: the tour on the default world, what each step says, and that a run leaves no
// setting behind.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

class QzwDemo : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "qzw_demo.XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    // The tool with its default world under the temporary directory.
    ToolRun Tool(const std::string& args) const {
        std::string err = (root_ / "stderr").string();
        std::string cmd = "env -u QZW_WORLD XDG_DATA_HOME=" + root_.string() + " " + QZW_TOOL_PATH +
                          " " + args + " 2>" + err;
        ToolRun r{};
        FILE* p = popen(cmd.c_str(), "r");
        if (p == nullptr) return {-1, "", "popen failed"};
        std::array<char, 4096> buf;
        std::size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
            r.out.append(buf.data(), n);
        int st = pclose(p);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        if (FILE* e = fopen(err.c_str(), "r")) {
            while ((n = fread(buf.data(), 1, buf.size(), e)) > 0)
                r.err.append(buf.data(), n);
            fclose(e);
        }
        return r;
    }
    fs::path World() const { return root_ / "qzw/world"; }

    fs::path root_;
};

TEST_F(QzwDemo, TourOnTheDefaultWorld) {
    ToolRun first = Tool("demo");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_TRUE(fs::is_regular_file(World() / "world.ini")); // made on first use
    const char* said[] = {
        // settings: the global file answers, a per-user write wins, a default for neither
        "[Terminal] Emulation reads VT100, from the global file",
        "it now reads VT220, while the global file still says VT100",
        "[Terminal] Rows is in neither file, so the default 24 is given",
        // the PROFILE list finds the file in its second directory, and the open reads it
        "DEMO.PRF was looked for in each directory in turn and found in F:\\PROFILES",
        "the first setting is \"host SERVER\"",
        // one argument list, the English and the German order
        "gives: Copied 12 files to F:\\PROFILES.",
        ": Nach F:\\PROFILES wurden 12 Dateien kopiert.",
        "SERVER is at 192.168.1.2",
    };
    for (const char* text : said)
        EXPECT_NE(first.out.find(text), std::string::npos) << text << "\n" << first.out;

    // The write was taken out again: the next run tells the same story.
    ToolRun get = Tool("get Terminal Emulation");
    EXPECT_EQ(get.out, "VT100\n");
    ToolRun second = Tool("demo");
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, first.out);
}

TEST_F(QzwDemo, AStepThatCannotRunEndsTheTourWithOneMessage) {
    ASSERT_EQ(Tool("world path").status, 0);
    ASSERT_EQ(Tool("get Terminal Emulation").status, 0); // makes the default world
    fs::remove(World() / "c/LANG/QZWDEU.DLL");
    ToolRun r = Tool("demo");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "qzw demo: QZWDEU.DLL is not found on the LANG_CFG list or does not load\n");
    EXPECT_NE(r.out.find("3. A translated message"), std::string::npos);
    EXPECT_EQ(r.out.find("4. A host lookup"), std::string::npos);
}

} // namespace
