// The qzw tool as a user runs it: output, exit status and the one-line usage errors.
#include "support/localhost.h"
#include "support/tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using ToolRun = qzwtest::ToolResult;

ToolRun RunTool(const std::string& args, const std::string& env = "") {
    return qzwtest::RunQzw(args, env);
}

int Lines(const std::string& s) {
    int n = 0;
    for (char c : s)
        n += c == '\n';
    return n;
}

TEST(QzwTool, FormatsReorderedArguments) {
    struct Row {
        const char* args;
        const char* out;
    } rows[] = {
        {"format '%2%s has %1%d files' i:5 s:DISK", "DISK has 5 files\n"},
        {"format '%3%s: %1%d of %2%ld' i:7 l:70000 s:Copying", "Copying: 7 of 70000\n"},
        {"format '%1%c%2%u' c:x i:-1", "x65535\n"},
        {"format '%d items' i:5", "5 items:ERR1\n"},
        {"format 'no conversions'", "no conversions\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        ToolRun r = RunTool(row.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, "");
    }
}

// The routine is called through its export, with C arguments, and still gets the words a
// 16-bit caller would have pushed: an argument read as another type than given takes the
// words that type takes, and words read beyond the arguments are 0.
TEST(QzwTool, FormatHandsTheRoutineTheWordsACallerPushes) {
    struct Row {
        const char* args;
        const char* out;
    } rows[] = {
        {"format '%1%s' i:5", "(null)\n"},              // far pointer 0000:0005
        {"format '%1%ld %2%d' i:5 i:6", "393221 0\n"},  // 0x00060005, then a word past them
        {"format '%1%d %2%d' l:70000 i:3", "4464 1\n"}, // the two words of 0x00011170
        {"format '%1%f' i:0 i:0 i:0 i:16368", "1.000000\n"},
        {"format '%1%lx %2%lx' f:1.5 i:1", "0 3ff80000\n"}, // the words of 1.5
        {"format '%d %s' i:5 i:6", "5 (null):ERR1\n"},      // a bad format: in the given order
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        ToolRun r = RunTool(row.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, "");
    }
}

std::string Repeated(const std::string& part, int times) {
    std::string all;
    for (int i = 0; i < times; ++i)
        all += part;
    return all;
}

// The formatter's buffers are hard limits: what they would cut is refused with a message
// naming the limit and status 1, and nothing is printed; what just fits prints whole.
TEST(QzwTool, FormatRefusesWhatTheFormatterWouldCut) {
    std::string reversed; // 26 doubles, last first: 104 words to reorder
    for (int p = 26; p >= 1; --p)
        reversed += "%" + std::to_string(p) + "%f";
    struct Row {
        std::string args;
        const char* message; // empty: printed whole
        std::size_t printed; // bytes on stdout, the newline included
    } rows[] = {
        {"format '" + std::string(600, 'a') + "'", "at most 599 bytes", 0},
        {"format '%d" + std::string(593, 'a') + "'", "594 if the format has an error", 0},
        {"format '" + Repeated("%1%d", 101) + "' i:1", "100 conversions", 0},
        {"format '" + reversed + "'" + Repeated(" f:1", 26), "99 argument words", 0},
        {"format '%1%s' s:" + std::string(2000, 'z'), "longer than 1023 bytes", 0},
        {"format '%1%sx' s:" + std::string(1023, 'z'), "longer than 1023 bytes", 0},
        {"format '%1%1023dx' i:1", "longer than 1023 bytes", 0},
        {"format '" + std::string(599, 'a') + "'", "", 600},
        {"format '%d" + std::string(592, 'a') + "'", "", 599}, // "0", then ":ERR1"
        {"format '%1%s' s:" + std::string(1023, 'z'), "", 1024},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.substr(0, 40));
        ToolRun r = RunTool(row.args);
        if (*row.message == '\0') {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out.size(), row.printed);
            EXPECT_EQ(r.err, "");
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind("qzw format: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    }
}

TEST(QzwTool, BadUsageGivesOneMessageAndStatus2) {
    const char* rows[] = {
        "format '%1%d' i:70000",                  // out of 16-bit range
        "format '%1%d' x:1",                      // unknown type
        "format '%1%d' 5",                        // no type
        "format '%1%c' c:ab",                     // not one character
        "format",                                 // no format
        "frobnicate",                             // no such command
        "",                                       // no command
        "call --list LSTRNCPYQZW @buf:8 hello 8", // a call --list would drop
    };
    for (const char* args : rows) {
        SCOPED_TRACE(args);
        ToolRun r = RunTool(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_GE(Lines(r.err), 1);
        EXPECT_LE(Lines(r.err), 2); // the message, and where to find usage
        EXPECT_EQ(r.err.rfind("qzw", 0), 0u) << r.err;
    }
    // A character of more bytes than one (UTF-8 é) is told by its size, not as no character.
    EXPECT_EQ(RunTool("format '%1%c' c:\xC3\xA9").err,
              "qzw format: argument 'c:\xC3\xA9': expected one character of one byte (2 bytes "
              "given)\n");
    EXPECT_EQ(RunTool("call --list LSTRNCPYQZW").err,
              "qzw call: --list takes no export: LSTRNCPYQZW given\n");
}

TEST(QzwTool, HelpAndVersionPrintAndSucceed) {
    ToolRun v = RunTool("--version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("qzw ", 0), 0u) << v.out;
    ToolRun h = RunTool("--help");
    EXPECT_EQ(h.status, 0);
    EXPECT_NE(h.out.find("format"), std::string::npos);
    ToolRun fh = RunTool("format --help");
    EXPECT_EQ(fh.status, 0);
    EXPECT_NE(fh.out.find("i:"), std::string::npos);
}

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Every file and directory under `dir` with its content: what a failed command must leave
// as it was.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        files[fs::relative(entry.path(), dir).string()] =
            entry.is_regular_file() ? ReadFile(entry.path()) : "<dir>";
    return files;
}

// One command on the sample world and what it must give; tables of steps run in order,
// so a write is seen by the reads after it.
struct Step {
    const char* args;
    int status;
    const char* out;
};

// A fresh temporary directory with a sample world in world/; HOME and XDG_DATA_HOME point
// into it and QZW_WORLD is unset, so no test sees the user's own default world.
class QzwToolWorld : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = qzwtest::MakeTempDirectory("qzw_tool_world");
        ASSERT_FALSE(root_.empty());
        world_ = root_ / "world";
        ToolRun init = RunTool("world init " + world_.string(), Env());
        ASSERT_EQ(init.status, 0) << init.err;
        ASSERT_EQ(init.out, "world written to " + world_.string() + "\n");
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string Env(const std::string& more = "") const {
        return "-u QZW_WORLD -u XDG_DATA_HOME HOME=" + (root_ / "home").string() +
               (more.empty() ? "" : " " + more);
    }
    // The tool on the sample world.
    ToolRun Run(const std::string& args) const {
        return RunTool("--world " + world_.string() + " " + args, Env());
    }

    void RunSteps(const Step* steps, std::size_t count) const {
        for (std::size_t i = 0; i < count; ++i) {
            const Step& step = steps[i];
            SCOPED_TRACE(step.args);
            ToolRun r = Run(step.args);
            EXPECT_EQ(r.status, step.status) << r.err;
            EXPECT_EQ(r.out, step.out);
            if (step.status == 0) {
                EXPECT_EQ(r.err, "");
            }
            if (step.status == 1) {
                EXPECT_EQ(Lines(r.err), 1) << r.err;
            }
        }
    }

    fs::path root_;
    fs::path world_;
};

TEST_F(QzwToolWorld, WritesTheSampleWorld) {
    for (const char* file :
         {"world.ini", "c/WINDOWS/QZW_GLBL.INI", "c/WINDOWS/SYSTEM/QZWUTIL.DLL",
          "c/WINDOWS/SYSTEM/VRCALLS.DLL", "c/WINDOWS/SYSTEM/WINSOCK.DLL", "c/LANG/QZWDEU.DLL",
          "c/PROFILES/LOCAL.PRF", "f/PROFILES/DEMO.PRF", "share/SCRIPTS/LOGIN.SCR"})
        EXPECT_TRUE(fs::is_regular_file(world_ / file)) << file;
    // The German resource library is the one the build compiled, byte for byte.
    EXPECT_EQ(ReadFile(world_ / "c/LANG/QZWDEU.DLL"),
              ReadFile(fs::path(QZW_LANG_DIR) / "QZWDEU.DLL"));
    EXPECT_TRUE(fs::is_directory(world_ / "c/APPS"));
    // Nothing is left beside the world from writing it aside.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

TEST_F(QzwToolWorld, InitRefusesWhatItWouldOverwrite) {
    fs::create_directories(root_ / "full");
    WriteFile(root_ / "full/keep.txt", "mine");
    WriteFile(root_ / "plain", "a file");
    fs::create_directories(root_ / "empty");
    auto before = Snapshot(root_);
    const char* refused[] = {"world", "full", "plain", "missing/parent/world"};
    for (const char* dir : refused) {
        SCOPED_TRACE(dir);
        ToolRun r = RunTool("world init " + (root_ / dir).string(), Env());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find((root_ / dir).parent_path().string()), std::string::npos) << r.err;
    }
    EXPECT_EQ(Snapshot(root_), before);
    // A symbolic link, to an empty directory or to nothing, is refused as a link: the world
    // is never written through it.
    fs::create_directory_symlink(root_ / "empty", root_ / "to-empty");
    fs::create_symlink(root_ / "nowhere", root_ / "dangling");
    for (const char* link : {"to-empty", "dangling"}) {
        SCOPED_TRACE(link);
        fs::path at = root_ / link;
        ToolRun r = RunTool("world init " + at.string(), Env());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "qzw world init: " + at.string() + ": a symbolic link (to " +
                             fs::read_symlink(at).string() + "): give the directory itself\n");
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(at)));
    }
    EXPECT_TRUE(fs::is_empty(root_ / "empty"));
    EXPECT_FALSE(fs::exists(root_ / "nowhere"));
    // An empty directory is taken.
    EXPECT_EQ(RunTool("world init " + (root_ / "empty").string(), Env()).status, 0);
    EXPECT_TRUE(fs::is_regular_file(root_ / "empty/world.ini"));
}

// The PID of a process that has ended.
pid_t EndedProcess() {
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

TEST_F(QzwToolWorld, InitIntoAnEmptyDirectoryKeepsThatDirectory) {
    // The directory may be a mount point or have an owner and permissions of its own: the
    // world is written into it, never put in its place.
    fs::path empty = root_ / "empty";
    fs::create_directories(empty);
    fs::permissions(empty, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    struct stat before;
    ASSERT_EQ(stat(empty.c_str(), &before), 0);
    ToolRun r = RunTool("world init " + empty.string(), Env());
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat after;
    ASSERT_EQ(stat(empty.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(empty))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"c", "f", "share", "world.ini"}));
    EXPECT_EQ(RunTool("--world " + empty.string() + " get Terminal Emulation", Env()).out,
              "VT100\n");
    // Nothing was written beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2);
}

TEST_F(QzwToolWorld, InitThatCannotWriteSaysWhyAndLeavesNothing) {
    // A host that refuses the files (a file-size limit here, as a full disk would): exit
    // status 1, not a usage error, with the directory, the file and the cause.
    fs::create_directories(root_ / "empty");
    for (const char* dir : {"new", "empty"}) {
        SCOPED_TRACE(dir);
        fs::path target = root_ / dir;
        ToolRun r = qzwtest::RunShell("ulimit -f 1; trap '' XFSZ; env " + Env() + " " +
                                      QZW_TOOL_PATH + " world init " + target.string());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "qzw world init: " + target.string() +
                             ": cannot write world.ini (File too large)\n");
    }
    EXPECT_FALSE(fs::exists(root_ / "new"));
    EXPECT_TRUE(fs::is_empty(root_ / "empty"));
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2);
}

TEST_F(QzwToolWorld, InitRemovesWhatAKilledInitLeft) {
    // A world init killed half-way leaves its staging directory, in the directory it was
    // filling or beside the one it was making; the next init of that directory takes it away.
    std::string dead = std::to_string(EndedProcess());
    fs::path inside = root_ / "inside";
    fs::create_directories(inside / (".qzw-init." + dead) / "c");
    fs::create_directories(root_ / (".beside.qzw-init." + dead) / "c");
    for (const char* dir : {"inside", "beside"}) {
        SCOPED_TRACE(dir);
        ToolRun r = RunTool("world init " + (root_ / dir).string(), Env());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_regular_file(root_ / dir / "world.ini"));
    }
    EXPECT_FALSE(fs::exists(inside / (".qzw-init." + dead)));
    EXPECT_FALSE(fs::exists(root_ / (".beside.qzw-init." + dead)));
    // Killed beside a directory that another init has made since: the next init of it
    // refuses the directory and still takes the leftover away.
    fs::create_directories(root_ / (".beside.qzw-init." + dead) / "c");
    ToolRun again = RunTool("world init " + (root_ / "beside").string(), Env());
    EXPECT_EQ(again.status, 2);
    EXPECT_NE(again.err.find("not empty"), std::string::npos) << again.err;
    EXPECT_FALSE(fs::exists(root_ / (".beside.qzw-init." + dead)));
    // A live process's staging directory is its own: the directory is not empty.
    fs::path busy = root_ / "busy";
    fs::create_directories(busy / (".qzw-init." + std::to_string(getpid())));
    ToolRun r = RunTool("world init " + busy.string(), Env());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("not empty"), std::string::npos) << r.err;
}

// A world init into an empty directory killed while it moved the world up leaves part of
// the world there and the rest, world.ini among it, in its staging directory. The next init
// finishes that world, if what is there is still just what init writes; anything else (a
// file changed since, one more file, no unfinished staging directory) is refused as before
// and left as it is.
TEST_F(QzwToolWorld, InitFinishesAWorldAKilledInitHadPartlyMovedUp) {
    std::string dead = std::to_string(EndedProcess());
    const auto killed = [&](const std::string& dir) {
        fs::path target = root_ / dir;
        fs::path staging = target / (".qzw-init." + dead);
        fs::create_directories(staging);
        for (const char* name : {"c", "f"})
            fs::copy(world_ / name, target / name, fs::copy_options::recursive);
        for (const char* name : {"share", "world.ini"})
            fs::copy(world_ / name, staging / name, fs::copy_options::recursive);
        return target;
    };
    auto sample = Snapshot(world_);
    sample.erase("world.lock"); // made by its first boot

    fs::path finished = killed("finished");
    ToolRun r = RunTool("world init " + finished.string(), Env());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Snapshot(finished), sample);

    struct Row {
        const char* dir;
        void (*change)(const fs::path& target, const std::string& dead);
    } rows[] = {
        {"changed", [](const fs::path& t,
                       const std::string&) { WriteFile(t / "c/PROFILES/LOCAL.PRF", "[mine]\n"); }},
        {"more", [](const fs::path& t, const std::string&) { WriteFile(t / "c/NOTES.TXT", "x"); }},
        {"user", [](const fs::path& t, const std::string&) { WriteFile(t / "notes.txt", "x"); }},
        {"moved",
         [](const fs::path& t, const std::string& d) { // world.ini was moved up too
             fs::rename(t / (".qzw-init." + d) / "world.ini", t / "world.ini");
         }},
        {"no-staging",
         [](const fs::path& t, const std::string& d) { fs::remove_all(t / (".qzw-init." + d)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dir);
        fs::path target = killed(row.dir);
        row.change(target, dead);
        fs::remove_all(target / (".qzw-init." + dead) / "share"); // only what matters stays
        auto before = Snapshot(target);
        before.erase(".qzw-init." + dead);
        before.erase(".qzw-init." + dead + "/world.ini");
        ToolRun refused = RunTool("world init " + target.string(), Env());
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find("not empty"), std::string::npos) << refused.err;
        EXPECT_EQ(Snapshot(target), before);
    }
}

TEST_F(QzwToolWorld, SettingsReadsFallBackToTheGlobalFileAndWritesGoToThePerUserFile) {
    const Step steps[] = {
        {"where global", 0, "C:\\WINDOWS\\QZW_GLBL.INI\n"},
        {"global-get Terminal Emulation", 0, "VT100\n"},
        {"global-get Terminal Rows", 1, ""},
        {"global-get Terminal Rows --default 24", 0, "24\n"},
        // No per-user file yet: reads fall back to the global file, then the default.
        {"get Terminal Emulation", 0, "VT100\n"},
        {"get Terminal Rows", 1, ""},
        {"get Terminal Rows --default 'two words'", 0, "two words\n"},
        {"get-int Terminal Columns", 0, "80\n"},
        {"get-int Terminal Rows", 1, ""},
        {"get-int Terminal Rows --default -5", 0, "-5\n"},
        {"window get Terminal", 1, ""},
        // Writes go to the per-user file, made in the task's directory.
        {"set Terminal Emulation VT220", 0, ""},
        {"where user", 0, "C:\\APPS\\QZW.INI\n"},
        {"get Terminal Emulation", 0, "VT220\n"},
        {"global-get Terminal Emulation", 0, "VT100\n"},
        {"set Terminal Answerback ''", 0, ""},
        {"get Terminal Answerback --default x", 0, "\n"}, // present and empty
        {"set-int Terminal Columns -32768", 0, ""},
        {"get-int Terminal Columns", 0, "-32768\n"},
        {"set-int Terminal Columns 132", 0, ""},
        {"get Terminal Columns", 0, "132\n"},
        {"window set Terminal 10 20 650 500", 0, ""},
        {"window get Terminal", 0, "10 20 650 500\n"},
        {"window set Main -4 -4 100 -1", 0, ""},
        {"window get Main", 0, "-4 -4 100 -1\n"},
        {"set-int Half Top 7", 0, ""},
        {"window get Half", 0, "0 7 0 0\n"},
    };
    RunSteps(steps, std::size(steps));
    std::string ini = ReadFile(world_ / "c/APPS/QZW.INI");
    EXPECT_NE(ini.find("Emulation=VT220"), std::string::npos) << ini;
    EXPECT_NE(ReadFile(world_ / "c/WINDOWS/QZW_GLBL.INI").find("Emulation=VT100"),
              std::string::npos);
}

// --show-origin names the file whose read decided the value, through the library's own
// reads: the per-user file, the global file, or the default.
TEST_F(QzwToolWorld, ShowOriginNamesTheFileThatDecided) {
    const std::string user =
        "file:C:\\APPS\\QZW.INI (" + (world_ / "c/APPS/QZW.INI").string() + ")\t";
    const std::string global =
        "file:C:\\WINDOWS\\QZW_GLBL.INI (" + (world_ / "c/WINDOWS/QZW_GLBL.INI").string() + ")\t";
    ASSERT_EQ(Run("set Terminal Emulation VT220").status, 0);
    ASSERT_EQ(Run("set Terminal Columns ''").status, 0);
    ASSERT_EQ(Run("set Terminal Mark NOVALUE").status, 0);
    ASSERT_EQ(Run("set-int Terminal Lines -1").status, 0);
    WriteFile(world_ / "c/WINDOWS/QZW_GLBL.INI",
              ReadFile(world_ / "c/WINDOWS/QZW_GLBL.INI") + "Mark=yes\r\nLines=25\r\n");
    ASSERT_EQ(Run("paths add PROFILE C:\\MINE").status, 1); // no per-user list of its own
    WriteFile(world_ / "c/APPS/QZW.INI",
              ReadFile(world_ / "c/APPS/QZW.INI") + "[Paths]\r\nSCRIPTS=C:\\MINE\r\n");
    struct Row {
        const char* args;
        std::string out;
    } rows[] = {
        // in the per-user file; empty there (the per-user file still answers); only in the
        // global file; in neither
        {"get --show-origin Terminal Emulation", user + "VT220\n"},
        {"get --show-origin Terminal Columns", user + "\n"},
        {"get --show-origin --default 9 Terminal Columns", user + "\n"},
        {"get-int --show-origin Terminal Emulation", user + "0\n"},
        {"get --show-origin Paths LANG_CFG", global + "C:\\LANG\n"},
        {"get --show-origin --default 'C:\\LANG' Paths LANG_CFG", global + "C:\\LANG\n"},
        // the library's missing-markers in the per-user file: the global file answers
        {"get --show-origin Terminal Mark", global + "yes\n"},
        {"get-int --show-origin Terminal Lines", global + "25\n"},
        {"get --show-origin --default 24 Terminal Rows", "default\t24\n"},
        {"get-int --show-origin --default 24 Terminal Rows", "default\t24\n"},
        {"paths show --show-origin PROFILE", global + "C:\\PROFILES\n" + global + "F:\\PROFILES\n"},
        {"paths show --show-origin SCRIPTS", user + "C:\\MINE\n"},
        {"paths show --show-origin --raw PROFILE", global + "C:\\PROFILES;F:\\PROFILES\n"},
        {"locate --show-origin PROFILE DEMO.PRF", global + "F:\\PROFILES\n"},
        {"list --show-origin Terminal", user + "Emulation=VT220\n" + user + "Columns=\n" + global +
                                            "Mark=yes\n" + user + "Lines=-1\n"},
        {"list Paths", "SCRIPTS=C:\\MINE\nPROFILE=C:\\PROFILES;F:\\PROFILES\nLANG_CFG=C:\\LANG\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        ToolRun r = Run(row.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, row.out);
    }
    EXPECT_EQ(Run("list Nowhere").status, 1);

    // No global file at start-up: only the per-user file, then the default.
    fs::remove(world_ / "c/WINDOWS/QZW_GLBL.INI");
    struct Row without[] = {
        {"get --show-origin Terminal Emulation", user + "VT220\n"},
        {"get --show-origin --default x Paths LANG_CFG", "default\tx\n"},
        {"get-int --show-origin --default 3 Terminal Rows", "default\t3\n"},
        {"get-int --show-origin --default 3 Terminal Lines", "default\t3\n"}, // -1: missing
        {"get --show-origin --default d Terminal Mark", "default\td\n"},      // the marker
        {"list --show-origin Terminal", // Mark reads as missing: it is left out
         user + "Emulation=VT220\n" + user + "Columns=\n" + user + "Lines=-1\n"},
    };
    for (const Row& row : without) {
        SCOPED_TRACE(row.args);
        ToolRun r = Run(row.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, row.out);
    }
}

// --json: one object per value, texts as UTF-8 from the world's code page, with the bytes
// beside a text that does not convert exactly.
TEST_F(QzwToolWorld, JsonOutputNamesTheFileThatDecidedAndKeepsOddBytes) {
    const std::string user =
        "\"origin\":\"file\",\"file\":\"C:\\\\APPS\\\\QZW.INI\",\"host_path\":\"" +
        (world_ / "c/APPS/QZW.INI").string() + "\"}\n";
    const std::string global = "\"origin\":\"file\",\"file\":\"C:\\\\WINDOWS\\\\QZW_GLBL.INI\","
                               "\"host_path\":\"" +
                               (world_ / "c/WINDOWS/QZW_GLBL.INI").string() + "\"}\n";
    ASSERT_EQ(Run("set Terminal Name \"$(printf 'caf\\351')\"").status, 0);
    ASSERT_EQ(Run("set Terminal Odd \"$(printf 'a\\201b')\"").status, 0);
    struct Row {
        const char* args;
        std::string out;
    } rows[] = {
        {"get --json Terminal Emulation",
         "{\"section\":\"Terminal\",\"key\":\"Emulation\",\"value\":\"VT100\"," + global},
        {"get --json Terminal Name",
         "{\"section\":\"Terminal\",\"key\":\"Name\",\"value\":\"caf\xC3\xA9\"," + user},
        {"get --json Terminal Odd",
         "{\"section\":\"Terminal\",\"key\":\"Odd\",\"value\":\"a\xEF\xBF\xBD"
         "b\",\"value_bytes\":\"618162\"," +
             user},
        {"get --json --default 24 Terminal Rows",
         "{\"section\":\"Terminal\",\"key\":\"Rows\",\"value\":\"24\",\"origin\":\"default\"}\n"},
        {"get-int --json Terminal Columns",
         "{\"section\":\"Terminal\",\"key\":\"Columns\",\"value\":80," + global},
        {"paths show --json SCRIPTS",
         "{\"section\":\"Paths\",\"key\":\"SCRIPTS\",\"value\":\"C:\\\\SCRIPTS;"
         "\\\\\\\\SERVER\\\\VOL\\\\SCRIPTS\","
         "\"entries\":[\"C:\\\\SCRIPTS\",\"\\\\\\\\SERVER\\\\VOL\\\\SCRIPTS\"]," +
             global},
        {"list --json Terminal",
         "{\"section\":\"Terminal\",\"key\":\"Name\",\"value\":\"caf\xC3\xA9\"," + user +
             "{\"section\":\"Terminal\",\"key\":\"Odd\",\"value\":\"a\xEF\xBF\xBD"
             "b\",\"value_bytes\":\"618162\"," +
             user + "{\"section\":\"Terminal\",\"key\":\"Emulation\",\"value\":\"VT100\"," +
             global + "{\"section\":\"Terminal\",\"key\":\"Columns\",\"value\":\"80\"," + global},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        ToolRun r = Run(row.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, row.out);
    }
    EXPECT_EQ(Run("get --json --show-origin Terminal Name").status, 2);

    // Under code page 932 a double-byte character converts; a lone lead byte does not.
    std::string ini = ReadFile(world_ / "world.ini");
    ini.replace(ini.find("codepage=1252"), 13, "codepage=932");
    WriteFile(world_ / "world.ini", ini);
    ASSERT_EQ(Run("set Terminal Kana \"$(printf '\\203e\\203X')\"").status, 0);
    ASSERT_EQ(Run("set Terminal Lead \"$(printf 'x\\203')\"").status, 0);
    EXPECT_EQ(Run("get --json Terminal Kana").out,
              "{\"section\":\"Terminal\",\"key\":\"Kana\",\"value\":\"\xE3\x83\x86\xE3\x82\xB9\"," +
                  user);
    EXPECT_EQ(Run("get --json Terminal Lead").out,
              "{\"section\":\"Terminal\",\"key\":\"Lead\",\"value\":\"x\xEF\xBF\xBD\","
              "\"value_bytes\":\"7883\"," +
                  user);
}

TEST_F(QzwToolWorld, PathCommandsSearchTheListsInOrderAndExtendOnlyThePerUserList) {
    const Step steps[] = {
        {"paths show PROFILE", 0, "C:\\PROFILES\nF:\\PROFILES\n"},
        {"paths show PROFILE --raw", 0, "C:\\PROFILES;F:\\PROFILES\n"},
        {"paths show NOLIST", 1, ""},
        {"locate PROFILE DEMO.PRF", 0, "F:\\PROFILES\n"},
        {"locate PROFILE local.prf", 0, "C:\\PROFILES\n"},
        {"locate PROFILE NONE.PRF", 1, ""},
        {"locate SCRIPTS LOGIN.SCR", 0, "\\\\SERVER\\VOL\\SCRIPTS\n"},
        {"open-profile LOCAL.PRF", 0,
         "; Session profile: one setting a line, its name first.\nhost localhost\nport 23\n"
         "terminal VT100\n"},
        {"open-profile NONE.PRF", 1, ""},
        {"open-script LOGIN.SCR", 0, "; Login script.\nwait login:\nsend DEMO\\r\n"},
        {"open-script LOCAL.PRF", 1, ""},
        {"writable PROFILE", 0, "C:\\PROFILES\n"},
        {"writable --remote PROFILE", 0, "F:\\PROFILES\n"},
        {"writable --remote SCRIPTS", 1, ""}, // a share is not a remote drive
        {"writable NOLIST", 1, ""},
        // The global file's list is not extended; the per-user file's own list is.
        {"paths add PROFILE 'C:\\NEW'", 1, ""},
        {"set Paths PROFILE 'C:\\PROFILES;F:\\PROFILES'", 0, ""},
        {"paths add PROFILE 'C:\\NEW'", 0, ""},
        {"paths add PROFILE 'c:\\new'", 1, ""},
        {"paths show PROFILE --raw", 0, "C:\\PROFILES;F:\\PROFILES;C:\\NEW\n"},
        {"paths remove PROFILE 'c:\\profiles'", 0, ""},
        {"paths remove PROFILE 'C:\\PROFILES'", 1, ""},
        {"paths show PROFILE --raw", 0, ";F:\\PROFILES;C:\\NEW\n"},
        {"locate PROFILE LOCAL.PRF", 1, ""},
    };
    RunSteps(steps, std::size(steps));
    // The probes of writable leave nothing behind.
    EXPECT_FALSE(fs::exists(world_ / "c/PROFILES/TARSK001.999"));
    EXPECT_FALSE(fs::exists(world_ / "f/PROFILES/TARSK001.999"));
}

// A refused addition says why: the entry is listed, there is no list of the per-user
// file's own, the world marks the drive read-only, or the host refuses the file (here a
// file-size limit that the new file passes, as a full disk would refuse it).
// A list that neither settings file has is said to be missing, not searched in vain.
TEST_F(QzwToolWorld, ListCommandsTellAMissingListFromAMissingFile) {
    struct Row {
        const char* args;
        const char* err;
    } rows[] = {
        {"locate NOLIST DEMO.PRF", "qzw locate: no NOLIST list in either settings file\n"},
        {"locate PROFILE NOPE.PRF",
         "qzw locate: NOPE.PRF is in no directory of the PROFILE list\n"},
        {"writable NOLIST", "qzw writable: no NOLIST list in either settings file\n"},
        {"writable --remote NOLIST",
         "qzw writable --remote: no NOLIST list in either settings file\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        ToolRun r = Run(row.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, row.err);
    }
    // The writable-directory search splits its list at blanks as well: a directory whose name
    // holds one is never tried whole, and the refusal says so.
    fs::create_directories(world_ / "c/MY DIR");
    ASSERT_EQ(Run("set Paths PROFILE 'C:\\MY DIR'").status, 0);
    EXPECT_EQ(Run("locate PROFILE NONE.PRF").err,
              "qzw locate: NONE.PRF is in no directory of the PROFILE list\n");
    ToolRun r = Run("writable PROFILE");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "qzw writable: no directory of the PROFILE list takes a new file (this "
                     "search splits the list at blanks too, so C:\\MY DIR is tried as the "
                     "words of its name)\n");
}

TEST_F(QzwToolWorld, PathsAddNamesTheCause) {
    ASSERT_EQ(Run("set Paths PROFILE 'C:\\PROFILES'").status, 0);
    // Beyond the limit below once rewritten; the message itself stays within it.
    ASSERT_EQ(Run("set Pad Text " + std::string(600, 'x')).status, 0);
    const std::string user = "C:\\APPS\\QZW.INI (" + (world_ / "c/APPS/QZW.INI").string() + ")";
    fs::path ini = world_ / "world.ini";
    const std::string sample = ReadFile(ini);
    std::string read_only = sample;
    read_only.replace(read_only.find("C=c,fixed"), 9, "C=c,fixed,readonly");
    struct Row {
        const char* shell; // before the tool
        const std::string* world_ini;
        const char* args;
        std::string message;
    } rows[] = {
        {"", &sample, "paths add PROFILE 'c:\\profiles'",
         "qzw paths add: nothing added: c:\\profiles is on the PROFILE list already"},
        {"", &sample, "paths add SCRIPTS 'C:\\NEW'",
         "qzw paths add: nothing added: the per-user file C:\\APPS\\QZW.INI has no SCRIPTS list of "
         "its own"},
        {"", &read_only, "paths add PROFILE 'C:\\NEW'",
         "qzw paths add: nothing added: cannot write " + user + ": the world marks it read-only"},
        {"ulimit -f 1; trap '' XFSZ; ", &sample, "paths add PROFILE 'C:\\NEW'",
         "qzw paths add: nothing added: cannot write " + user + ": File too large"},
        {"ulimit -f 1; trap '' XFSZ; ", &sample, "set Terminal Emulation VT52",
         "qzw set: [Terminal] Emulation: cannot write " + user + ": File too large"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        WriteFile(ini, *row.world_ini);
        auto before = Snapshot(world_ / "c");
        ToolRun r =
            qzwtest::RunShell(std::string(row.shell) + "env " + Env() + " " + QZW_TOOL_PATH +
                              " --world " + world_.string() + " " + row.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, row.message + "\n");
        EXPECT_EQ(Snapshot(world_ / "c"), before);
    }
}

TEST_F(QzwToolWorld, FindKeyGivesTheValueAfterTheKeysAndNeverLeavesTheWorld) {
    const Step steps[] = {
        {"find-key 'F:\\PROFILES\\DEMO.PRF' host", 0, "SERVER\n"},
        {"find-key 'F:\\PROFILES\\DEMO.PRF' COLOR background", 0, "blue\n"},
        {"find-key 'F:\\PROFILES\\DEMO.PRF' color", 0, "foreground white\n"},
        {"find-key 'C:\\WINDOWS\\QZW_GLBL.INI' Columns --delims =", 0, "80\n"},
        {"find-key 'F:\\PROFILES\\DEMO.PRF' color border", 1, ""},
        {"find-key 'F:\\PROFILES\\DEMO.PRF' missing", 1, ""},
        {"find-key 'C:\\NONE.TXT' host", 1, ""},
        // Paths never lead out of the world.
        {"find-key '..\\..\\..\\..\\..\\..\\etc\\passwd' root --delims :", 1, ""},
        {"find-key /etc/passwd root --delims :", 1, ""},
    };
    RunSteps(steps, std::size(steps));
}

TEST_F(QzwToolWorld, PathsShowRefusesAListTooLongForTheListRoutines) {
    // 2046 characters is the longest list the library's list routines take; paths show
    // gives such a list whole, and says so of a longer one instead of cutting it.
    for (std::size_t length : {2046u, 2047u, 3000u}) {
        SCOPED_TRACE(length);
        std::string list = "C:\\PROFILES;C:\\" + std::string(length - 15, 'A');
        ASSERT_EQ(Run("set Paths PROFILE '" + list + "'").status, 0);
        ToolRun r = Run("paths show --raw PROFILE");
        if (length == 2046) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, list + "\n");
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "qzw paths show: the PROFILE list of C:\\APPS\\QZW.INI is longer "
                             "than 2046 characters, the most that the library's list routines "
                             "take (to them it is no list); 'qzw get Paths PROFILE' shows it\n");
            EXPECT_EQ(Run("get Paths PROFILE").out, list + "\n");
        }
    }
}

TEST_F(QzwToolWorld, FindKeySaysWhyALineIsNotFound) {
    // A last line without a line feed is not read, and the message says so; a directory is
    // not taken for a missing file.
    WriteFile(world_ / "c/PROFILES/OPEN.PRF", "host A\r\nport 23");
    WriteFile(world_ / "c/PROFILES/DONE.PRF", "host A\r\nport 23\r\n");
    // The search reads lines of up to 255 bytes: a value from a longer line is refused, as it
    // may be cut or come from a piece of the line read as a line of its own.
    WriteFile(world_ / "c/PROFILES/WHOLE.PRF", "host A\r\nkey " + std::string(251, 'v') +
                                                   "\r\nport 23\nz " + std::string(400, 'z') +
                                                   "\n");
    WriteFile(world_ / "c/PROFILES/CUT.PRF",
              "host A\nkey " + std::string(252, 'v') + "\nport 23\n");
    WriteFile(world_ / "c/PROFILES/PIECE.PRF", "z " + std::string(254, 'z') + "key inner\n");
    const std::string too_long = " is longer than 255 bytes, the longest line the library "
                                 "reads whole, so the value found may be cut or come from "
                                 "inside it\n";
    struct Row {
        const char* args;
        int status;
        std::string err;
    } rows[] = {
        {"find-key 'C:\\PROFILES\\OPEN.PRF' host", 0, ""},
        {"find-key 'C:\\PROFILES\\OPEN.PRF' port", 1,
         "qzw find-key: C:\\PROFILES\\OPEN.PRF: no line starts with port (its last line, which "
         "has no line feed, is not read)\n"},
        {"find-key 'C:\\PROFILES\\DONE.PRF' port", 0, ""},
        {"find-key 'C:\\PROFILES\\DONE.PRF' none", 1,
         "qzw find-key: C:\\PROFILES\\DONE.PRF: no line starts with none\n"},
        {"find-key 'C:\\PROFILES' host", 1,
         "qzw find-key: C:\\PROFILES: a directory, not a file\n"},
        {"find-key 'C:\\PROFILES\\WHOLE.PRF' key", 0, ""},  // 255 bytes, read whole
        {"find-key 'C:\\PROFILES\\WHOLE.PRF' port", 0, ""}, // before the long line
        {"find-key 'C:\\PROFILES\\CUT.PRF' host", 0, ""},
        {"find-key 'C:\\PROFILES\\CUT.PRF' key", 1,
         "qzw find-key: C:\\PROFILES\\CUT.PRF: line 2" + too_long},
        {"find-key 'C:\\PROFILES\\CUT.PRF' port", 0, ""}, // after the long line
        {"find-key 'C:\\PROFILES\\PIECE.PRF' key", 1,
         "qzw find-key: C:\\PROFILES\\PIECE.PRF: line 1" + too_long},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        ToolRun r = Run(row.args);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.err, row.err);
        if (row.status != 0) {
            EXPECT_EQ(r.out, "");
        }
    }
    EXPECT_EQ(Run("find-key 'C:\\PROFILES\\WHOLE.PRF' key").out, std::string(251, 'v') + "\n");

    // A file the host does not let us read is not called missing (where the tests do not
    // run as root, who reads it anyway).
    fs::path locked = world_ / "c/PROFILES/DONE.PRF";
    fs::permissions(locked, fs::perms::none);
    if (access(locked.c_str(), R_OK) != 0) {
        ToolRun r = Run("find-key 'C:\\PROFILES\\DONE.PRF' port");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "qzw find-key: C:\\PROFILES\\DONE.PRF (" + locked.string() +
                             ") cannot be read: Permission denied\n");
    }
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_write);
}

// The sample's [winsock] table: names (official, alias, any case), dotted text, reverse
// lookups, the local host, and the failures with the sockets error.
TEST_F(QzwToolWorld, SocketsCommandsAnswerFromTheWorldsTableAndNameTheError) {
    const Step steps[] = {
        {"startup", 0, "version 1.1 accepted\n"},
        {"host localhost", 0, "127.0.0.1\n"},
        {"host server.demo.lan", 0, "192.168.1.2\n"},
        {"host SERVER", 0, "192.168.1.2\n"},
        {"host FileServer", 0, "192.168.1.2\n"},
        {"host demopc", 0, "192.168.1.10\n"},
        {"host 10.1.2.3", 0, "10.1.2.3\n"}, // dotted text: no lookup
        {"host nowhere.demo.lan", 1, ""},
        {"host offline.demo.lan", 1, ""}, // a failing lookup gives WSAHOST_NOT_FOUND too
        {"host 255.255.255.255", 1, ""},  // not dotted text to inet_addr: looked up
        {"addr 192.168.1.2", 0, "server.demo.lan\n"},
        {"addr 127.0.0.1", 0, "localhost\n"},
        {"addr 192.168.1.10", 0, "demopc.demo.lan\n"},
        {"addr 10.9.9.9", 1, ""},
        {"myaddr", 0, "192.168.1.10\n"},
    };
    RunSteps(steps, std::size(steps));
    ToolRun r = Run("host nowhere.demo.lan");
    EXPECT_EQ(r.err, "qzw host: nowhere.demo.lan: WSAHOST_NOT_FOUND (11001)\n");
    r = Run("addr 10.9.9.9");
    EXPECT_EQ(r.err, "qzw addr: 10.9.9.9: WSAHOST_NOT_FOUND (11001)\n");
}

// Worlds whose sockets library is missing, refuses, or has no name for the local host.
TEST_F(QzwToolWorld, SocketsCommandsSayWhetherTheLibraryFailedToLoadOrToStart) {
    fs::path dll = world_ / "c/WINDOWS/SYSTEM/WINSOCK.DLL";
    fs::path ini = world_ / "world.ini";
    const std::string sample_ini = ReadFile(ini);
    struct Row {
        const char* what;
        const char* module_file; // nullptr: no WINSOCK.DLL
        const char* ini_from;    // replaced in world.ini by ini_to
        const char* ini_to;
        const char* startup_out;
        const char* message; // part of host's message
    } rows[] = {
        {"no module file", nullptr, "", "", "version 1.1 not accepted\n", "does not load"},
        {"refused load", "[module]\r\nbuiltin=WINSOCK\r\nrefuse=20\r\n", "", "",
         "version 1.1 not accepted\n", "does not load"},
        {"an ordinal missing", "[module]\r\nbuiltin=WINSOCK\r\nlacks=57\r\n", "", "",
         "version 1.1 not accepted\n", "did not accept version 1.1"},
        {"unknown backend", "[module]\r\nbuiltin=WINSOCK\r\n", "backend=table",
         "backend=carrier-pigeon", "version 1.1 not accepted\n", "did not accept version 1.1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove(dll);
        if (row.module_file != nullptr) WriteFile(dll, row.module_file);
        std::string text = sample_ini;
        if (row.ini_from[0] != '\0')
            text.replace(text.find(row.ini_from), std::strlen(row.ini_from), row.ini_to);
        WriteFile(ini, text);
        ToolRun s = Run("startup");
        EXPECT_EQ(s.status, 1);
        EXPECT_EQ(s.out, row.startup_out);
        // A library that does not load is said as such, not only as a refusal.
        EXPECT_EQ(s.err, std::strcmp(row.message, "does not load") == 0
                             ? "qzw startup: WINSOCK.DLL does not load in this world\n"
                             : "");
        for (const char* args : {"host localhost", "addr 127.0.0.1", "myaddr"}) {
            SCOPED_TRACE(args);
            ToolRun r = Run(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(Lines(r.err), 1) << r.err;
            EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        }
    }
    // A local name that the table does not know: no address for it.
    WriteFile(dll, "[module]\r\nbuiltin=WINSOCK\r\n");
    std::string text = sample_ini;
    text.replace(text.find("hostname=DEMOPC"), 15, "hostname=LOST");
    WriteFile(ini, text);
    ToolRun r = Run("myaddr");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Lines(r.err), 1) << r.err;
}

// The machine's own resolver, asked for localhost only.
TEST_F(QzwToolWorld, HostBackendResolvesLocalhost) {
    QZW_SKIP_WITHOUT_LOCALHOST();
    fs::path ini = world_ / "world.ini";
    std::string text = ReadFile(ini);
    text.replace(text.find("backend=table"), 13, "backend=host");
    WriteFile(ini, text);
    ToolRun r = Run("host localhost");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "127.0.0.1\n");
}

// A host whose address has all bits set: WRHOST's failure value, yet a successful lookup.
TEST_F(QzwToolWorld, AnAllOnesAddressIsAnAnswerNotAFailure) {
    fs::path ini = world_ / "world.ini";
    const std::string sample = ReadFile(ini);
    struct Row {
        const char* backend;
        const char* extra_line; // added to [winsock]
        const char* name;
    } rows[] = {
        {"backend=table", "host.9=bcast.demo.lan,255.255.255.255\n", "bcast.demo.lan"},
        {"backend=host", "", "255.255.255.255"}, // numeric: the resolver needs no name service
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.backend);
        std::string text = sample;
        text.replace(text.find("backend=table"), 13, row.backend);
        text += row.extra_line;
        WriteFile(ini, text);
        ToolRun r = Run(std::string("host ") + row.name);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "255.255.255.255\n");
        EXPECT_EQ(r.err, "");
    }
}

// Strings of the German resource library found on the LANG_CFG list, by a bare name or a
// path, and the failures.
TEST_F(QzwToolWorld, LangFindsTheLibraryOnItsListAndPrintsTheStringAsUtf8) {
    const Step steps[] = {
        {"lang QZWDEU.DLL 100", 0, "OK\n"},
        {"lang QZWDEU.DLL 102", 0, "Abbrechen\n"},
        {"lang qzwdeu.dll 103", 0, "Datei \"QZW.INI\" nicht gefunden.\n"},
        {"lang QZWDEU.DLL 104", 0,
         "Gr\xC3\xB6\xC3\x9F"
         "e\n"}, // 1252 shown as UTF-8
        {"lang 'C:\\LANG\\QZWDEU.DLL' 101", 0, "Alle Rechte vorbehalten.\n"},
        {"lang QZWDEU.DLL 999", 1, ""},
        {"lang QZWDEU.DLL 0", 1, ""},
        {"lang QZWFRA.DLL 100", 1, ""},
        {"lang 'C:\\NONE\\QZWDEU.DLL' 100", 1, ""},
        {"lang LOCAL.PRF 100", 1, ""}, // on no list: not found
    };
    RunSteps(steps, std::size(steps));
    // Without the list entry the bare name is not found (C:\LANG is on no search path).
    fs::path global = world_ / "c/WINDOWS/QZW_GLBL.INI";
    std::string text = ReadFile(global);
    text.replace(text.find("LANG_CFG="), 9, "LANG_OFF=");
    WriteFile(global, text);
    ToolRun r = Run("lang QZWDEU.DLL 100");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "qzw lang: QZWDEU.DLL is not found on the LANG_CFG list or does not load\n");
    // A file that is not a module file is not loaded either.
    WriteFile(world_ / "c/LANG/BAD.DLL", "not a module\r\n");
    EXPECT_EQ(Run("lang 'C:\\LANG\\BAD.DLL' 100").status, 1);

    // The strings are bytes of the machine's code page, shown as UTF-8 in either.
    WriteFile(world_ / "c/LANG/QZWJPN.DLL", "[module]\r\nresources=yes\r\n[strings]\r\n"
                                            "100=\"\\x93\\xFA\\x96\\x7B\"\r\n"
                                            "101=\"caf\\xE9\"\r\n");
    struct Row {
        const char* codepage;
        const char* args;
        std::string out;
    } rows[] = {
        {"1252", "lang 'C:\\LANG\\QZWJPN.DLL' 101", "caf\xC3\xA9\n"},
        {"932", "lang 'C:\\LANG\\QZWJPN.DLL' 100", "\xE6\x97\xA5\xE6\x9C\xAC\n"}, // two kanji
        {"932", "lang 'C:\\LANG\\QZWJPN.DLL' 101", "caf\xEF\xBF\xBD\n"}, // a lone lead byte
    };
    std::string ini = ReadFile(world_ / "world.ini");
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.codepage) + " " + row.args);
        std::string changed = ini;
        changed.replace(changed.find("codepage=1252"), 13, std::string("codepage=") + row.codepage);
        WriteFile(world_ / "world.ini", changed);
        ToolRun lang = Run(row.args);
        EXPECT_EQ(lang.status, 0) << lang.err;
        EXPECT_EQ(lang.out, row.out);
    }
}

TEST_F(QzwToolWorld, LongValuesReadBackWholeOrFailSaying) {
    // What set stores, get and list give back byte for byte, up to the longest value a read
    // can give whole; a longer value is refused before anything is written.
    for (std::size_t length : {1023u, 1024u, 5000u, 32765u}) {
        SCOPED_TRACE(length);
        std::string value(length, 'v');
        std::string key = "k" + std::to_string(length);
        ASSERT_EQ(Run("set Long " + key + " " + value).status, 0);
        ToolRun get = Run("get Long " + key);
        EXPECT_EQ(get.status, 0) << get.err;
        EXPECT_EQ(get.out, value + "\n");
        ToolRun list = Run("list Long");
        EXPECT_NE(list.out.find(key + "=" + value + "\n"), std::string::npos);
    }
    fs::path user = world_ / "c/APPS/QZW.INI";
    std::string before = ReadFile(user);
    ToolRun refused = Run("set Long over " + std::string(32766, 'v'));
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(Lines(refused.err), 1) << refused.err;
    EXPECT_EQ(ReadFile(user), before);

    // A longer value written by another program, and more key names than a read lists.
    std::string names = "[Many]\r\n";
    for (int i = 0; i < 4000; ++i)
        names += "key" + std::to_string(10000 + i) + "=" + std::to_string(i) + "\r\n";
    WriteFile(user,
              before + "[Huge]\r\nbig=" + std::string(40000, 'h') + "\r\nsmall=1\r\n" + names);
    ToolRun huge = Run("get Huge big");
    EXPECT_EQ(huge.status, 1);
    EXPECT_EQ(huge.out, "");
    EXPECT_NE(huge.err.find("[Huge] big is longer than 32765 bytes"), std::string::npos)
        << huge.err;
    ToolRun some = Run("list Huge");
    EXPECT_EQ(some.status, 1);
    EXPECT_EQ(some.out, "small=1\n");
    EXPECT_NE(some.err.find("[Huge] big"), std::string::npos) << some.err;
    ToolRun many = Run("list Many");
    EXPECT_EQ(many.status, 1);
    EXPECT_EQ(Lines(many.err), 1) << many.err;
    EXPECT_NE(many.err.find("[Many] are longer than"), std::string::npos) << many.err;
    // Each key shown is whole and in file order, and none is left out before the last.
    std::istringstream lines(many.out);
    std::string line;
    int shown = 0;
    while (std::getline(lines, line)) {
        ASSERT_EQ(line, "key" + std::to_string(10000 + shown) + "=" + std::to_string(shown));
        ++shown;
    }
    EXPECT_GT(shown, 3000);
    EXPECT_LT(shown, 4000);
}

TEST_F(QzwToolWorld, BadUsageChangesNothing) {
    const char* rows[] = {
        "get",
        "get Terminal",
        "get 'Sec]' Key",
        "set Terminal 'A=B' value",
        "set Terminal ';Key' value",
        "set Terminal Key \"$(printf 'one\\n[Other]\\nkey=two')\"",
        "set '' Key value",
        "set-int Terminal Columns 40000",
        "set-int Terminal Columns many",
        "get-int Terminal Columns --default x",
        "window set Terminal 1 2 3",
        "window",
        "where",
        "paths",
        "paths add PROFILE 'C:\\A;C:\\B'",
        "paths remove PROFILE ''",
        "find-key 'C:\\X' key --delims ''",
        "find-key 'C:\\X' key ''",
        "locate PROFILE",
        "world",
        "world init",
        "open-profile",
        "host",
        "host ''",
        "host a b",
        "addr",
        "addr 1.2.3",
        "addr 256.0.0.1",
        "addr 1.2.3.4.5",
        "addr localhost",
        "addr ' 1.2.3.4'",
        "myaddr extra",
        "startup now",
        "lang QZWDEU.DLL",
        "lang QZWDEU.DLL 65536",
        "lang QZWDEU.DLL -1",
        "lang QZWDEU.DLL ten",
        "lang '' 100",
    };
    auto before = Snapshot(world_);
    for (const char* args : rows) {
        SCOPED_TRACE(args);
        ToolRun r = Run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_GE(Lines(r.err), 1);
        EXPECT_LE(Lines(r.err), 2) << r.err; // the message, and where to find usage
        EXPECT_EQ(r.err.rfind("qzw", 0), 0u) << r.err;
    }
    EXPECT_EQ(Snapshot(world_), before);
}

TEST_F(QzwToolWorld, APerUserFileThatCannotBeMadeIsNamedWithTheCause) {
    // A directory where the per-user file would be made: each command that needs the file
    // names it and the cause, and changes nothing.
    fs::create_directories(world_ / "c/APPS/QZW.INI");
    const std::string cause = "the per-user settings file is neither found nor made: "
                              "C:\\APPS\\QZW.INI (" +
                              (world_ / "c/APPS/QZW.INI").string() + ") is a directory\n";
    auto before = Snapshot(world_);
    before.erase("world.lock"); // names the last process that had the turn
    struct Row {
        const char* args;
        const char* prefix; // of the message, before the cause
    } rows[] = {
        {"set Terminal Emulation VT220", "qzw set: cannot write [Terminal] Emulation: "},
        {"set-int Terminal Columns 132", "qzw set-int: cannot write [Terminal] Columns: "},
        {"window set Terminal 1 2 3 4", "qzw window set: cannot write [Terminal]: "},
        {"paths add PROFILE 'C:\\NEW'", "qzw paths add: nothing added: "},
        {"paths remove PROFILE 'C:\\PROFILES'", "qzw paths remove: nothing removed: "},
        {"where user", "qzw where user: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        ToolRun r = Run(row.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, row.prefix + cause);
    }
    auto after = Snapshot(world_);
    after.erase("world.lock");
    EXPECT_EQ(after, before);
}

// Output that does not reach stdout (a full device, a closed stdout) is a failure named on
// stderr, never exit status 0 with the output lost; and a closed stdout never lets a file
// that the tool opens (the world's lock, first) take its place and receive the output.
TEST_F(QzwToolWorld, OutputThatCannotBeWrittenIsAFailureAndGoesNowhereElse) {
    struct stat full;
    bool have_full = stat("/dev/full", &full) == 0 && S_ISCHR(full.st_mode);
    const std::string lost = "qzw: the output could not be written whole to stdout";
    struct Row {
        std::string args; // shell text after the tool's --world option
        int status;
        std::string err; // the start of stderr
        std::string out;
        bool needs_full;
    } rows[] = {
        {"where global >/dev/full", 1, lost + ": No space left on device\n", "", true},
        {"--help >/dev/full", 1, lost + ": No space left on device\n", "", true},
        {"call LSTRNCPYQZW @buf:8 hello 8 >/dev/full", 1, lost, "", true},
        {"where global >&-", 1, lost + ": Bad file descriptor\n", "", false},
        {"open-profile DEMO.PRF >&-", 1, lost, "", false},
        {"call LSTRNCPYQZW @buf:8 hello 8 >&-", 1, lost, "", false},
        {"list Terminal >&-", 1, lost, "", false},
        {"set Terminal Emulation VT220 >&-", 0, "", "", false}, // nothing to print
        {"get Terminal Emulation <&- 2>&-", 0, "", "VT220\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        if (row.needs_full && !have_full) continue;
        auto before = Snapshot(world_);
        ToolRun r = Run(row.args);
        EXPECT_EQ(r.status, row.status) << r.err;
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err.rfind(row.err, 0), 0u) << r.err;
        if (!row.err.empty()) {
            EXPECT_EQ(Lines(r.err), 1) << r.err;
        }
        if (row.status != 0) {
            // Only the note of who had the turn changes: the output is in no file.
            auto after = Snapshot(world_);
            std::string lock = after["world.lock"];
            for (const char* text : {"C:\\WINDOWS", "result:", "host SERVER", "Emulation="})
                EXPECT_EQ(lock.find(text), std::string::npos) << text;
            before.erase("world.lock");
            after.erase("world.lock");
            EXPECT_EQ(after, before);
        }
    }
}

// A value called missing, or found only in the global file or the default, names a settings
// file that is there but cannot be read (here a directory in its place, which no user can
// read as a file).
TEST_F(QzwToolWorld, ASettingsFileThatCannotBeReadIsNamedBesideTheValue) {
    fs::path user = world_ / "c/APPS/QZW.INI";
    fs::path global = world_ / "c/WINDOWS/QZW_GLBL.INI";
    const std::string user_note = "; C:\\APPS\\QZW.INI (" + user.string() + ") is a directory\n";
    const std::string global_note =
        "; C:\\WINDOWS\\QZW_GLBL.INI (" + global.string() + ") is a directory\n";
    struct Row {
        bool global; // the global file is the directory, else the per-user file
        const char* args;
        std::string message; // before the note
    } rows[] = {
        {false, "get Nothing Here", "qzw get: no value for [Nothing] Here"},
        {false, "get-int Nothing Here", "qzw get-int: no value for [Nothing] Here"},
        {false, "list Nothing",
         "qzw list: no key of [Nothing] has a value in either settings file"},
        {false, "window get Nothing",
         "qzw window get: no window rectangle in [Nothing] of the per-user settings file"},
        {true, "global-get Terminal Emulation",
         "qzw global-get: no value for [Terminal] Emulation in the global settings file"},
        {true, "paths show PROFILE", "qzw paths show: no PROFILE list in either settings file"},
        {true, "where global", "qzw where global: no global settings file QZW_GLBL.INI is found"},
    };
    const std::string sample_global = ReadFile(global);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        fs::remove_all(user);
        fs::remove_all(global);
        WriteFile(global, sample_global);
        fs::remove(row.global ? global : user);
        fs::create_directory(row.global ? global : user);
        ToolRun r = Run(row.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, row.message + (row.global ? global_note : user_note));
    }

    // A value found elsewhere (the global file's, a default) is still given, with a warning
    // naming the file that might have held another; the per-user file's own value needs none.
    fs::remove_all(user);
    fs::remove_all(global);
    WriteFile(global, sample_global);
    ASSERT_EQ(Run("set Own Key mine").status, 0);
    const std::string warning = "warning: the value may not be the one the settings hold";
    struct Found {
        bool global;
        const char* args;
        const char* out;
        std::string err; // "" for none
    } found[] = {
        {false, "get Terminal Emulation", "VT100\n", "qzw get: " + warning + user_note},
        {false, "get-int Terminal Columns", "80\n", "qzw get-int: " + warning + user_note},
        {false, "get --default none Own Key", "none\n", "qzw get: " + warning + user_note},
        {true, "get Own Key", "mine\n", ""},
        {true, "get --default none Terminal Emulation", "none\n",
         "qzw get: " + warning + global_note},
    };
    const std::string saved_user = ReadFile(user);
    for (const Found& row : found) {
        SCOPED_TRACE(row.args);
        fs::remove_all(user);
        fs::remove_all(global);
        WriteFile(user, saved_user);
        WriteFile(global, sample_global);
        fs::remove(row.global ? global : user);
        fs::create_directory(row.global ? global : user);
        ToolRun r = Run(row.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, row.err);
    }
}

TEST_F(QzwToolWorld, ALocationTemplateTooLongForThePathIsSaidSo) {
    // The per-user file's path is at most 79 characters: a directory of 68 after "C:\\"
    // takes it, one of 69 does not.
    fs::path global = world_ / "c/WINDOWS/QZW_GLBL.INI";
    const std::string sample = ReadFile(global);
    for (std::size_t length : {68u, 69u}) {
        SCOPED_TRACE(length);
        std::string dir(length, 'U');
        fs::create_directories(world_ / "c" / dir);
        std::string text = sample;
        text.insert(text.find("[Paths]\r\n") + 9, "QZW_INI=C:\\" + dir + "\r\n");
        WriteFile(global, text);
        ToolRun r = Run("set Terminal Emulation VT220");
        if (length == 68) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(fs::is_regular_file(world_ / "c" / dir / "QZW.INI"));
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "qzw set: cannot write [Terminal] Emulation: the per-user settings "
                             "file is neither found nor made from the location template C:\\" +
                                 dir + " of the global file: C:\\" + dir +
                                 "\\QZW.INI would be longer than 79 characters\n");
        }
    }
}

TEST_F(QzwToolWorld, AWorldIniThatCannotBeReadIsNamedWithTheCause) {
    fs::path ini = world_ / "world.ini";
    fs::remove(ini);
    ToolRun r = Run("get Terminal Emulation");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "qzw: " + world_.string() +
                         ": no world.ini (make a world with 'qzw world init DIR')\n");
    fs::create_directories(ini);
    r = Run("get Terminal Emulation");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "qzw: " + ini.string() + ": a directory\n");
    WriteFile(root_ / "plain", "a file");
    r = RunTool("--world " + (root_ / "plain").string() + " get Terminal Emulation", Env());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "qzw: " + (root_ / "plain").string() + ": not a directory\n");
}

TEST_F(QzwToolWorld, MalformedWorldNamesFileLineAndKey) {
    struct Row {
        const char* ini;
        const char* message; // after "DIR/world.ini:"
    } rows[] = {
        {"[drives]\nC=nowhere\n", "2: [drives] C:"},
        {"[drives]\nC=c,fixed\n[machine]\ncodepage=437\n", "4: [machine] codepage"},
        {"[drives]\nC=c,fixed\n\n[task]\nwho=me\n", "5: [task] who"},
        // A broken header: the first one, a later one, and one in a module's own section.
        {"; the machine\n[machine\nwindows=C:\\WINDOWS\n[drives]\nC=c,fixed\n",
         "2: a section header without \"]\""},
        {"[drives]\nC=c,fixed\n[task\n", "3: a section header without \"]\""},
        {"[drives]\nC=c,fixed\n[winsock]\nbackend=table\n[vrcalls\n",
         "5: a section header without \"]\""},
        {"windows=C:\\WINDOWS\n[drives]\nC=c,fixed\n",
         "1: \"windows=C:\\WINDOWS\" stands before the first section header"},
    };
    fs::path ini = world_ / "world.ini";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ini);
        WriteFile(ini, row.ini);
        ToolRun r = Run("get Terminal Emulation");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(ini.string() + ":" + row.message), std::string::npos) << r.err;
    }
    fs::remove(ini);
    ToolRun r = Run("get Terminal Emulation");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("world.ini"), std::string::npos) << r.err;
}

TEST_F(QzwToolWorld, ALibraryThatDoesNotLoadGivesOneMessageAndStatus1) {
    struct Row {
        const char* module_file; // nullptr: no module file at all
        const char* message;
    } rows[] = {
        {nullptr, "QZWUTIL.DLL does not load"},
        {"[module]\nbuiltin=NOSUCH\n", "QZWUTIL.DLL does not load"},
        {"[module]\nbuiltin=QZWUTIL\nrefuse=20\n", "QZWUTIL.DLL does not load"},
        {"[module]\nbuiltin=QZWUTIL\nlacks=84\n", "does not export GETINISTRINGQZW"},
    };
    fs::path dll = world_ / "c/WINDOWS/SYSTEM/QZWUTIL.DLL";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        fs::remove(dll);
        if (row.module_file != nullptr) WriteFile(dll, row.module_file);
        ToolRun r = Run("get Terminal Emulation");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    }
}

TEST_F(QzwToolWorld, WorldOptionThenEnvironmentThenDefault) {
    fs::path other = root_ / "other";
    ASSERT_EQ(RunTool("world init " + other.string(), Env()).status, 0);
    ASSERT_EQ(Run("set Who Am world").status, 0);
    ASSERT_EQ(RunTool("--world " + other.string() + " set Who Am other", Env()).status, 0);

    std::string with_env = Env("QZW_WORLD=" + other.string());
    EXPECT_EQ(RunTool("--world " + world_.string() + " get Who Am", with_env).out, "world\n");
    EXPECT_EQ(RunTool("get Who Am", with_env).out, "other\n");
    EXPECT_EQ(RunTool("world path", with_env).out, other.string() + "\n");

    // An empty directory word (an unset variable, say) is bad usage: never "no --world", so
    // neither the environment's world nor the default one is used or made.
    fs::path home_world = root_ / "home/.local/share/qzw/world";
    struct Row {
        const char* args;
        const char* said;
    } empty_rows[] = {
        {"--world '' set Who Am empty", "qzw: --world: is empty\nRun 'qzw set --help'"},
        {"set --world '' Who Am empty", "qzw: --world: is empty\nRun 'qzw set --help'"},
        {"call --world '' WRITEINISTRINGQZW Who Am empty",
         "qzw: --world: is empty\nRun 'qzw call --help'"},
        {"--world '' world path", "qzw: --world: is empty\n"},
        {"world init ''", "qzw: DIR: is empty\nRun 'qzw world init --help'"},
    };
    for (const Row& row : empty_rows) {
        for (const std::string& env : {with_env, Env()}) {
            SCOPED_TRACE(row.args + (" with " + env));
            ToolRun r = RunTool(row.args, env);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err.rfind(row.said, 0), 0u) << r.err;
        }
    }
    EXPECT_EQ(RunTool("get Who Am", with_env).out, "other\n");
    EXPECT_FALSE(fs::exists(home_world));

    // No --world and no QZW_WORLD: the default world, made on first use.
    EXPECT_EQ(RunTool("world path", Env()).out, home_world.string() + "\n");
    EXPECT_FALSE(fs::exists(home_world)); // showing the path makes nothing
    // Arguments are checked before the world is chosen: bad usage makes nothing either.
    EXPECT_EQ(RunTool("set Terminal 'A=B' x", Env()).status, 2);
    EXPECT_FALSE(fs::exists(home_world));
    ToolRun first = RunTool("get Terminal Emulation", Env());
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "VT100\n");
    EXPECT_TRUE(fs::is_regular_file(home_world / "world.ini"));
    EXPECT_EQ(RunTool("get Who Am", Env()).status, 1);

    fs::path xdg_world = root_ / "xdg/qzw/world";
    std::string with_xdg = Env("XDG_DATA_HOME=" + (root_ / "xdg").string());
    EXPECT_EQ(RunTool("world path", with_xdg).out, xdg_world.string() + "\n");
    EXPECT_EQ(RunTool("where global", with_xdg).status, 0);
    EXPECT_TRUE(fs::is_regular_file(xdg_world / "world.ini"));

    ToolRun no_home = RunTool("get Terminal Emulation", "-u QZW_WORLD -u XDG_DATA_HOME -u HOME");
    EXPECT_EQ(no_home.status, 2);
    EXPECT_EQ(Lines(no_home.err), 1) << no_home.err;

    // A default world that cannot be made says why (here HOME is a file, for any user).
    WriteFile(root_ / "home-file", "not a directory");
    ToolRun bad_home = RunTool("get Terminal Emulation", "-u QZW_WORLD -u XDG_DATA_HOME HOME=" +
                                                             (root_ / "home-file").string());
    EXPECT_EQ(bad_home.status, 1);
    EXPECT_EQ(bad_home.err, "qzw: the default world cannot be made: " +
                                (root_ / "home-file/.local/share/qzw").string() +
                                ": cannot be made (Not a directory)\n");
}

// A word that is no command is named, with the nearest command; other usage errors point
// to the help of the command they were given to.
TEST_F(QzwToolWorld, UsageErrorsNameTheCommandAndItsHelp) {
    struct Row {
        const char* args;
        const char* err;
    } rows[] = {
        {"Get Terminal Emulation",
         "qzw: unknown command 'Get' (did you mean 'get'?)\nRun 'qzw --help' for the commands.\n"},
        {"GET-INT Terminal Columns", "qzw: unknown command 'GET-INT' (did you mean 'get-int'?)\n"
                                     "Run 'qzw --help' for the commands.\n"},
        {"lst Terminal",
         "qzw: unknown command 'lst' (did you mean 'list'?)\nRun 'qzw --help' for the commands.\n"},
        {"frobnicate", "qzw: unknown command 'frobnicate'\nRun 'qzw --help' for the commands.\n"},
        {"paths shwo PROFILE", "qzw: unknown command 'paths shwo' (did you mean 'paths show'?)\n"
                               "Run 'qzw paths --help' for the commands.\n"},
        {"set-int Terminal Columns abc",
         "qzw: N: \"abc\" is not a number\nRun 'qzw set-int --help' for usage.\n"},
        {"window set Terminal 1 2 3",
         "qzw: BOTTOM is required\nRun 'qzw window set --help' for usage.\n"},
        {"paths", "qzw: A subcommand is required\nRun 'qzw paths --help' for usage.\n"},
        // An unknown option where a command should follow is named, not the missing command.
        {"--bogus", "qzw: unknown option --bogus\nRun 'qzw --help' for usage.\n"},
        {"paths --bogus", "qzw: unknown option --bogus\nRun 'qzw paths --help' for usage.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        ToolRun r = Run(row.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, row.err);
    }
    // --world after the command, anywhere among its arguments.
    const std::string w = world_.string();
    const std::string after[] = {
        "get --world " + w + " Terminal Emulation",
        "get Terminal Emulation --world " + w,
        "get Terminal --world=" + w + " Emulation",
        "paths show PROFILE --world " + w,
    };
    for (const std::string& args : after) {
        SCOPED_TRACE(args);
        ToolRun r = RunTool(args, Env());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out, "");
        EXPECT_EQ(r.err, "");
    }
    EXPECT_FALSE(fs::exists(root_ / "home/.local/share/qzw")); // no default world was made
}

// The messages of wrong uses say what is wrong, in the tool's words.
TEST_F(QzwToolWorld, UsageErrorsSayWhatIsWrong) {
    struct Row {
        const char* args;
        const char* said; // in the message
    } rows[] = {
        {"set-int Terminal Columns abc", "N: \"abc\" is not a number"},
        {"set-int Terminal Columns 99999", "N: 99999 is not in the range -32768 to 32767"},
        {"get-int Terminal Columns --default 1x", "\"1x\" is not a number"},
        {"window set Terminal 1 2 3 four", "BOTTOM: \"four\" is not a number"},
        {"lang QZWDEU.DLL ten", "ID: \"ten\" is not a number"},
        {"lang QZWDEU.DLL -1", "ID: -1 is not in the range 0 to 65535"},
        {"format '%1%d %2%s' i:5", "the format names 2 arguments, 1 given"},
        {"format '%2%s %1%d %3%c' i:5 s:x", "the format names 3 arguments, 2 given"},
    };
    auto before = Snapshot(world_);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        ToolRun r = Run(row.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(row.said), std::string::npos) << r.err;
    }
    EXPECT_EQ(Snapshot(world_), before);
    // Numbers as the options always read them still work.
    const Step steps[] = {
        {"set-int Terminal Columns 0x20", 0, ""},
        {"get-int Terminal Columns", 0, "32\n"},
        {"format '%1%d' i:5 i:6", 0, "5\n"}, // more arguments than named are left unread
    };
    RunSteps(steps, std::size(steps));
}

TEST(QzwTool, EveryCommandHasHelp) {
    const char* commands[] = {
        "get",        "get-int",      "set",         "set-int",    "global-get",
        "window get", "window set",   "paths show",  "paths add",  "paths remove",
        "locate",     "open-profile", "open-script", "writable",   "where global",
        "where user", "find-key",     "world init",  "world path", "format",
        "startup",    "host",         "addr",        "myaddr",     "lang",
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        ToolRun r = RunTool(std::string(command) + " --help", "QZW_WORLD=/nonexistent");
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Usage"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

// A run builds only the command it names; `--world=DIR` gives the whole tree, as help does.
// Each command's help and usage errors read the same either way.
TEST(QzwTool, EachCommandParsesAsInTheWholeTree) {
    ToolRun help = RunTool("--help");
    ASSERT_EQ(help.status, 0);
    std::istringstream lines(help.out.substr(help.out.find("Subcommands:")));
    std::string line;
    std::vector<std::string> commands;
    std::getline(lines, line);
    while (std::getline(lines, line))
        if (line.rfind("  ", 0) == 0) commands.push_back(line.substr(2, line.find(' ', 2) - 2));
    ASSERT_GE(commands.size(), 20u) << help.out;
    for (const std::string& command : commands)
        for (const char* rest : {" --help", " --no-such-option", " ''"}) {
            std::string args = command + rest;
            SCOPED_TRACE(args);
            ToolRun lazy = RunTool("--world /nonexistent " + args);
            ToolRun whole = RunTool("--world=/nonexistent " + args);
            EXPECT_EQ(lazy.status, whole.status);
            EXPECT_EQ(lazy.out, whole.out);
            EXPECT_EQ(lazy.err, whole.err);
        }
}

} // namespace
