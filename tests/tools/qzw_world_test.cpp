// qzw world init and world path, and the world a command runs on: --world, QZW_WORLD or
// the default world; a world.ini or a library that does not serve.
#include "tools/qzw_tool_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qzwtest::Lines;
using qzwtest::QzwToolWorld;
using qzwtest::ReadFile;
using qzwtest::RunTool;
using qzwtest::Snapshot;
using qzwtest::ToolRun;
using qzwtest::WriteFile;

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

// A world whose place takes no new directory names the world and the directory that refused.
TEST_F(QzwToolWorld, InitWherePlaceTakesNoDirectoryNamesWhatFailed) {
    ToolRun r = RunTool("world init /proc/qzw-world", Env());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "qzw world init: /proc/qzw-world: cannot be made: /proc takes no new "
                     "directory (No such file or directory)\n");
    EXPECT_FALSE(fs::exists("/proc/qzw-world"));
}

} // namespace
