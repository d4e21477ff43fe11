// The "Paths" lists: reading with precedence of the per-user file, adding and removing
// entries (with the 2048-byte block as a hard limit), and the token search.
#include "settings/settings_world.h"

#include <qzwutil.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using qzwtest::kGlobalFile;
using qzwtest::kUserFile;

class PathListsTest : public qzwtest::SettingsWorldTest {
protected:
    std::string UserList(const char* key) { return StoredUser("Paths", key); }
};

TEST_F(PathListsTest, ListsComeWholeFromTheFirstFileWithAValue) {
    Start("[Paths]\nGLOBAL=G:\\ONE;G:\\TWO\nBOTH=G:\\BOTH\nEMPTY=G:\\E\n",
          "[Paths]\nUSER=C:\\U\nBOTH=C:\\B1;C:\\B2\nEMPTY=\n");
    struct Row {
        const char* key;
        SHORT size;
        SHORT result;
        const char* text;
    } rows[] = {
        {"USER", 256, 4, "C:\\U"},
        {"BOTH", 256, 11, "C:\\B1;C:\\B2"},
        {"GLOBAL", 256, 13, "G:\\ONE;G:\\TWO"},
        {"EMPTY", 256, 4, "G:\\E"}, // an empty per-user value does not hide the global list
        {"NONE", 256, 0, ""},
        {"GLOBAL", 6, 5, "G:\\ON"},
        {"BOTH", 1, 0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " size " + std::to_string(row.size));
        char buffer[300];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(GETALLPATHSQZW(row.key, buffer, row.size), row.result);
        EXPECT_STREQ(buffer, row.text);
        EXPECT_EQ(buffer[row.size], '#');
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(GETKEYSTRINGQZW(row.key, buffer, row.size), row.result);
        EXPECT_STREQ(buffer, row.text);
    }
    char buffer[8] = "#######";
    EXPECT_EQ(GETALLPATHSQZW("USER", buffer, 0), 0);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(GETALLPATHSQZW(nullptr, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

TEST_F(PathListsTest, WithoutAnySettingsFileThereIsNoList) {
    Start("", "");
    char buffer[16] = "junk";
    EXPECT_EQ(GETALLPATHSQZW("PROFILE", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(HostExists(kUserFile));
}

TEST_F(PathListsTest, AddingAppendsAnEntryThatIsNotListed) {
    struct Row {
        const char* stored; // per-user value; nullptr = no key
        const char* entry;
        bool written;
        const char* after;
    } rows[] = {
        {"C:\\A;C:\\B", "C:\\NEW", true, "C:\\A;C:\\B;C:\\NEW"},
        {"C:\\A;C:\\B", "c:\\a", false, "C:\\A;C:\\B"},
        {"C:\\A;C:\\B", "C:\\B", false, "C:\\A;C:\\B"},
        {";C:\\A;;", "D:\\X", true, ";C:\\A;;;D:\\X"},
        {"C:\\A B", "C:\\A", true, "C:\\A B;C:\\A"},
        {"C:\\A", "C:\\A B", true, "C:\\A;C:\\A B"},
        {"", "C:\\NEW", false, ""},
        {nullptr, "C:\\NEW", false, "<missing>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.stored ? row.stored : "(none)") + " + " + row.entry);
        std::string user = "[Paths]\n";
        if (row.stored) user += std::string("L=") + row.stored + "\n";
        Start("[Paths]\nL=G:\\GLOBAL\n", user + "[Other]\nK=v\n");
        std::string before = ReadHostFile(kUserFile);
        SHORT result = ADDPATHTOINIQZW("L", row.entry);
        if (row.written) {
            EXPECT_GT(result, 0);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(ReadHostFile(kUserFile), before);
        }
        EXPECT_EQ(UserList("L"), row.after);
        EXPECT_EQ(StoredUser("Other", "K"), "v");
        win16::world::Shutdown();
    }
}

TEST_F(PathListsTest, AddingRefusesNullArgumentsAndAMissingPerUserFileIsMade) {
    Start("[Paths]\nL=G:\\GLOBAL\n", "");
    EXPECT_EQ(ADDPATHTOINIQZW("L", "C:\\X"), 0);
    // The per-user file is made for the addition, but the list is not copied into it.
    EXPECT_TRUE(HostExists(kUserFile));
    EXPECT_EQ(UserList("L"), "<missing>");
    EXPECT_EQ(ADDPATHTOINIQZW(nullptr, "C:\\X"), 0);
    EXPECT_EQ(ADDPATHTOINIQZW("L", nullptr), 0);
    EXPECT_EQ(REMOVEPATHFROMINIQZW(nullptr, "C:\\X"), 0);
    EXPECT_EQ(REMOVEPATHFROMINIQZW("L", nullptr), 0);
}

// A list of `length` characters: "C:\D0001;C:\D0002;..." cut or padded to the length.
std::string LongList(size_t length) {
    std::string list;
    for (int i = 1; list.size() < length; ++i) {
        char entry[16];
        std::snprintf(entry, sizeof entry, "%sC:\\D%04d", list.empty() ? "" : ";", i);
        list += entry;
    }
    list.resize(length);
    if (list.back() == ';') list.back() = 'X';
    return list;
}

TEST_F(PathListsTest, AddingStaysWithinTheListBlock) {
    struct Row {
        size_t listLength;
        size_t entryLength;
        bool written;
    } rows[] = {
        {2000, 45, true}, // 2000 + ";" + 45 = 2046 characters: the longest editable list
        // 2047 characters would fit the block with its NUL, but a list read back at that
        // length may have been cut, so nothing could edit it afterwards.
        {2000, 46, false},
        {2000, 47, false}, // 2048 characters would not leave room for the NUL
        {2044, 1, true},
        {2045, 1, false},
        {2046, 1, false},
        {2047, 1, false}, // a value of 2047 characters may have been cut by the read
        {3000, 1, false}, // longer than the block: never written back cut
        {10, 2040, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.listLength) + " + " + std::to_string(row.entryLength));
        std::string list = LongList(row.listLength);
        std::string entry = "E:\\" + std::string(row.entryLength, 'N');
        entry.resize(row.entryLength);
        Start("", "[Paths]\nL=" + list + "\n");
        std::string before = ReadHostFile(kUserFile);
        SHORT result = ADDPATHTOINIQZW("L", entry.c_str());
        if (row.written) {
            EXPECT_GT(result, 0);
            EXPECT_EQ(UserList("L"), list + ";" + entry);
            // The longer list can still be edited: the entry comes off again.
            EXPECT_GT(REMOVEPATHFROMINIQZW("L", entry.c_str()), 0);
            EXPECT_EQ(UserList("L"), ";" + list);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(ReadHostFile(kUserFile), before);
        }
        win16::world::Shutdown();
    }
}

TEST_F(PathListsTest, RemovingDropsEveryOccurrenceAndRebuildsTheList) {
    struct Row {
        const char* stored;
        const char* entry;
        SHORT removed;
        const char* after;
    } rows[] = {
        {"C:\\A;C:\\B;C:\\C", "C:\\B", 1, ";C:\\A;C:\\C"},
        {"C:\\A;C:\\B;C:\\A", "c:\\A", 1, ";C:\\B"},
        {"C:\\A;C:\\B", "C:\\X", 0, "C:\\A;C:\\B"},
        {"C:\\ONLY", "C:\\ONLY", 1, ""},
        {";;C:\\A;;C:\\B;", "C:\\B", 1, ";C:\\A"},
        {"C:\\A B;C:\\A", "C:\\A", 1, ";C:\\A B"},
        {"", "C:\\A", 0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.stored) + " - " + row.entry);
        Start("", std::string("[Paths]\nL=") + row.stored + "\n[Other]\nK=v\n");
        std::string before = ReadHostFile(kUserFile);
        SHORT result = REMOVEPATHFROMINIQZW("L", row.entry);
        if (row.removed) {
            EXPECT_GT(result, 0);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(ReadHostFile(kUserFile), before);
        }
        EXPECT_EQ(UserList("L"), row.after);
        EXPECT_EQ(StoredUser("Other", "K"), "v");
        win16::world::Shutdown();
    }
}

TEST_F(PathListsTest, RemovingNeverWritesBackACutList) {
    for (size_t length : {2047u, 3000u}) {
        SCOPED_TRACE(length);
        std::string list = "C:\\GONE;" + LongList(length - 8);
        Start("", "[Paths]\nL=" + list + "\n");
        std::string before = ReadHostFile(kUserFile);
        EXPECT_EQ(REMOVEPATHFROMINIQZW("L", "C:\\GONE"), 0);
        EXPECT_EQ(ReadHostFile(kUserFile), before);
        win16::world::Shutdown();
    }
    // One character less is read whole, and the rebuilt list is shorter.
    std::string list = "C:\\GONE;" + LongList(2046 - 8);
    Start("", "[Paths]\nL=" + list + "\n");
    EXPECT_GT(REMOVEPATHFROMINIQZW("L", "C:\\GONE"), 0);
    EXPECT_EQ(UserList("L"), ";" + LongList(2046 - 8));
}

TEST_F(PathListsTest, RefusedWritesReportZeroAndChangeNothing) {
    Start("[Paths]\nQZW_INI=R:\\\n", "", {{"r/QZW.INI", "[Paths]\nL=C:\\A;C:\\B\n"}});
    EXPECT_EQ(ADDPATHTOINIQZW("L", "C:\\C"), 0);
    EXPECT_EQ(REMOVEPATHFROMINIQZW("L", "C:\\A"), 0);
    EXPECT_EQ(ReadHostFile("r/QZW.INI"), "[Paths]\nL=C:\\A;C:\\B\n");
}

TEST_F(PathListsTest, EveryAllocationAndLockFailureChangesNothing) {
    Start("", "[Paths]\nL=C:\\A;C:\\B\n");
    const std::string before = ReadHostFile(kUserFile);
    qzwtest::SweepFaults([&](const char* kind, unsigned n) {
        SCOPED_TRACE(std::string(kind) + " " + std::to_string(n));
        SHORT added = ADDPATHTOINIQZW("L", "C:\\C");
        bool fired = win16::testing::FaultFired();
        if (fired) {
            EXPECT_EQ(added, 0);
            EXPECT_EQ(ReadHostFile(kUserFile), before);
        } else {
            EXPECT_GT(added, 0);
            EXPECT_EQ(UserList("L"), "C:\\A;C:\\B;C:\\C");
            WriteHostFile(kUserFile, before);
        }
    });
    qzwtest::SweepFaults([&](const char* kind, unsigned n) {
        SCOPED_TRACE(std::string(kind) + " " + std::to_string(n));
        SHORT removed = REMOVEPATHFROMINIQZW("L", "C:\\A");
        bool fired = win16::testing::FaultFired();
        if (fired) {
            EXPECT_EQ(removed, 0);
            EXPECT_EQ(ReadHostFile(kUserFile), before);
        } else {
            EXPECT_GT(removed, 0);
            EXPECT_EQ(UserList("L"), ";C:\\B");
            WriteHostFile(kUserFile, before);
        }
    });
}

TEST_F(PathListsTest, TokenSearchComparesWholeTokensWithoutCase) {
    struct Row {
        const char* buffer;
        const char* item;
        const char* delimiters;
        SHORT found;
        const char* after; // the buffer read as a string afterwards
    } rows[] = {
        {"A;B;C", "b", ";", 1, "A"},
        {"A;B;C", "A", ";", 1, "A"},
        {"A;B;C", "D", ";", 0, "A"},
        {"A;B;C", "A;B", ";", 0, "A"},
        {";;A;;B", "B", ";", 1, ";;A"},
        {"C:\\A B;C:\\C", "B;C:\\C", " ", 1, "C:\\A"},
        {"C:\\A B;C:\\C", "b", " ;", 1, "C:\\A"},
        {"ABC", "ab", ";", 0, "ABC"},
        {"", "", ";", 0, ""},
        {";;;", "", ";", 0, ";;;"},
        {"A,B", "A,B", nullptr, 1, "A,B"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.buffer) + " / " + row.item);
        char buffer[32];
        std::strcpy(buffer, row.buffer);
        EXPECT_EQ(SEARCHFORITEMINBUFFERQZW(buffer, row.item, row.delimiters), row.found);
        EXPECT_STREQ(buffer, row.after);
    }
    EXPECT_EQ(SEARCHFORITEMINBUFFERQZW(nullptr, "A", ";"), 0);
    char buffer[] = "A";
    EXPECT_EQ(SEARCHFORITEMINBUFFERQZW(buffer, nullptr, ";"), 0);
}

} // namespace
