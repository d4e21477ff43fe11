// Resource libraries: data-only module files whose strings LoadString serves, with use
// counts, file names and module names as for other modules, and no code.
#include "support/world_fixture.h"

#include <win16/testing.h>
#include <win16/win16.h>
#include <win16/world.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes small module files into the host-backed C: tree, loads them by name or path through
// LoadLibrary, and compares the strings, file names, use counts or error codes that come back. The
// two helpers turn the buffer-filling calls into std::string for direct comparison. A loaded
// module answers for its name without its file being read again, so tests that rewrite a file free
// the library first. Refusals are told apart by code: 11 for a malformed file, 5 for a module name
// already held, and the number given on a refuse= line.
class Win16ResourceLibrary : public qzwtest::WorldTest {
protected:
    std::string FileName(HINSTANCE instance) {
        char path[128] = {};
        GetModuleFileName(instance, path, sizeof path);
        return path;
    }
    // The buffer exceeds the 255 bytes a string entry may hold, so nothing is cut. Comparing the
    // count with the length up to the first NUL works because the loader refuses both raw and
    // escaped NULs. An unknown id must give a count of 0 and leave the zeroed buffer empty.
    std::string String(HINSTANCE instance, UINT id) {
        char text[300] = {};
        SHORT got = LoadString(instance, id, text, sizeof text);
        EXPECT_EQ(got, SHORT(std::string(text).size()));
        return text;
    }
};

// Id 100 doubles as one of the ordinals tried with GetProcAddress, and 102 is left out so that a
// missing id can be asked for.
const char* const kLibrary = "[module]\n"
                             "resources=yes\n"
                             "[strings]\n"
                             "100=\"OK\"\n"
                             "101=\"Alle Rechte vorbehalten.\"\n";

TEST_F(Win16ResourceLibrary, ServesItsStringsAndHasNoCode) {
    WriteHostFile("c/APPS/LANGLIB.DLL", kLibrary);
    HINSTANCE got = LoadLibrary("LANGLIB");
    ASSERT_GE(got, HINSTANCE_ERROR);
    EXPECT_EQ(String(got, 100), "OK");
    EXPECT_EQ(String(got, 101), "Alle Rechte vorbehalten.");
    EXPECT_EQ(String(got, 102), "");
    EXPECT_EQ(FileName(got), "C:\\APPS\\LANGLIB.DLL");
    EXPECT_EQ(GetModuleHandle("langlib.dll"), got);
    EXPECT_EQ(GetModuleUsage(got), 1);
    // Ordinal 100 is also a string id here: it must not be taken for an export.
    for (WORD ordinal : {0, 1, 2, 100, 0xFFFF}) {
        SCOPED_TRACE(ordinal);
        EXPECT_EQ(GetProcAddress(got, MAKEINTRESOURCE(ordinal)), nullptr);
    }
    // WEP and LibMain are the usual exit and entry routines of a Windows DLL; a data-only module
    // has neither.
    EXPECT_EQ(GetProcAddress(got, "WEP"), nullptr);
    EXPECT_EQ(GetProcAddress(got, "LibMain"), nullptr);
    FreeLibrary(got);
    // The handle is now stale, yet it may still be passed: usage reads 0 and LoadString finds
    // nothing.
    EXPECT_EQ(GetModuleUsage(got), 0);
    EXPECT_EQ(GetModuleHandle("LANGLIB"), 0);
    EXPECT_EQ(String(got, 100), "") << "strings served after the last FreeLibrary";
}

TEST_F(Win16ResourceLibrary, UseCountsByModuleName) {
    WriteHostFile("c/APPS/LANGLIB.DLL", kLibrary);
    // Same base name but a different string 100, so the text shows which of the two files was
    // loaded.
    WriteHostFile("c/WINDOWS/LANGLIB.DLL", "[module]\nresources=yes\n[strings]\n100=\"Other\"\n");
    HINSTANCE first = LoadLibrary("LANGLIB");
    ASSERT_GE(first, HINSTANCE_ERROR);
    EXPECT_EQ(LoadLibrary("LANGLIB.DLL"), first);
    // Another file of the same module name is the loaded module, as the platform keeps one
    // module per name; its strings are the first load's.
    EXPECT_EQ(LoadLibrary("C:\\WINDOWS\\LANGLIB.DLL"), first);
    EXPECT_EQ(GetModuleUsage(first), 3);
    EXPECT_EQ(String(first, 100), "OK");
    EXPECT_EQ(FileName(first), "C:\\APPS\\LANGLIB.DLL");
    // Two frees take the count from 3 to 1, and the strings must outlast them; only the third
    // unloads.
    FreeLibrary(first);
    FreeLibrary(first);
    EXPECT_EQ(GetModuleUsage(first), 1);
    EXPECT_EQ(String(first, 100), "OK");
    FreeLibrary(first);
    EXPECT_EQ(GetModuleUsage(first), 0);
    FreeLibrary(first); // a stale handle does nothing
    EXPECT_EQ(GetModuleHandle("LANGLIB"), 0);

    // With the name free again, the full path decides, and the other file's string appears.
    HINSTANCE again = LoadLibrary("C:\\WINDOWS\\LANGLIB.DLL");
    ASSERT_GE(again, HINSTANCE_ERROR);
    EXPECT_EQ(String(again, 100), "Other");
    FreeLibrary(again);
}

TEST_F(Win16ResourceLibrary, QuotedStringsKeepTheirBlanksAndUndoTheirEscapes) {
    struct Row {
        std::string entry; // one line of [strings], id 7
        std::string expected;
    };
    const Row rows[] = {
        {"7=\"plain\"", "plain"},
        {"7 = \"  blanks kept inside  \"   ", "  blanks kept inside  "},
        {"7=\"a;b\" ; a comment after the string", "a;b"},
        {"7=\"\"", ""},
        {"7=\"\\\\ \\\" \\t \\n \\r\"", "\\ \" \t \n \r"},
        {"7=\"\\x01\\xff\\xA9\"", "\x01\xff\xa9"},
        {"7=\"Gr\xf6\xdf"
         "e\"",
         "Gr\xf6\xdf"
         "e"},
        {"7=\"\x95\\\\\"", "\x95\\"}, // a 932 character with trail byte 0x5C, escaped
        {"007=\"leading zeros\"", "leading zeros"},
        {"7=\"" + std::string(255, 'x') + "\"", std::string(255, 'x')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entry);
        WriteHostFile("c/APPS/LANGLIB.DLL",
                      "[module]\nresources=yes\n[strings]\n" + row.entry + "\n");
        HINSTANCE got = LoadLibrary("LANGLIB");
        ASSERT_GE(got, HINSTANCE_ERROR);
        EXPECT_EQ(String(got, 7), row.expected);
        // Without this the next round's LoadLibrary would return the module still loaded, with the
        // previous row's string.
        FreeLibrary(got);
    }
}

TEST_F(Win16ResourceLibrary, RefusesABadFile) {
    struct Row {
        const char* label;
        std::string content;
        HINSTANCE expected;
    };
    const std::string head = "[module]\nresources=yes\n[strings]\n";
    // The NUL row gives its length, 7, because a plain literal would end at the NUL. The row over
    // 65536 bytes is only an overlong comment: 33 bytes of head, a semicolon, 65536 letters and a
    // newline, so the limit covers the whole file and not just its entries. Id 65536 is one past
    // the largest 16-bit id. The last row is well formed and returns its own refuse= number.
    const Row rows[] = {
        {"resources=no", "[module]\nresources=no\n", 11},
        {"resources empty", "[module]\nresources=\n", 11},
        {"resources twice", "[module]\nresources=yes\nresources=yes\n", 11},
        {"builtin and resources", "[module]\nbuiltin=VRCALLS\nresources=yes\n", 11},
        {"lacks in a resource library", "[module]\nresources=yes\nlacks=1\n", 11},
        {"two string tables", head + "1=\"a\"\n[strings]\n2=\"b\"\n", 11},
        {"id repeated", head + "1=\"a\"\n1=\"b\"\n", 11},
        {"id over 16 bits", head + "65536=\"a\"\n", 11},
        {"id in hex", head + "0x10=\"a\"\n", 11},
        {"id with a sign", head + "+1=\"a\"\n", 11},
        {"id not a number", head + "ok=\"a\"\n", 11},
        {"id without =", head + "1\n", 11},
        {"value not quoted", head + "1=OK\n", 11},
        {"no closing quote", head + "1=\"OK\n", 11},
        {"bytes after the quote", head + "1=\"OK\" x\n", 11},
        {"unknown escape", head + "1=\"\\q\"\n", 11},
        {"escape at the end", head + "1=\"\\\n", 11},
        {"escaped NUL", head + "1=\"\\x00\"\n", 11},
        {"one hex digit", head + "1=\"\\x1\"\n", 11},
        {"raw control byte", head + "1=\"a\tb\"\n", 11},
        {"raw DEL", head + "1=\"a\x7f\"\n", 11},
        {"256 bytes", head + "1=\"" + std::string(256, 'x') + "\"\n", 11},
        {"NUL byte", head + std::string("1=\"a\0\"\n", 7), 11},
        {"over 65536 bytes", head + ";" + std::string(65536, 'x') + "\n", 11},
        {"refused", "[module]\nresources=yes\nrefuse=20\n", 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        WriteHostFile("c/APPS/LANGLIB.DLL", row.content);
        EXPECT_EQ(LoadLibrary("LANGLIB"), row.expected);
        // A refused file must leave no module behind, or the next row would find the name taken.
        EXPECT_EQ(GetModuleHandle("LANGLIB"), 0);
    }
}

TEST_F(Win16ResourceLibrary, MayBeLargerThanABuiltInModuleFile) {
    std::string file = "[module]\nresources=yes\n[strings]\n";
    for (UINT id = 0; id < 250; ++id)
        file += std::to_string(id) + "=\"" + std::string(200, char('a' + id % 26)) + "\"\n";
    // The file comes to 51673 bytes: 33 of head, 250 lines of 204 bytes besides the id, and 640 id
    // digits. That lies between the two limits checked here.
    ASSERT_GT(file.size(), 4096u);
    ASSERT_LE(file.size(), 65536u);
    WriteHostFile("c/APPS/LANGLIB.DLL", file);
    HINSTANCE got = LoadLibrary("LANGLIB");
    ASSERT_GE(got, HINSTANCE_ERROR);
    // The last entry proves the table was read to its end; 249 % 26 is 15, so the letter is p.
    EXPECT_EQ(String(got, 249), std::string(200, char('a' + 249 % 26)));
    FreeLibrary(got);
}

TEST_F(Win16ResourceLibrary, ANameThatAnotherModuleHoldsIsRefused) {
    // This module is made in memory under the same name, so the file cannot count as another load
    // of it and gets 5.
    HINSTANCE strings = win16::testing::CreateStringModule("LANGLIB", {{1, "x"}});
    ASSERT_GE(strings, HINSTANCE_ERROR);
    WriteHostFile("c/APPS/LANGLIB.DLL", kLibrary);
    EXPECT_EQ(LoadLibrary("LANGLIB"), 5);
    win16::testing::DestroyModule(strings);
    HINSTANCE got = LoadLibrary("LANGLIB");
    ASSERT_GE(got, HINSTANCE_ERROR);
    FreeLibrary(got);
}

TEST_F(Win16ResourceLibrary, ABuiltInModuleWhoseNameItHoldsIsRefused) {
    WriteHostFile("c/APPS/VRCALLS.DLL", kLibrary);
    // The file is called NETCLI, but the module it stands for is VRCALLS, the name that the
    // resource library takes from its own file name. The clash is between module names, not file
    // names.
    WriteHostFile("c/APPS/NETCLI.DLL", "[module]\nbuiltin=VRCALLS\n");
    HINSTANCE strings = LoadLibrary("VRCALLS");
    ASSERT_GE(strings, HINSTANCE_ERROR);
    EXPECT_EQ(LoadLibrary("NETCLI"), 5);
    // The refused load must not have counted a use of the built-in, and the name must still lead
    // to the resource library.
    EXPECT_EQ(win16::testing::ModuleUsage("VRCALLS"), 0);
    EXPECT_EQ(GetModuleHandle("VRCALLS"), strings);
    FreeLibrary(strings);
    HINSTANCE builtin = LoadLibrary("NETCLI");
    ASSERT_GE(builtin, HINSTANCE_ERROR);
    EXPECT_EQ(LoadLibrary("VRCALLS"), 5) << "the resource library under the built-in's name";
    FreeLibrary(builtin);
}

TEST_F(Win16ResourceLibrary, ShutdownUnloadsWhatIsStillLoaded) {
    WriteHostFile("c/APPS/LANGLIB.DLL", kLibrary);
    HINSTANCE got = LoadLibrary("LANGLIB");
    ASSERT_GE(got, HINSTANCE_ERROR);
    // A second use, never freed, so the shutdown has to unload whatever the count is.
    ASSERT_GE(LoadLibrary("LANGLIB"), HINSTANCE_ERROR);
    // Booting again ends the world that held the library; the old handle must then be unknown.
    ASSERT_TRUE(Boot(qzwtest::kDefaultWorldIni, qzwtest::kDefaultWorldFiles)) << BootError();
    EXPECT_EQ(GetModuleUsage(got), 0);
    EXPECT_EQ(GetModuleHandle("LANGLIB"), 0);
}

} // namespace
