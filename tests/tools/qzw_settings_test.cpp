// qzw get, get-int, set, set-int, global-get, list, window and where: the settings
// files on the sample world, where a value came from, and the files that cannot be used.
#include "tools/qzw_tool_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qzwtest::Lines;
using qzwtest::QzwToolWorld;
using qzwtest::ReadFile;
using qzwtest::RunTool;
using qzwtest::Snapshot;
using qzwtest::Step;
using qzwtest::ToolRun;
using qzwtest::WriteFile;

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
        bool noted = true;   // the note follows the message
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
        // The file that is there is what the message leads with.
        {true, "where global",
         "qzw where global: the global settings file C:\\WINDOWS\\QZW_GLBL.INI (" +
             global.string() + ") is a directory\n",
         false},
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
        EXPECT_EQ(r.err, row.message + (!row.noted ? "" : row.global ? global_note : user_note));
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

// A global settings file that is there but cannot be read is what the message leads with.
TEST_F(QzwToolWorld, WhereGlobalLeadsWithAGlobalFileThatCannotBeRead) {
    const fs::path global = world_ / "c/WINDOWS/QZW_GLBL.INI";
    const std::string named =
        "qzw where global: the global settings file C:\\WINDOWS\\QZW_GLBL.INI (" + global.string() +
        ")";
    struct Row {
        const char* setup;
        bool unreadable_file; // else a directory in its place
        std::string err;
    } rows[] = {
        {"a directory", false, named + " is a directory\n"},
        {"mode 000", true, named + " cannot be read: Permission denied\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.setup);
        fs::remove_all(global);
        if (row.unreadable_file) {
            if (geteuid() == 0) continue; // the superuser reads it anyway
            std::ofstream(global) << "[Paths]\n";
            fs::permissions(global, fs::perms::none);
        } else {
            fs::create_directory(global);
        }
        ToolRun r = Run("where global");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, row.err);
    }
    fs::remove_all(global);
    ToolRun none = Run("where global");
    EXPECT_EQ(none.err, "qzw where global: no global settings file QZW_GLBL.INI is found\n");
}

// The library's attempt to make the per-user file failed, but the disk no longer shows why by
// the time the tool explains it (a folder of the world moved away and back meanwhile; here
// the platform's open fault, which stat and access do not see): the cause is the one the
// attempt met.
TEST_F(QzwToolWorld, APerUserFileNotMadeIsToldWithTheCauseTheAttemptMet) {
    const fs::path user = world_ / "c/APPS/QZW.INI";
    const std::string what = "the per-user settings file is neither found nor made: making "
                             "C:\\APPS\\QZW.INI (" +
                             user.string() + ") failed (";
    struct Row {
        const char* args;
        int error; // errno
        const char* why;
        const char* before; // the command's own words before the message
    } rows[] = {
        {"where user", 5, "Input/output error", "qzw where user: "},
        {"where user", 13, "Permission denied", "qzw where user: "},
        {"set Own Key mine", 5, "Input/output error", "qzw set: cannot write [Own] Key: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.args) + " " + row.why);
        fs::remove(user);
        ToolRun r = RunTool("--world " + world_.string() + " " + row.args,
                            Env("QZW_FAIL_OPENS=QZW.INI:" + std::to_string(row.error)));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, row.before + what + row.why + ")\n");
        EXPECT_FALSE(fs::exists(user));
    }
}

} // namespace
