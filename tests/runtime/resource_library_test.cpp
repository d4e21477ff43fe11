// Resource libraries found through LANG_CFG, loaded, served and freed again; the compiled
// German library QZWDEU.DLL of the build stands for the suite's language libraries.
#include "settings/settings_world.h"

#include <qzwutil.h>
#include <win16/testing.h>
#include <win16/win16.h>
#include <win16/winsock.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qzwtest::WorldFile;

// Plants copies of the compiled library in a booted world, asks GETRESOURCESQZW for it by name or
// path, and checks which module answers and that freeing unloads it. StartWith comes first in each
// test: it boots the world with the wanted LANG_CFG and makes default_, the instance that must
// come back when nothing loads. String 101 tells the two apart, German from the library and
// English from the default. TaskSockets adds a program's own hold on the sockets library, through
// which the last tests watch what FREERESOURCESANDWINSOCKQZW does to the task's registration.
std::string CompiledLibrary() {
    std::ifstream in(std::string(QZW_LANG_DIR) + "/QZWDEU.DLL", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

const char* const kGerman = "Alle Rechte vorbehalten.";
const char* const kEnglish = "All rights reserved.";

class ResourceLibraryTest : public qzwtest::SettingsWorldTest {
protected:
    // An empty read means the compiled file could not be had. Stopping here keeps the tests from
    // planting an empty library and failing later for a reason that is hard to trace.
    void SetUp() override {
        SettingsWorldTest::SetUp();
        library_ = CompiledLibrary();
        ASSERT_FALSE(library_.empty()) << "QZWDEU.DLL was not built";
    }
    // default_ is still 0 when a test stopped before StartWith made the module.
    void TearDown() override {
        if (default_ != 0) win16::testing::DestroyModule(default_);
        SettingsWorldTest::TearDown();
    }

    // Boots with LANG_CFG in the per-user file ("" = no such key) and the files, loads the
    // library and makes the caller's own module, whose string 101 is English.
    void StartWith(const std::string& langCfg, std::vector<WorldFile> files) {
        std::string user = "[Paths]\n";
        if (!langCfg.empty()) user += "LANG_CFG=" + langCfg + "\n";
        // Keeps C:\LANG in the world even when no library is put there, so that such a row fails
        // to load for lack of the file and not of the directory.
        files.push_back({"c/LANG/", ""});
        Start("", user, files);
        // Table tests call StartWith once per row, so the module left by the row before is
        // destroyed before a new one takes its place.
        if (default_ != 0) win16::testing::DestroyModule(default_);
        default_ = win16::testing::CreateStringModule("APP", {{100, "OK"}, {101, kEnglish}});
        // In Win16 a value below HINSTANCE_ERROR is an error code, not an instance.
        ASSERT_GE(default_, HINSTANCE_ERROR);
    }

    // The buffer starts zeroed, so an id the module does not have reads as "" and simply fails the
    // comparison.
    static std::string String(HINSTANCE instance, UINT id) {
        char text[256] = {};
        LoadString(instance, id, text, sizeof text);
        return text;
    }
    static std::string FileName(HINSTANCE instance) {
        char path[128] = {};
        GetModuleFileName(instance, path, sizeof path);
        return path;
    }

    // Bytes of the compiled library, read once per test and planted again for each world that
    // needs a copy.
    std::string library_;
    // Owned by the fixture: replaced by each StartWith and destroyed in TearDown. 0 means none was
    // made yet.
    HINSTANCE default_ = 0;
};

TEST_F(ResourceLibraryTest, TheListComesBeforeThePlatformsSearchAndAPathIsLoadedAsGiven) {
    struct Row {
        const char* label;
        std::string langCfg;
        std::vector<std::string> places; // host paths that hold the library
        std::string name;
        const char* from; // nullptr: the default instance comes back
    };
    // C:\APPS acts as the current directory: DE\QZWDEU.DLL loads from C:\APPS\DE, and C:QZWDEU.DLL
    // from C:\APPS although the list names C:\LANG. A server entry turns into a network path, so
    // HOST/VOL:LANG is searched as \\HOST\VOL\LANG. A bare name needs its extension, while
    // D:\DE\QZWDEU gets .DLL added by the load.
    const Row rows[] = {
        {"on the list", "C:\\LANG", {"c/LANG/QZWDEU.DLL"}, "QZWDEU.DLL", "C:\\LANG\\QZWDEU.DLL"},
        {"second directory of the list",
         "D:\\NONE;C:\\LANG",
         {"c/LANG/QZWDEU.DLL"},
         "qzwdeu.dll",
         "C:\\LANG\\QZWDEU.DLL"},
        {"first directory that holds it",
         "C:\\LANG;D:\\",
         {"d/QZWDEU.DLL", "c/LANG/QZWDEU.DLL"},
         "QZWDEU.DLL",
         "C:\\LANG\\QZWDEU.DLL"},
        {"directory ending in a backslash",
         "C:\\LANG\\",
         {"c/LANG/QZWDEU.DLL"},
         "QZWDEU.DLL",
         "C:\\LANG\\QZWDEU.DLL"},
        {"on the list before the search order",
         "C:\\LANG",
         {"c/LANG/QZWDEU.DLL", "c/APPS/QZWDEU.DLL"},
         "QZWDEU.DLL",
         "C:\\LANG\\QZWDEU.DLL"},
        {"server and volume entry",
         "HOST/VOL:LANG",
         {"vol/LANG/QZWDEU.DLL"},
         "QZWDEU.DLL",
         "\\\\HOST\\VOL\\LANG\\QZWDEU.DLL"},
        {"not on the list: the platform's search",
         "C:\\LANG",
         {"c/WINDOWS/SYSTEM/QZWDEU.DLL"},
         "QZWDEU.DLL",
         "C:\\WINDOWS\\SYSTEM\\QZWDEU.DLL"},
        {"no list: the platform's search",
         "",
         {"c/APPS/QZWDEU.DLL"},
         "QZWDEU.DLL",
         "C:\\APPS\\QZWDEU.DLL"},
        {"nowhere", "C:\\LANG", {}, "QZWDEU.DLL", nullptr},
        {"outside the list and the search", "C:\\LANG", {"d/QZWDEU.DLL"}, "QZWDEU.DLL", nullptr},
        // The list search and the platform's probe look for the name as given.
        {"no extension", "C:\\LANG", {"c/LANG/QZWDEU.DLL"}, "QZWDEU", nullptr},
        // A path is loaded as it is and the list is not looked at.
        {"path with a backslash",
         "C:\\LANG",
         {"c/LANG/QZWDEU.DLL", "d/DE/QZWDEU.DLL"},
         "D:\\DE\\QZWDEU.DLL",
         "D:\\DE\\QZWDEU.DLL"},
        {"relative path: not looked for on the list",
         "C:\\LANG",
         {"c/LANG/DE/QZWDEU.DLL", "c/APPS/DE/QZWDEU.DLL"},
         "DE\\QZWDEU.DLL",
         "C:\\APPS\\DE\\QZWDEU.DLL"},
        {"path without extension", "", {"d/DE/QZWDEU.DLL"}, "D:\\DE\\QZWDEU", "D:\\DE\\QZWDEU.DLL"},
        {"drive and name",
         "C:\\LANG",
         {"c/LANG/QZWDEU.DLL", "c/APPS/QZWDEU.DLL"},
         "C:QZWDEU.DLL",
         "C:\\APPS\\QZWDEU.DLL"},
        {"path to nothing", "C:\\LANG", {"c/LANG/QZWDEU.DLL"}, "D:\\DE\\QZWDEU.DLL", nullptr},
        {"empty name", "C:\\LANG", {"c/LANG/QZWDEU.DLL"}, "", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // D:\DE exists in every row, so "path to nothing" tests a missing file in a directory that
        // is there.
        std::vector<WorldFile> files = {{"d/DE/", ""}};
        for (const std::string& place : row.places)
            files.push_back({place, library_});
        StartWith(row.langCfg, files);
        HINSTANCE got = GETRESOURCESQZW(row.name.c_str(), default_);
        if (row.from == nullptr) {
            EXPECT_EQ(got, default_);
            EXPECT_EQ(String(got, 101), kEnglish);
        } else {
            ASSERT_NE(got, default_);
            ASSERT_GE(got, HINSTANCE_ERROR);
            // The planted copies have the same content, so only the module's file name tells which
            // of them was loaded.
            EXPECT_EQ(FileName(got), row.from);
            EXPECT_EQ(String(got, 100), "OK");
            EXPECT_EQ(String(got, 101), kGerman);
            // The literal is split because a hex escape takes every hex digit that follows:
            // "\xdfe" would be one escape, not the byte 0xDF and the letter e.
            EXPECT_EQ(String(got, 104), "Gr\xf6\xdf"
                                        "e");
            // One call leaves one use, however many directories were tried before the library was
            // found.
            EXPECT_EQ(GetModuleUsage(got), 1);
        }
        // Called in the default rows too, where got equals default_ and the call must leave the
        // caller's instance alone.
        FREERESOURCESQZW(default_, got);
        EXPECT_EQ(GetModuleHandle("QZWDEU"), 0) << "the library stayed loaded";
        EXPECT_EQ(GetModuleUsage(default_), 1) << "the default instance was freed";
        // Removes this row's copies so that none of them can be found by the search of the next
        // row.
        for (const std::string& place : row.places)
            std::filesystem::remove(HostPath(place));
    }
}

TEST_F(ResourceLibraryTest, WhatDoesNotLoadGivesTheDefault) {
    struct Row {
        const char* label;
        std::string content;
    };
    const Row rows[] = {
        {"not a module file", "MZ this is no library"},
        {"empty", ""},
        {"a bad string table", "[module]\nresources=yes\n[strings]\n1=OK\n"},
        {"refused", "[module]\nresources=yes\nrefuse=20\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // One file is reached in two ways below, as a bare name through the list and as a full
        // path, and both must fall back to the default without leaving a module behind.
        StartWith("C:\\LANG", {{"c/LANG/QZWDEU.DLL", row.content}});
        EXPECT_EQ(GETRESOURCESQZW("QZWDEU.DLL", default_), default_);
        EXPECT_EQ(GETRESOURCESQZW("C:\\LANG\\QZWDEU.DLL", default_), default_);
        EXPECT_EQ(GetModuleHandle("QZWDEU"), 0);
    }
}

// The directory, a backslash and the name are tried as one path. The platform's paths end at
// 127 characters, so a directory found on the list leaves at most that for the whole path.
TEST_F(ResourceLibraryTest, PathsFromTheListLoadUpTo127Characters) {
    struct Row {
        std::size_t total; // directory + "\" + "QZWDEU.DLL"
        bool loads;
    };
    // The longest path that fits and the first that does not, so a limit off by one in either
    // direction fails a row.
    const Row rows[] = {{127, true}, {128, false}};
    for (const Row& row : rows) {
        // The backslash takes 1 character and QZWDEU.DLL takes 10, so a total of 127 needs a
        // directory of 116 characters and 128 one of 117.
        SCOPED_TRACE(row.total);
        // C:\ then components of at most 8 characters up to the length wanted.
        std::size_t directoryLength = row.total - 1 - 10;
        std::string dos = "C:", host = "c";
        // For 116 the loop adds twelve components of 8 and one of 5: 2 + 12 * 9 + 6 = 116. For 117
        // the last one has 6. The host path grows in step, so the file is planted where the DOS
        // path points.
        while (dos.size() < directoryLength) {
            // Characters left for this component once its own backslash is counted.
            std::size_t room = directoryLength - dos.size() - 1;
            std::string part(std::min<std::size_t>(room, 8), 'L');
            // With room 9, a component of 8 would leave a single character, too few for a
            // backslash and a name. Cutting it to 7 leaves 2, which the next round fills with
            // "\L".
            if (room > 8 && room - 8 < 2) part.resize(room - 2); // leave room for "\X"
            dos += "\\" + part;
            host += "/" + part;
        }
        ASSERT_EQ(dos.size(), directoryLength);
        StartWith(dos, {{host + "/QZWDEU.DLL", library_}});
        HINSTANCE got = GETRESOURCESQZW("QZWDEU.DLL", default_);
        EXPECT_EQ(got != default_, row.loads);
        // In the 128 row got is the default, and this call frees nothing.
        FREERESOURCESQZW(default_, got);
        EXPECT_EQ(GetModuleHandle("QZWDEU"), 0);
    }
}

TEST_F(ResourceLibraryTest, EachCallHoldsOneUseUntilFreed) {
    StartWith("C:\\LANG", {{"c/LANG/QZWDEU.DLL", library_}});
    HINSTANCE first = GETRESOURCESQZW("QZWDEU.DLL", default_);
    ASSERT_NE(first, default_);
    // The full path names the same file the list search found, so the platform gives the same
    // instance and raises its use count from 1 to 2.
    HINSTANCE second = GETRESOURCESQZW("C:\\LANG\\QZWDEU.DLL", default_);
    EXPECT_EQ(second, first);
    EXPECT_EQ(GetModuleUsage(first), 2);
    FREERESOURCESQZW(default_, first);
    EXPECT_EQ(GetModuleUsage(first), 1);
    // The second use keeps the library's strings within reach after the first is given back.
    EXPECT_EQ(String(first, 101), kGerman);
    FREERESOURCESQZW(default_, second);
    EXPECT_EQ(GetModuleHandle("QZWDEU"), 0);
}

TEST_F(ResourceLibraryTest, FreeingTheDefaultInstanceFreesNothing) {
    StartWith("C:\\LANG", {{"c/LANG/QZWDEU.DLL", library_}});
    // A caller whose own instance is a loaded library: freeing it as the default must not
    // release the caller's use.
    HINSTANCE library = GETRESOURCESQZW("QZWDEU.DLL", default_);
    ASSERT_NE(library, default_);
    // Both arguments are the same instance, which marks it as the caller's own, so its use count
    // must stay at 1. The next call passes another default and does release it.
    FREERESOURCESQZW(library, library);
    EXPECT_EQ(GetModuleUsage(library), 1);
    FREERESOURCESQZW(default_, library);
    EXPECT_EQ(GetModuleHandle("QZWDEU"), 0);
}

TEST_F(ResourceLibraryTest, NullNameGivesTheDefault) {
    StartWith("C:\\LANG", {{"c/LANG/QZWDEU.DLL", library_}});
    EXPECT_EQ(GETRESOURCESQZW(nullptr, default_), default_);
}

TEST_F(ResourceLibraryTest, FaultsLeaveNothingLoaded) {
    StartWith("C:\\LANG", {{"c/LANG/QZWDEU.DLL", library_}});
    qzwtest::SweepFaults([&](const char* kind, unsigned n) {
        SCOPED_TRACE(std::string(kind) + " " + std::to_string(n));
        HINSTANCE got = GETRESOURCESQZW("QZWDEU.DLL", default_);
        // Under a fault either result is accepted. If the library did come back it must serve its
        // strings, and in both cases the free must leave nothing loaded.
        if (got != default_) {
            EXPECT_EQ(String(got, 101), kGerman);
        }
        FREERESOURCESQZW(default_, got);
        EXPECT_EQ(GetModuleHandle("QZWDEU"), 0);
    });
}

// --- Freeing together with the task's use of the sockets library ---------------------------

// A program's own use of the sockets library, loaded through its own module file.
class TaskSockets {
public:
    // The entries are fetched by ordinal: 115 for WSAStartup, 116 for WSACleanup and 57 for
    // gethostname. When the load fails the pointers stay null and Loaded() is false.
    explicit TaskSockets(const char* file) : library_(LoadLibrary(file)) {
        if (library_ < HINSTANCE_ERROR) return;
        startup_ =
            reinterpret_cast<LPFN_WSASTARTUP>(GetProcAddress(library_, MAKEINTRESOURCE(115)));
        cleanup_ =
            reinterpret_cast<LPFN_WSACLEANUP>(GetProcAddress(library_, MAKEINTRESOURCE(116)));
        hostname_ =
            reinterpret_cast<LPFN_GETHOSTNAME>(GetProcAddress(library_, MAKEINTRESOURCE(57)));
    }
    ~TaskSockets() {
        if (library_ >= HINSTANCE_ERROR) FreeLibrary(library_);
    }
    // The program needs no WSACleanup of its own: unloading the library ends its
    // registration too.
    bool Loaded() const { return startup_ && hostname_; }
    // Asks for version 1.1. Each successful call adds a registration that takes one cleanup to
    // undo.
    bool Startup() {
        WSADATA data;
        return startup_(0x0101, &data) == 0;
    }
    // False when the module lacks WSACleanup or when the call is refused. The clean-up loop of the
    // row test relies on both to come to an end.
    bool Cleanup() { return cleanup_ != nullptr && cleanup_() == 0; }
    // gethostname works only for a registered task.
    bool Registered() {
        char name[64];
        return hostname_(name, sizeof name) == 0;
    }

private:
    // An instance, or an error code below HINSTANCE_ERROR, which the destructor must not free.
    HINSTANCE library_;
    LPFN_WSASTARTUP startup_ = nullptr;
    // May stay null in a loaded object: Loaded() does not ask for it, because one row uses a
    // module without ordinal 116.
    LPFN_WSACLEANUP cleanup_ = nullptr;
    LPFN_GETHOSTNAME hostname_ = nullptr;
};

// Both WINSOCK.DLL and WSOCK.DLL get this content and so lead to one built-in table. That lets a
// program be registered in it even when there is no winsock.dll to find.
const char* const kWinsockFile = "[module]\nbuiltin=WINSOCK\n";

TEST_F(ResourceLibraryTest, FreeingWithTheSocketsLibraryEndsOneRegistration) {
    struct Row {
        const char* label;
        std::string winsockDll; // C:\WINDOWS\SYSTEM\WINSOCK.DLL; "" = none
        const char* taskFile;   // the module file the program loads the library through
        int startups;           // WSAStartup calls of the program before the freeing call
        bool freesLibrary;      // the resource library is passed, not the default instance
        bool registeredAfter;
    };
    const char* const system = "C:\\WINDOWS\\SYSTEM\\WINSOCK.DLL";
    const char* const own = "C:\\NET\\WSOCK.DLL";
    // A cleanup takes away one registration, so one startup ends unregistered and two leave the
    // task registered. Where winsock.dll is missing, refuses to load or lacks an entry, the
    // registration stays. Leaving out ordinal 10 has the same effect as leaving out 116, so the
    // freeing call does not settle for WSACleanup alone. The resource library is released in each
    // row that passes it.
    const Row rows[] = {
        {"registered once", kWinsockFile, system, 1, true, false},
        {"registered twice: one is undone", kWinsockFile, system, 2, true, true},
        {"not registered: the refusal is not reported", kWinsockFile, system, 0, true, false},
        {"default instance: the sockets part all the same", kWinsockFile, system, 1, false, false},
        {"no winsock.dll", "", own, 1, true, true},
        {"winsock.dll refuses to load", "[module]\nbuiltin=WINSOCK\nrefuse=20\n", own, 1, true,
         true},
        {"winsock.dll lacks WSACleanup", "[module]\nbuiltin=WINSOCK\nlacks=116\n", system, 1, true,
         true},
        {"winsock.dll lacks another entry", "[module]\nbuiltin=WINSOCK\nlacks=10\n", system, 1,
         true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::vector<WorldFile> files = {{"c/LANG/QZWDEU.DLL", library_},
                                        {"c/NET/WSOCK.DLL", kWinsockFile}};
        if (!row.winsockDll.empty())
            files.push_back({"c/WINDOWS/SYSTEM/WINSOCK.DLL", row.winsockDll});
        StartWith("C:\\LANG", files);
        {
            // Lives in an inner block so that its destructor gives up the program's hold on the
            // table before the count is expected to be 0.
            TaskSockets sockets(row.taskFile);
            ASSERT_TRUE(sockets.Loaded());
            for (int i = 0; i < row.startups; ++i)
                ASSERT_TRUE(sockets.Startup());
            HINSTANCE library = GETRESOURCESQZW("QZWDEU.DLL", default_);
            ASSERT_NE(library, default_);
            // Passing default_ frees no resource library, but the sockets part must run all the
            // same.
            FREERESOURCESANDWINSOCKQZW(default_, row.freesLibrary ? library : default_);
            EXPECT_EQ(GetModuleUsage(library), row.freesLibrary ? 0 : 1);
            EXPECT_EQ(GetModuleUsage(default_), 1);
            EXPECT_EQ(sockets.Registered(), row.registeredAfter);
            // The one use left is the program's own; whatever the freeing call loaded for itself
            // has been given back.
            EXPECT_EQ(win16::testing::ModuleUsage("WINSOCK"), 1) << "the table stayed loaded";
            // In the default row the library still has its use and needs a free of its own.
            if (!row.freesLibrary) FREERESOURCESQZW(default_, library);
            // Undoes what is left, such as the second of two startups. Without WSACleanup in the
            // module Cleanup() is false, the loop stops, and the unload ends the registration.
            while (sockets.Registered() && sockets.Cleanup()) {
            }
        }
        EXPECT_EQ(win16::testing::ModuleUsage("WINSOCK"), 0);
        EXPECT_EQ(GetModuleHandle("QZWDEU"), 0);
        // The next row may need a world without this file. Where the row wrote none, remove just
        // returns false.
        std::filesystem::remove(HostPath("c/WINDOWS/SYSTEM/WINSOCK.DLL"));
    }
}

TEST_F(ResourceLibraryTest, FreeingWithTheSocketsLibraryReleasesBothAtEveryFault) {
    StartWith("C:\\LANG",
              {{"c/LANG/QZWDEU.DLL", library_}, {"c/WINDOWS/SYSTEM/WINSOCK.DLL", kWinsockFile}});
    // Held through the whole sweep, which is why the table's use count is expected to be 1 after
    // each round.
    TaskSockets sockets("WINSOCK.DLL");
    ASSERT_TRUE(sockets.Loaded());
    qzwtest::SweepFaults([&](const char* kind, unsigned n) {
        SCOPED_TRACE(std::string(kind) + " " + std::to_string(n));
        // Drops the sweep's fault while the library is loaded and the task registered. It is armed
        // again just before the freeing call, so that n counts only the allocations or locks made
        // by that call.
        win16::testing::DisarmFaults();
        HINSTANCE library = GETRESOURCESQZW("QZWDEU.DLL", default_);
        ASSERT_NE(library, default_);
        ASSERT_TRUE(sockets.Startup());
        if (std::string(kind) == "alloc")
            win16::testing::FailNthAllocation(n);
        else
            win16::testing::FailNthLock(n);
        FREERESOURCESANDWINSOCKQZW(default_, library);
        EXPECT_EQ(GetModuleHandle("QZWDEU"), 0);
        EXPECT_EQ(win16::testing::ModuleUsage("WINSOCK"), 1);
        // A fault can keep the freeing call from reaching WSACleanup. Undoing the registration
        // here makes each round start with none, so that registrations do not pile up.
        if (sockets.Registered()) sockets.Cleanup(); // the table could not be had
    });
    EXPECT_FALSE(sockets.Registered());
}

} // namespace
