// The qzw tool as a user runs it: exit status, help, and the usage errors of every
// command, which change nothing.
#include "tools/qzw_tool_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qzwtest::Lines;
using qzwtest::QzwToolWorld;
using qzwtest::RunTool;
using qzwtest::Snapshot;
using qzwtest::Step;
using qzwtest::ToolRun;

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
