// qzw paths, locate, writable, open-profile, open-script and find-key: the search
// lists of the settings files and the files found on them.
#include "tools/qzw_tool_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qzwtest::QzwToolWorld;
using qzwtest::ReadFile;
using qzwtest::RunTool;
using qzwtest::Snapshot;
using qzwtest::Step;
using qzwtest::ToolRun;
using qzwtest::WriteFile;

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

// A refused addition says why: the entry is listed, there is no list of the per-user
// file's own, the world marks the drive read-only, or the host refuses the file (here a
// file-size limit that the new file passes, as a full disk would refuse it).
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

// The search on a list builds directory, backslash and name in 256 bytes: a name that makes
// a longer path is said to be too long, with the limit, not missing. The sample's PROFILE list
// is C:\PROFILES;F:\PROFILES, 11 characters each.
TEST_F(QzwToolWorld, AFileNameTooLongForTheSearchIsSaidSo) {
    const std::string too_long = "qzw COMMAND: the name AAAAAAAAAAAA... (244 characters) is too "
                                 "long: in C:\\PROFILES it makes a path of 256 characters, and "
                                 "the PROFILE search takes at most 255\n";
    struct Row {
        const char* name; // of the command
        const char* args; // before the file name
        std::size_t length;
        bool too_long; // else the plain "not there"
    } rows[] = {
        {"locate", "locate PROFILE", 244, true},
        {"open-profile", "open-profile", 244, true},
        {"locate", "locate PROFILE", 243, false}, // C:\PROFILES\ and 243 make 255: searched
        {"open-profile", "open-profile", 243, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.args) + " " + std::to_string(row.length));
        ToolRun r = Run(std::string(row.args) + " " + std::string(row.length, 'A'));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        if (row.too_long) {
            std::string want = too_long;
            want.replace(want.find("COMMAND"), 7, row.name);
            EXPECT_EQ(r.err, want);
        } else {
            EXPECT_EQ(r.err.find("too long"), std::string::npos) << r.err;
        }
    }
    // A list whose first directory takes the name and whose second does not: the first was
    // searched, and the message says so.
    const std::string deep = "C:\\APPS\\" + std::string(230, 'D');
    ASSERT_EQ(Run("set Paths PROFILE 'C:\\PROFILES;" + deep + "'").status, 0);
    ToolRun r = Run("locate PROFILE " + std::string(20, 'B'));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "qzw locate: the name BBBBBBBBBBBB... (20 characters) is too long: in " +
                         deep +
                         " it makes a path of 259 characters, and the PROFILE search "
                         "takes at most 255 (it is in none of the directories before)\n");
}

// A read that fails part-way through the file (a disk that cannot read a sector, shown with
// the platform's read fault) is a failure: nothing of the file is printed as if it were all.
TEST_F(QzwToolWorld, OpenProfileThatCannotReadTheWholeFileSaysSoAndPrintsNothing) {
    std::string text;
    for (int i = 0; text.size() < 2000; ++i)
        text += "line " + std::to_string(i) + "\n";
    WriteFile(world_ / "f/PROFILES/DEMO.PRF", text);
    struct Row {
        std::size_t from; // the first byte that cannot be read
        int status;
        std::string err;
    } rows[] = {
        {1024, 1,
         "qzw open-profile: DEMO.PRF cannot be read: a read failed after 1024 bytes "
         "(nothing of it is printed)\n"},
        {0, 1,
         "qzw open-profile: DEMO.PRF cannot be read: a read failed after 0 bytes "
         "(nothing of it is printed)\n"},
        {text.size() + 1000, 0, ""}, // past the end: every byte is read
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.from);
        ToolRun r = RunTool("--world " + world_.string() + " open-profile DEMO.PRF",
                            Env("QZW_FAIL_READS=DEMO.PRF:" + std::to_string(row.from)));
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.out, row.status == 0 ? text : "");
        EXPECT_EQ(r.err, row.err);
    }
}

} // namespace
