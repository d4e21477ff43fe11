// qzw demo: the tour on the default world, what each step says, and that a run leaves no
// setting behind.
#include "support/tool_run.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using qzwtest::ToolResult;

using QzwDemo = qzwtest::ToolTest;

TEST_F(QzwDemo, TourTellsTheSameStoryOnEveryRun) {
    std::string png = (root_ / "about.png").string();
    ToolResult first = Tool("demo --png " + png);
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
        // the About box of the marked text, its 0xFF splitting the copyright in two
        "it showed \"Demo Suite\", \"v5.02\", \"The Sample Works\", \"All rights reserved.\"",
        "Escape closed it (ABOUTQZW returned 0)",
    };
    for (const char* text : said)
        EXPECT_NE(first.out.find(text), std::string::npos) << text << "\n" << first.out;

    // The write was taken out again: the next run tells the same story.
    ToolResult get = Tool("get Terminal Emulation");
    EXPECT_EQ(get.out, "VT100\n");
    EXPECT_TRUE(fs::is_regular_file(png));
    ToolResult second = Tool("demo --png " + png);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, first.out);
}

TEST_F(QzwDemo, AStepThatCannotRunEndsTheTourWithOneMessage) {
    ASSERT_EQ(Tool("world path").status, 0);
    ASSERT_EQ(Tool("get Terminal Emulation").status, 0); // makes the default world
    fs::remove(World() / "c/LANG/QZWDEU.DLL");
    ToolResult r = Tool("demo --png " + (root_ / "about.png").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "qzw demo: QZWDEU.DLL is not found on the LANG_CFG list or does not load\n");
    EXPECT_NE(r.out.find("3. A translated message"), std::string::npos);
    EXPECT_EQ(r.out.find("4. A host lookup"), std::string::npos);
}

TEST_F(QzwDemo, AFailingStepSaysSoAfterWhatTheTourPrinted) {
    struct Row {
        const char* remove;      // a file of the world taken away, or nullptr
        const char* module_file; // QZWUTIL's module file written anew, or nullptr
        const char* last_step;   // printed before the message
        const char* message;
    } rows[] = {
        {"c/LANG/QZWDEU.DLL", nullptr, "3. A translated message", "qzw demo: QZWDEU.DLL"},
        {nullptr, "[module]\r\nbuiltin=QZWUTIL\r\nlacks=45\r\n", "5. The About box",
         "qzw: QZWUTIL.DLL does not export ABOUTQZW"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        std::error_code ignored;
        fs::remove_all(World(), ignored);
        ASSERT_EQ(Tool("get Terminal Emulation").status, 0); // makes the default world
        if (row.remove != nullptr) fs::remove(World() / row.remove);
        if (row.module_file != nullptr)
            std::ofstream(World() / "c/WINDOWS/SYSTEM/QZWUTIL.DLL", std::ios::binary)
                << row.module_file;
        // stdout and stderr in one pipe: the message must follow the steps that ran.
        ToolResult r = qzwtest::RunShell("{ { env -u QZW_WORLD XDG_DATA_HOME=" + root_.string() +
                                         " " + QZW_TOOL_PATH + " demo --png " +
                                         (root_ / "about.png").string() + "; } 2>&1; }");
        EXPECT_EQ(r.status, 1);
        std::size_t step = r.out.find(row.last_step);
        std::size_t message = r.out.find(row.message);
        ASSERT_NE(step, std::string::npos) << r.out;
        ASSERT_NE(message, std::string::npos) << r.out;
        EXPECT_LT(step, message) << r.out;
    }
}

TEST_F(QzwDemo, SettingsFilesThatAreNotThereAreSaidSo) {
    // A directory in place of the global file: the tour says there is none, and never
    // prints a path it was not given.
    ASSERT_EQ(Tool("get Terminal Emulation").status, 0); // makes the default world
    fs::remove(World() / "c/WINDOWS/QZW_GLBL.INI");
    fs::create_directories(World() / "c/WINDOWS/QZW_GLBL.INI");
    std::string png = (root_ / "about.png").string();
    ToolResult r = Tool("demo --png " + png);
    EXPECT_EQ(r.status, 1); // the PROFILE list came from the global file
    EXPECT_NE(r.out.find("   No global settings file QZW_GLBL.INI is found; the per-user file is "
                         "C:\\APPS\\QZW.INI.\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("The global settings file is"), std::string::npos) << r.out;

    // A directory in place of the per-user file ends the tour at once, saying so.
    fs::remove(World() / "c/APPS/QZW.INI");
    fs::create_directories(World() / "c/APPS/QZW.INI");
    r = Tool("demo --png " + png);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "qzw demo: the per-user settings file is neither found nor made: "
                     "C:\\APPS\\QZW.INI (" +
                         (World() / "c/APPS/QZW.INI").string() + ") is a directory\n");
    EXPECT_EQ(r.out.find("The global settings file"), std::string::npos) << r.out;
}

TEST_F(QzwDemo, APictureThatCannotBeSavedIsToldBeforeTheTour) {
    ASSERT_EQ(Tool("get Terminal Emulation").status, 0);
    fs::create_directories(root_ / "adir");
    const std::string rows[] = {
        (root_ / "nonexistent/x.png").string(),
        (root_ / "adir").string(),
    };
    for (const std::string& png : rows) {
        SCOPED_TRACE(png);
        ToolResult r = Tool("demo --png " + png);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, ""); // no step ran
        EXPECT_EQ(r.err.rfind("qzw demo: " + png + ": ", 0), 0u) << r.err;
    }
    ToolResult get = Tool("get Terminal Emulation"); // and no setting was touched
    EXPECT_EQ(get.out, "VT100\n");
}

} // namespace
