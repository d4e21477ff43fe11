// qzw format and qzw lang: messages from the library's formatter, with the words a
// 16-bit caller pushes and the formatter's limits, and strings of a resource library.
#include "tools/qzw_tool_world.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
using qzwtest::Lines;
using qzwtest::QzwToolWorld;
using qzwtest::ReadFile;
using qzwtest::RunTool;
using qzwtest::Step;
using qzwtest::ToolRun;
using qzwtest::WriteFile;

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

} // namespace
