// The module loader: module files found by the search order, error codes, use counts, the
// load entry and WEP, and the files' marks (QZWUTIL itself as a module: tests/platform).
#include "support/world_fixture.h"

#include <win16/testing.h>
#include <win16/win16.h>
#include <win16/world.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using win16::testing::ModuleLoadCount;
using win16::testing::ModuleUsage;

// --- Two small built-in modules that record what the loader does to them ---------------

struct ProbeData {
    // SetUp fills this with 0xA5A5 and tests write their own values, so what it holds later tells
    // whether the loader cleared the segment in between.
    WORD marker;
    BYTE bytes[30];
};
// The storage handed to the loader as LDRPROBE's data segment. There is one copy however often the
// module is loaded, and it outlives the test, so SetUp has to refill it.
ProbeData g_ProbeData;

struct Event {
    std::string what; // "main PROBE", "wep OTHER", ...
    // For a WEP event, the exit type the loader passed; 0 for a load entry, which has no such
    // argument.
    WORD argument;
};
// Both modules append here, so the order of entries across modules is the order in which the
// loader called them.
std::vector<Event> g_Events;

// The arguments and surroundings of one run of ProbeMain, copied during the call because the task
// and the data segment may have changed by the time a test looks.
struct MainCall {
    HINSTANCE instance;
    WORD data_segment;
    WORD heap_size;
    std::string command_line;
    HTASK task;
    WORD marker_seen; // the data segment's marker when the load entry starts
    DWORD data_bytes; // what the instance's selector spans
};
std::vector<MainCall> g_MainCalls;
// What ProbeMain returns next. A test sets it to 0 to make the load fail; SetUp puts 1 back, so a
// refusal does not leak into the next test.
SHORT g_ProbeMainResult = 1;

SHORT ProbeMain(HINSTANCE instance, WORD data_segment, WORD heap_size, LPSTR command_line) {
    g_Events.push_back({"main PROBE", 0});
    // A null command line is recorded as "?", which keeps it distinct from the empty string the
    // loader is expected to pass. The marker is read here because a value read after LoadLibrary
    // returns would not show what the entry itself found.
    g_MainCalls.push_back({instance, data_segment, heap_size, command_line ? command_line : "?",
                           GetCurrentTask(), g_ProbeData.marker, 0});
    return g_ProbeMainResult;
}
SHORT ProbeWep(SHORT exit_type) {
    g_Events.push_back({"wep PROBE", WORD(exit_type)});
    return 1;
}
SHORT OtherMain(HINSTANCE, WORD, WORD, LPSTR) {
    g_Events.push_back({"main OTHER", 0});
    return 1;
}
SHORT OtherWep(SHORT exit_type) {
    g_Events.push_back({"wep OTHER", WORD(exit_type)});
    return 1;
}

// Empty bodies are enough: the tests compare the addresses that GetProcAddress returns and never
// call through them.
void ProbeOne() {}
void ProbeTwo() {}
void ProbeFar() {}

// The ordinals leave a gap on purpose: 3 is not exported although there are three entries, which
// catches a lookup by position. 300 does not fit in a byte, so an ordinal cut to 8 bits would miss
// it.
const win16::BuiltinExport kProbeExports[] = {
    {1, "ProbeOne", &ProbeOne},
    {2, "ProbeTwo", &ProbeTwo},
    {300, "ProbeFar", &ProbeFar},
};
// The 3 is the length of kProbeExports and has to be changed with it.
const win16::BuiltinModule kProbe = {
    "LDRPROBE", kProbeExports, 3, ProbeMain, ProbeWep, &g_ProbeData, sizeof g_ProbeData,
};
// A module with no exports and no data segment. It is there to give the unload order a second WEP
// to compare with.
const win16::BuiltinModule kOther = {
    "LDROTHER", nullptr, 0, OtherMain, OtherWep, nullptr, 0,
};

// The initialiser runs once per process, before the tests start. SetUp therefore does not register
// the modules again, and they stay known to the loader through each Boot and Shutdown in these
// tests.
const bool kRegistered = [] {
    win16::RegisterBuiltinModule(&kProbe);
    win16::RegisterBuiltinModule(&kOther);
    return true;
}();

const char* const kProbeFile = "[module]\nbuiltin=LDRPROBE\n";
const char* const kOtherFile = "[module]\nbuiltin=LDROTHER\n";

class Win16Loader : public qzwtest::WorldTest {
protected:
    // The base class goes first because it boots the world these tests load into. The data segment
    // is then filled with 0xA5, not zeros, so that finding zeros after a load proves the loader
    // wrote them. The load counts are reset since tests compare them with exact numbers such as 1
    // and 2.
    void SetUp() override {
        WorldTest::SetUp();
        g_Events.clear();
        g_MainCalls.clear();
        g_ProbeMainResult = 1;
        std::memset(&g_ProbeData, 0xA5, sizeof g_ProbeData);
        win16::testing::ResetModuleLoadCounts();
    }

    std::string FileName(HINSTANCE instance) {
        // The buffer starts zeroed, so a handle that yields no file name gives an empty string and
        // not stray bytes.
        char path[128] = {};
        GetModuleFileName(instance, path, sizeof path);
        return path;
    }
};

// --- Finding the file -------------------------------------------------------------------

TEST_F(Win16Loader, FindsTheFileByTheSearchOrder) {
    // Host folders of the default world: current directory C:\APPS (also the program's),
    // Windows C:\WINDOWS, system C:\WINDOWS\SYSTEM.
    struct Row {
        std::vector<std::string> places; // host paths that hold a module file
        const char* name;
        HINSTANCE error; // 0: loads from `from`
        const char* from;
    };
    // Codes 2 and 3 are the DOS errors for file and path not found: a missing file gives 2, a
    // missing directory such as C:\NOWHERE gives 3. A name with no extension gets ".DLL", with or
    // without a path: "C:\LIB\LDRPROBE" finds LDRPROBE.DLL there.
    const Row rows[] = {
        {{"c/WINDOWS/SYSTEM/LDRPROBE.DLL"}, "LDRPROBE.DLL", 0, "C:\\WINDOWS\\SYSTEM\\LDRPROBE.DLL"},
        {{"c/WINDOWS/SYSTEM/LDRPROBE.DLL"}, "ldrprobe", 0, "C:\\WINDOWS\\SYSTEM\\LDRPROBE.DLL"},
        {{"c/WINDOWS/SYSTEM/LDRPROBE.DLL", "c/APPS/LDRPROBE.DLL"},
         "LDRPROBE",
         0,
         "C:\\APPS\\LDRPROBE.DLL"},
        {{"c/WINDOWS/SYSTEM/LDRPROBE.DLL", "c/WINDOWS/LDRPROBE.DLL"},
         "LDRPROBE",
         0,
         "C:\\WINDOWS\\LDRPROBE.DLL"},
        {{"c/WINDOWS/SYSTEM/LDRPROBE.MOD"}, "LDRPROBE.MOD", 0, "C:\\WINDOWS\\SYSTEM\\LDRPROBE.MOD"},
        // An extension is not replaced, and a name with one is not tried with ".DLL".
        {{"c/WINDOWS/SYSTEM/LDRPROBE.DLL"}, "LDRPROBE.MOD", 2, nullptr},
        {{"c/LIB/LDRPROBE.DLL"}, "C:\\LIB\\LDRPROBE.DLL", 0, "C:\\LIB\\LDRPROBE.DLL"},
        {{"c/LIB/LDRPROBE.DLL"}, "C:\\LIB\\LDRPROBE", 0, "C:\\LIB\\LDRPROBE.DLL"},
        {{"c/LIB/LDRPROBE.DLL"}, "LDRPROBE", 2, nullptr}, // C:\LIB is not searched
        {{}, "LDRPROBE", 2, nullptr},
        {{}, "C:\\NOWHERE\\LDRPROBE.DLL", 3, nullptr},
        {{}, "", 2, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " from " + std::to_string(row.places.size()) +
                     " places");
        for (const std::string& place : row.places)
            WriteHostFile(place, kProbeFile);
        HINSTANCE got = LoadLibrary(row.name);
        if (row.error != 0) {
            EXPECT_EQ(got, row.error);
        } else {
            // Values below HINSTANCE_ERROR (32) are error codes and the rest are handles, so this
            // has to hold before the handle is used.
            ASSERT_GE(got, HINSTANCE_ERROR);
            EXPECT_EQ(FileName(got), row.from);
            FreeLibrary(got);
        }
        EXPECT_EQ(ModuleUsage("LDRPROBE"), 0);
        // The files must go before the next row. The third row puts one in C:\APPS, which is
        // searched first, and left there it would win in the fourth row, where C:\WINDOWS is
        // expected.
        for (const std::string& place : row.places)
            std::filesystem::remove(HostPath(place));
    }
}

TEST_F(Win16Loader, SearchGoesOnToTheProgramDirectoryAndPath) {
    // The program's directory differs from the current one here, unlike in the default world, so
    // the two steps of the search can be told apart. No module file is put in C:\APPS, so the
    // current directory never answers.
    const std::string ini = "[machine]\nwindows=C:\\WINDOWS\nsystem=C:\\WINDOWS\\SYSTEM\n"
                            "path=C:\\BIN;C:\\TOOLS\n[drives]\nC=c\n"
                            "[task]\nprogram=C:\\PROG\\APP.EXE\ncwd=C:\\APPS\n";
    struct Row {
        std::vector<std::string> places;
        const char* from;
    };
    // Each row after the first adds a place searched earlier than the one that won before, and the
    // new place must win. Together they prove the order system, program directory, C:\BIN,
    // C:\TOOLS.
    const Row rows[] = {
        {{"c/TOOLS/LDRPROBE.DLL"}, "C:\\TOOLS\\LDRPROBE.DLL"},
        {{"c/TOOLS/LDRPROBE.DLL", "c/BIN/LDRPROBE.DLL"}, "C:\\BIN\\LDRPROBE.DLL"},
        {{"c/BIN/LDRPROBE.DLL", "c/PROG/LDRPROBE.DLL"}, "C:\\PROG\\LDRPROBE.DLL"},
        {{"c/PROG/LDRPROBE.DLL", "c/WINDOWS/SYSTEM/LDRPROBE.DLL"},
         "C:\\WINDOWS\\SYSTEM\\LDRPROBE.DLL"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.from);
        std::vector<qzwtest::WorldFile> files = {
            {"c/WINDOWS/SYSTEM/", ""}, {"c/APPS/", ""}, {"c/PROG/", ""}, {"c/BIN/", ""},
            {"c/TOOLS/", ""},
        };
        for (const std::string& place : row.places)
            files.push_back({place, kProbeFile});
        // The world is booted again for each row with the machine, drive and task settings above
        // in place of the default ones.
        ASSERT_TRUE(Boot(ini, files)) << BootError();
        HINSTANCE got = LoadLibrary("LDRPROBE");
        ASSERT_GE(got, HINSTANCE_ERROR);
        EXPECT_EQ(FileName(got), row.from);
        FreeLibrary(got);
        for (const std::string& place : row.places)
            std::filesystem::remove(HostPath(place));
    }
}

TEST_F(Win16Loader, RefusesWhatIsNotAModuleFile) {
    struct Row {
        const char* label;
        std::string content;
        HINSTANCE expected;
    };
    // The executable row gives its length, 8, because the bytes contain NULs and a plain literal
    // would end at the first. The refuse rows bracket the accepted range: 1 and 32 make the file
    // itself invalid (11), while 2, 20 and 0x1F (31) come back as the error. In the last row the
    // excess is a comment, so size alone, 4128 bytes, is the reason for refusal.
    const Row rows[] = {
        {"empty", "", 11},
        {"executable bytes", std::string("MZ\x90\0\3\0\0\0", 8) + "[module]\nbuiltin=LDRPROBE\n",
         11},
        {"no [module]", "[other]\nbuiltin=LDRPROBE\n", 11},
        {"no builtin", "[module]\nlacks=1\n", 11},
        {"unknown builtin", "[module]\nbuiltin=NOSUCH\n", 11},
        {"empty builtin", "[module]\nbuiltin=\n", 11},
        {"unknown key", "[module]\nbuiltin=LDRPROBE\nlack=2\n", 11},
        {"key without =", "[module]\nbuiltin=LDRPROBE\nrefuse\n", 11},
        {"repeated key", "[module]\nbuiltin=LDRPROBE\nbuiltin=LDROTHER\n", 11},
        {"lacks not a number", "[module]\nbuiltin=LDRPROBE\nlacks=one\n", 11},
        {"lacks ordinal 0", "[module]\nbuiltin=LDRPROBE\nlacks=0\n", 11},
        {"lacks over 16 bits", "[module]\nbuiltin=LDRPROBE\nlacks=65536\n", 11},
        {"lacks empty item", "[module]\nbuiltin=LDRPROBE\nlacks=1,,2\n", 11},
        {"lacks trailing comma", "[module]\nbuiltin=LDRPROBE\nlacks=1,\n", 11},
        {"refuse 1", "[module]\nbuiltin=LDRPROBE\nrefuse=1\n", 11},
        {"refuse 32", "[module]\nbuiltin=LDRPROBE\nrefuse=32\n", 11},
        {"refuse 20", "[module]\nbuiltin=LDRPROBE\nrefuse=20\n", 20},
        {"refuse 2", "[module]\nbuiltin=LDRPROBE\nrefuse=2\n", 2},
        {"refuse 0x1F", "[module]\nbuiltin=LDRPROBE\nrefuse=0x1F\n", 31},
        {"over 4096 bytes", "[module]\nbuiltin=LDRPROBE\n;" + std::string(4100, 'x') + "\n", 11},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The rows overwrite one file, so the loader must take the new text at the next call. An
        // answer kept from the row before would show: "refuse 2" would give 20.
        WriteHostFile("c/WINDOWS/SYSTEM/LDRPROBE.DLL", row.content);
        EXPECT_EQ(LoadLibrary("LDRPROBE.DLL"), row.expected);
        EXPECT_EQ(ModuleUsage("LDRPROBE"), 0);
    }
    // Checked after the loop because the count adds up over all rows: a single run of the load
    // entry for any refused file would make it nonzero.
    EXPECT_EQ(ModuleLoadCount("LDRPROBE"), 0u) << "a refused file ran the load entry";
    EXPECT_TRUE(g_Events.empty());
}

TEST_F(Win16Loader, ModuleFilesLoadWhateverTheirCaseSpacingAndComments) {
    // Taken together: section, key and module names ignore case, CRLF line ends and blanks around
    // "=" and "," are accepted, ";" starts a comment even after a value, and other sections are
    // passed over. An empty "lacks=" means no ordinals, though an empty "builtin=" is refused.
    // Numbers may be hexadecimal: 0x12C is 300.
    const char* const files[] = {
        "[module]\nbuiltin=LDRPROBE\n",
        "[Module]\r\nBuiltIn = ldrprobe ; the probe\r\n",
        "; a comment first\n[other]\nx=1\n[module]\nbuiltin=LDRPROBE\nlacks=\n",
        "[module]\nbuiltin=LDRPROBE\nlacks= 2 , 0x12C\n",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        WriteHostFile("c/WINDOWS/SYSTEM/LDRPROBE.DLL", file);
        HINSTANCE got = LoadLibrary("LDRPROBE.DLL");
        ASSERT_GE(got, HINSTANCE_ERROR);
        FreeLibrary(got);
    }
}

// --- Use counts, load entry and WEP ------------------------------------------------------

TEST_F(Win16Loader, SecondLoadRaisesTheUseCountOnly) {
    WriteHostFile("c/WINDOWS/SYSTEM/LDRPROBE.DLL", kProbeFile);
    WriteHostFile("c/APPS/ALIAS.DLL", kProbeFile); // another file, the same module
    HINSTANCE first = LoadLibrary("LDRPROBE");
    ASSERT_GE(first, HINSTANCE_ERROR);
    EXPECT_EQ(LoadLibrary("LDRPROBE.DLL"), first);
    // The file differs but names the same built-in module, so the loader returns the existing
    // handle. Identity goes by the module, not by the path.
    EXPECT_EQ(LoadLibrary("ALIAS"), first);
    EXPECT_EQ(GetModuleUsage(first), 3);
    EXPECT_EQ(ModuleUsage("LDRPROBE"), 3);
    EXPECT_EQ(win16::testing::ModuleUsageTotal(), 3u) << "the census counts every load";
    // The load count follows runs of the load entry, not calls of LoadLibrary: three loads give a
    // use count of 3 and a load count of 1.
    EXPECT_EQ(ModuleLoadCount("LDRPROBE"), 1u);
    EXPECT_EQ(FileName(first), "C:\\WINDOWS\\SYSTEM\\LDRPROBE.DLL") << "the first load's file";

    FreeLibrary(first);
    FreeLibrary(first);
    EXPECT_EQ(GetModuleUsage(first), 1);
    // The one event is "main PROBE" from the first load. Two of the three uses have been given
    // back by now, and neither may run WEP.
    ASSERT_EQ(g_Events.size(), 1u) << "WEP ran before the last FreeLibrary";
    FreeLibrary(first);
    ASSERT_EQ(g_Events.size(), 2u);
    EXPECT_EQ(g_Events[1].what, "wep PROBE");
    EXPECT_EQ(g_Events[1].argument, WEP_FREE_DLL);
    EXPECT_EQ(GetModuleUsage(first), 0);
    EXPECT_EQ(ModuleUsage("LDRPROBE"), 0);
    EXPECT_EQ(GetModuleHandle("LDRPROBE"), 0);
    // The handle is dead after the last free, and lookups through it must fail although the
    // built-in module's functions still exist in the process.
    EXPECT_EQ(GetProcAddress(first, MAKEINTRESOURCE(1)), nullptr);

    FreeLibrary(first); // a stale handle does nothing
    EXPECT_EQ(g_Events.size(), 2u);

    // After a full unload the next load is a first load again and runs the load entry a second
    // time.
    HINSTANCE again = LoadLibrary("LDRPROBE");
    ASSERT_GE(again, HINSTANCE_ERROR);
    EXPECT_EQ(ModuleLoadCount("LDRPROBE"), 2u);
    FreeLibrary(again);
}

TEST_F(Win16Loader, LoadEntryGetsInstanceDataSegmentAndTask) {
    WriteHostFile("c/WINDOWS/SYSTEM/LDRPROBE.DLL", kProbeFile);
    // A second task is made current so that the task seen by the load entry can be told from the
    // one the world started with.
    HTASK second = win16::world::CreateTask("C:\\APPS\\TWO.EXE", "C:\\APPS");
    ASSERT_NE(second, 0);
    win16::world::SetCurrentTask(second);
    HINSTANCE got = LoadLibrary("LDRPROBE");
    ASSERT_GE(got, HINSTANCE_ERROR);
    ASSERT_EQ(g_MainCalls.size(), 1u);
    const MainCall& call = g_MainCalls[0];
    EXPECT_EQ(call.instance, got);
    EXPECT_EQ(call.data_segment, got) << "a DLL's instance is its data segment";
    EXPECT_EQ(call.heap_size, 0);
    // An empty string, not a null pointer: ProbeMain would have recorded null as "?".
    EXPECT_EQ(call.command_line, "");
    EXPECT_EQ(call.task, second);
    EXPECT_EQ(call.marker_seen, 0) << "data segment not zeroed before the load entry";
    // ProbeMain does not write to its segment, so after the load all 32 bytes must still be zero.
    // This covers the bytes behind the marker, which marker_seen does not.
    ProbeData zero{};
    EXPECT_EQ(std::memcmp(&g_ProbeData, &zero, sizeof zero), 0);

    // The instance's selector reaches the data segment, as DS:offset would.
    g_ProbeData.marker = 0x4321;
    // A far address packs the selector in the high word and the offset in the low word: instance
    // 0x1234 with offset 0 gives 0x12340000. Comparing addresses shows that the selector maps
    // g_ProbeData itself and not a copy of it.
    LPVOID through = MapSL((DWORD(got) << 16) | 0);
    EXPECT_EQ(through, static_cast<LPVOID>(&g_ProbeData));
    FreeLibrary(got);
}

TEST_F(Win16Loader, LoadEntryReturningZeroRefusesTheLoad) {
    WriteHostFile("c/WINDOWS/SYSTEM/LDRPROBE.DLL", kProbeFile);
    g_ProbeMainResult = 0;
    // The load entry only says 0 for failure; the loader turns that into error 20.
    EXPECT_EQ(LoadLibrary("LDRPROBE"), 20);
    EXPECT_EQ(ModuleUsage("LDRPROBE"), 0);
    EXPECT_EQ(GetModuleHandle("LDRPROBE"), 0);
    // The load entry did run, so the failed attempt counts, although the module is left with no
    // use and no handle.
    EXPECT_EQ(ModuleLoadCount("LDRPROBE"), 1u);
    ASSERT_EQ(g_Events.size(), 1u) << "WEP ran for a refused load";

    g_ProbeMainResult = 1;
    // The refusal must leave nothing behind: the same file loads at the next try, with the load
    // entry run anew and a use count of 1 rather than 2.
    HINSTANCE got = LoadLibrary("LDRPROBE");
    ASSERT_GE(got, HINSTANCE_ERROR);
    EXPECT_EQ(ModuleLoadCount("LDRPROBE"), 2u);
    EXPECT_EQ(GetModuleUsage(got), 1);
    FreeLibrary(got);
}

TEST_F(Win16Loader, DataSegmentStartsZeroedAtEveryFirstLoad) {
    WriteHostFile("c/WINDOWS/SYSTEM/LDRPROBE.DLL", kProbeFile);
    HINSTANCE got = LoadLibrary("LDRPROBE");
    ASSERT_GE(got, HINSTANCE_ERROR);
    // A nonzero value written after the first load serves twice: it must survive the second load,
    // and it must be gone when the module is loaded again after its last free.
    g_ProbeData.marker = 0x1234;
    EXPECT_EQ(LoadLibrary("LDRPROBE"), got);
    EXPECT_EQ(g_ProbeData.marker, 0x1234) << "a second load zeroed the shared data";
    FreeLibrary(got);
    FreeLibrary(got);
    got = LoadLibrary("LDRPROBE");
    ASSERT_GE(got, HINSTANCE_ERROR);
    ASSERT_EQ(g_MainCalls.size(), 2u);
    EXPECT_EQ(g_MainCalls[1].marker_seen, 0);
    FreeLibrary(got);
}

TEST_F(Win16Loader, ShutdownUnloadsTheLastLoadedFirst) {
    WriteHostFile("c/WINDOWS/SYSTEM/LDRPROBE.DLL", kProbeFile);
    WriteHostFile("c/WINDOWS/SYSTEM/LDROTHER.DLL", kOtherFile);
    ASSERT_GE(LoadLibrary("LDRPROBE"), HINSTANCE_ERROR);
    ASSERT_GE(LoadLibrary("LDRPROBE"), HINSTANCE_ERROR);
    ASSERT_GE(LoadLibrary("LDROTHER"), HINSTANCE_ERROR);
    // Drops the two "main" events, so that the list holds just what Shutdown causes.
    g_Events.clear();
    win16::world::Shutdown();
    // LDRPROBE still has a use count of 2, yet its WEP runs once: at shutdown modules are unloaded
    // whatever their count. OTHER was loaded last and so goes first.
    ASSERT_EQ(g_Events.size(), 2u);
    EXPECT_EQ(g_Events[0].what, "wep OTHER");
    EXPECT_EQ(g_Events[0].argument, WEP_SYSTEM_EXIT);
    EXPECT_EQ(g_Events[1].what, "wep PROBE");
    EXPECT_EQ(g_Events[1].argument, WEP_SYSTEM_EXIT);
    EXPECT_EQ(ModuleUsage("LDRPROBE"), 0);
    EXPECT_EQ(ModuleUsage("LDROTHER"), 0);
}

// --- Marks ----------------------------------------------------------------------------------

TEST_F(Win16Loader, LacksHidesOrdinalsByOrdinalAndByName) {
    WriteHostFile("c/WINDOWS/SYSTEM/LDRPROBE.DLL", "[module]\nbuiltin=LDRPROBE\nlacks=2,300\n");
    HINSTANCE got = LoadLibrary("LDRPROBE");
    ASSERT_GE(got, HINSTANCE_ERROR);
    struct Row {
        LPCSTR name;
        const char* label;
        FARPROC expected;
    };
    // A lacked ordinal must be hidden on both ways in. "ProbeTwo" has ordinal 2, so lacks=2 has to
    // make the lookup by name fail as well, with the same null as for an entry that never existed.
    const Row rows[] = {
        {MAKEINTRESOURCE(1), "@1", &ProbeOne},
        {MAKEINTRESOURCE(2), "@2 lacked", nullptr},
        {MAKEINTRESOURCE(300), "@300 lacked", nullptr},
        {MAKEINTRESOURCE(3), "@3 not exported", nullptr},
        {MAKEINTRESOURCE(0), "@0", nullptr},
        {"ProbeOne", "by name", &ProbeOne},
        {"PROBEONE", "by name, other case", &ProbeOne},
        {"ProbeTwo", "by name, lacked", nullptr},
        {"ProbeNone", "unknown name", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(GetProcAddress(got, row.name), row.expected);
    }
    // The module has to be fully unloaded before the file is rewritten, so that the next
    // LoadLibrary is a first load and takes its marks from the new text.
    FreeLibrary(got);

    // The marks belong to the file: without them the module has its every entry.
    WriteHostFile("c/WINDOWS/SYSTEM/LDRPROBE.DLL", kProbeFile);
    got = LoadLibrary("LDRPROBE");
    ASSERT_GE(got, HINSTANCE_ERROR);
    EXPECT_EQ(GetProcAddress(got, MAKEINTRESOURCE(2)), &ProbeTwo);
    EXPECT_EQ(GetProcAddress(got, MAKEINTRESOURCE(300)), &ProbeFar);
    FreeLibrary(got);
}

TEST_F(Win16Loader, RefuseMarkFailsEvenWhenTheModuleIsLoaded) {
    WriteHostFile("c/WINDOWS/SYSTEM/LDRPROBE.DLL", kProbeFile);
    WriteHostFile("c/WINDOWS/SYSTEM/BROKEN.DLL", "[module]\nbuiltin=LDRPROBE\nrefuse=21\n");
    HINSTANCE got = LoadLibrary("LDRPROBE");
    ASSERT_GE(got, HINSTANCE_ERROR);
    // The mark is honoured before the loaded module is handed back. The failed call must not raise
    // the use count either, or the single FreeLibrary below would leave the module loaded.
    EXPECT_EQ(LoadLibrary("BROKEN"), 21);
    EXPECT_EQ(GetModuleUsage(got), 1);
    FreeLibrary(got);
}

// --- Handles, names and procedure instances ------------------------------------------------

TEST_F(Win16Loader, ModuleHandleGoesByTheModuleNameNotTheFileItCameFrom) {
    WriteHostFile("c/APPS/ALIAS.DLL", kProbeFile);
    HINSTANCE got = LoadLibrary("ALIAS");
    ASSERT_GE(got, HINSTANCE_ERROR);
    struct Row {
        const char* name;
        HMODULE expected;
    };
    // The directory and extension are stripped before comparing, so "C:\X\LDRPROBE.DLL" matches
    // although the module came from C:\APPS. "ALIAS" fails because the file's name is not the
    // module's.
    const Row rows[] = {
        {"LDRPROBE", got},
        {"ldrprobe", got},
        {"LDRPROBE.DLL", got},
        {"C:\\X\\LDRPROBE.DLL", got},
        {"ALIAS", 0},
        {"LDROTHER", 0},
        {"", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GetModuleHandle(row.name), row.expected);
    }
    FreeLibrary(got);
}

// In 932 the name is split as the file calls split paths: a trail byte 0x5C is no
// separator, a "/" after a lead byte is one. A resource library takes its name the same way.
TEST_F(Win16Loader, ModuleNamesStepOverDoubleByteCharacters) {
    // The code page belongs to the booted world, so the default one has to be replaced by a
    // machine set to 932 before any name is split.
    ASSERT_TRUE(Boot(std::string(qzwtest::kDefaultWorldIni) + "[machine]\ncodepage=932\n",
                     qzwtest::kDefaultWorldFiles))
        << BootError();
    WriteHostFile("c/APPS/ALIAS.DLL", kProbeFile);
    HINSTANCE got = LoadLibrary("ALIAS");
    ASSERT_GE(got, HINSTANCE_ERROR);
    WriteHostFile("c/APPS/\x95\\STR.DLL", "[module]\nresources=yes\n");
    HINSTANCE strings = LoadLibrary("\x95\\STR.DLL");
    ASSERT_GE(strings, HINSTANCE_ERROR);
    struct Row {
        const char* name;
        HMODULE expected;
    };
    // In "\x95\\LDRPROBE" the lead byte 0x95 takes the 0x5C as its trail byte, so the name is that
    // character plus LDRPROBE and matches nothing. 0x2F cannot be a trail byte, so after 0x95 the
    // "/" still separates. In "\x82\x61\\" the character is complete at 0x61, and the backslash
    // that follows is a real separator. "STR" fails for the same reason as the first row: the
    // library's name includes its leading character.
    const Row rows[] = {
        {"C:\\X\\\x95\\LDRPROBE", 0},
        {"C:\\X\\\x95\\LDRPROBE.DLL", 0},
        {"C:\\X\\\x95/LDRPROBE", got},
        {"C:\\X\\\x82\x61\\LDRPROBE", got},
        {"STR", 0},
        {"\x95\\STR", strings},
        {"C:\\APPS\\\x95\\STR.DLL", strings},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GetModuleHandle(row.name), row.expected);
    }
    FreeLibrary(strings);
    FreeLibrary(got);
}

TEST_F(Win16Loader, ModuleFileNameIsCutToTheBuffer) {
    WriteHostFile("c/APPS/ALIAS.DLL", kProbeFile);
    HINSTANCE got = LoadLibrary("ALIAS");
    ASSERT_GE(got, HINSTANCE_ERROR);
    const std::string full = "C:\\APPS\\ALIAS.DLL"; // 17 characters
    struct Row {
        SHORT size;
        SHORT expected;
    };
    // The size counts the NUL but the result does not: 18 holds all 17 characters, 17 holds 16,
    // and 1 leaves room for the NUL alone.
    const Row rows[] = {{18, 17}, {17, 16}, {5, 4}, {1, 0}, {100, 17}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        char buffer[120];
        // The filler makes stray writes visible. With size 100 the NUL is at index 17 and index 18
        // must still be "#", so the rest of the buffer is not padded either.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(GetModuleFileName(got, buffer, row.size), row.expected);
        EXPECT_EQ(std::string(buffer), full.substr(0, row.expected));
        EXPECT_EQ(buffer[row.expected + 1], '#') << "wrote past the NUL";
    }
    char untouched[4] = "abc";
    // With size 0 there is no room even for the NUL, so the buffer must stay as it was.
    EXPECT_EQ(GetModuleFileName(got, untouched, 0), 0);
    EXPECT_STREQ(untouched, "abc");
    FreeLibrary(got);
    // The handle is stale after the last free, and a stale handle has no file name: the result is
    // 0 even with room in the buffer.
    EXPECT_EQ(GetModuleFileName(got, untouched, 4), 0);
}

TEST_F(Win16Loader, ProcInstanceOfADllIsTheProcItself) {
    WriteHostFile("c/APPS/ALIAS.DLL", kProbeFile);
    HINSTANCE got = LoadLibrary("ALIAS");
    ASSERT_GE(got, HINSTANCE_ERROR);
    FARPROC proc = GetProcAddress(got, MAKEINTRESOURCE(1));
    // A DLL's functions use the DLL's own data segment, so no thunk is needed to bind one to an
    // instance.
    EXPECT_EQ(MakeProcInstance(proc, got), proc);
    // Since no thunk was made, this call receives the plain procedure address and has to accept
    // it.
    FreeProcInstance(proc);
    FreeLibrary(got);
}

} // namespace
