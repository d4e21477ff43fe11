// Reads with fallback to the global file, writes to the per-user file, and the saved window
// rectangles.
#include "settings/settings_world.h"

#include <qzwutil.h>

#include <cstring>
#include <string>

namespace {

using qzwtest::kGlobalFile;
using qzwtest::kUserFile;

const char kGlobal[] = "[App]\n"
                       "Both=global\n"
                       "GlobalOnly=from global\n"
                       "Marker=global for marker\n"
                       "Empty=global for empty\n"
                       "Long=global long value\n"
                       "Num=7\n"
                       "NumBoth=70\n"
                       "NumMinus=71\n"
                       "Neg=-12\n"
                       "[Win]\n"
                       "Left=99\n";
const char kUser[] = "[App]\n"
                     "Both=user\n"
                     "UserOnly=from user\n"
                     "Marker=NOVALUE\n"
                     "Lower=novalue\n"
                     "Empty=\n"
                     "LongMarker=NOVALUEX\n"
                     "Short=abcdef\n"
                     "NumBoth=5\n"
                     "NumMinus=-1\n"
                     "NumWrap=65535\n"
                     "NumText=abc\n"
                     "[Win]\n"
                     "Top=20\n";

class SettingsAccessTest : public qzwtest::SettingsWorldTest {};

struct StringRow {
    const char* key;
    const char* defaultValue;
    SHORT size;
    SHORT result;
    const char* text;
};

// A 64-byte buffer filled with a sentinel: nothing may be written at or past `size`.
void ExpectStringRead(const StringRow& row) {
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(GETINISTRINGQZW("App", row.key, row.defaultValue, buffer, row.size), row.result);
    if (row.size > 0) {
        EXPECT_STREQ(buffer, row.text);
    }
    for (int i = row.size > 0 ? row.size : 0; i < static_cast<int>(sizeof buffer); ++i)
        ASSERT_EQ(buffer[i], '#') << "byte " << i << " written past the size";
}

TEST_F(SettingsAccessTest, StringReadsFallBackToTheGlobalFileThenTheDefault) {
    Start(kGlobal, kUser);
    const StringRow rows[] = {
        {"Both", "def", 64, 4, "user"},
        {"UserOnly", "def", 64, 9, "from user"},
        {"GlobalOnly", "def", 64, 11, "from global"},
        {"Marker", "def", 64, 17, "global for marker"},
        {"Lower", "def", 64, 7, "novalue"},
        {"Empty", "def", 64, 0, ""},
        {"Nowhere", "def", 64, 3, "def"},
        {"Nowhere", "a default too long", 8, 7, "a defau"},
        {"Long", "def", 8, 7, "global "},
        // Buffers of 8 bytes or fewer cannot hold the marker and a longer value apart.
        {"LongMarker", "def", 8, 7, "NOVALUE"},
        {"LongMarker", "def", 64, 8, "NOVALUEX"},
        {"Short", "def", 4, 3, "abc"},
        {"Nowhere", "xy", 4, 2, "xy"},
        {"GlobalOnly", "def", 4, 3, "fro"},
        {"Both", "def", 1, 0, ""},
        {"Both", "def", 0, 0, ""},
        {"Both", "def", -5, 0, ""},
    };
    for (const StringRow& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " size " + std::to_string(row.size));
        ExpectStringRead(row);
    }
}

TEST_F(SettingsAccessTest, StringReadsWithoutAGlobalFileGiveTheDefault) {
    Start("", kUser);
    const StringRow rows[] = {
        {"Both", "def", 64, 4, "user"},  {"GlobalOnly", "def", 64, 3, "def"},
        {"Marker", "def", 64, 3, "def"}, {"Nowhere", "0123456789", 6, 5, "01234"},
        {"Nowhere", nullptr, 6, 0, ""},
    };
    for (const StringRow& row : rows) {
        SCOPED_TRACE(row.key);
        ExpectStringRead(row);
    }
}

TEST_F(SettingsAccessTest, StringReadsWithoutAPerUserFileUseTheGlobalFile) {
    Start(kGlobal, "");
    ExpectStringRead({"Both", "def", 64, 6, "global"});
    ExpectStringRead({"UserOnly", "def", 64, 3, "def"});
    EXPECT_FALSE(HostExists(kUserFile)) << "a read created the per-user file";
}

TEST_F(SettingsAccessTest, IntegerReadsFallBackToTheGlobalFileThenTheDefault) {
    Start(kGlobal, kUser);
    struct Row {
        const char* key;
        SHORT defaultValue;
        SHORT result;
    } rows[] = {
        {"NumBoth", 3, 5},   {"Num", 3, 7},   {"NumMinus", 3, 71}, {"NumWrap", -40, -40},
        {"Nowhere", -5, -5}, {"Neg", 3, -12}, {"NumText", 3, 0}, // not a number: the platform reads
                                                                 // 0, which is a value
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(GETINIINTQZW("App", row.key, row.defaultValue), row.result);
        EXPECT_EQ(GETPROFILEINTQZW("App", row.key, row.defaultValue, nullptr, "x"), row.result);
    }
}

TEST_F(SettingsAccessTest, IntegerReadsWithoutAGlobalFileGiveTheDefault) {
    Start("", kUser);
    EXPECT_EQ(GETINIINTQZW("App", "NumBoth", 3), 5);
    EXPECT_EQ(GETINIINTQZW("App", "Num", -32768), -32768);
    EXPECT_EQ(GETINIINTQZW("App", "NumMinus", 9), 9);
}

TEST_F(SettingsAccessTest, WritesCreateTheMissingPerUserFileAndGoOnlyThere) {
    Start(kGlobal, "");
    SHORT result = WRITEINISTRINGQZW("New", "Key", "value");
    EXPECT_NE(result, 0);
    EXPECT_NE(result, -1);
    ASSERT_TRUE(HostExists(kUserFile));
    EXPECT_EQ(StoredUser("New", "Key"), "value");
    EXPECT_EQ(Stored("C:\\WINDOWS\\QZW_GLBL.INI", "New", "Key"), "<missing>");

    struct Row {
        SHORT value;
        const char* text;
    } rows[] = {{-32768, "-32768"}, {7, "7"}, {32767, "32767"}, {-1, "-1"}, {0, "0"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_GT(WRITEINIINTQZW("New", "Int", row.value), 0);
        EXPECT_EQ(StoredUser("New", "Int"), row.text);
        EXPECT_GT(WRITEPROFILEINTQZW("New", "Int2", row.value), 0);
        EXPECT_EQ(StoredUser("New", "Int2"), row.text);
        EXPECT_GT(LWRITEPROFILEINTQZW("New", "Int3", row.value, 12345), 0);
        EXPECT_EQ(StoredUser("New", "Int3"), row.text);
    }
    EXPECT_GT(WRITEPROFILESTRINGQZW("New", "Other", "x y"), 0);
    EXPECT_EQ(StoredUser("New", "Other"), "x y");
    char buffer[32];
    EXPECT_EQ(GETPROFILESTRINGQZW("New", "Other", "d", buffer, sizeof buffer, nullptr, nullptr), 3);
    EXPECT_STREQ(buffer, "x y");
}

TEST_F(SettingsAccessTest, NullValueDeletesTheKeyAndNullKeyTheSection) {
    Start("", "[S]\nA=1\nB=2\n[T]\nC=3\n");
    EXPECT_GT(WRITEINISTRINGQZW("S", "A", nullptr), 0);
    EXPECT_EQ(StoredUser("S", "A"), "<missing>");
    EXPECT_EQ(StoredUser("S", "B"), "2");
    EXPECT_GT(WRITEINISTRINGQZW("S", nullptr, nullptr), 0);
    EXPECT_EQ(StoredUser("S", "B"), "<missing>");
    EXPECT_EQ(StoredUser("T", "C"), "3");
}

// The per-user file on a read-only drive: found, but every write is refused.
TEST_F(SettingsAccessTest, RefusedWritesReportMinusOne) {
    Start("[Paths]\nQZW_INI=R:\\\n", "", {{"r/QZW.INI", "[S]\nA=old\n"}});
    EXPECT_EQ(WRITEINISTRINGQZW("S", "A", "new"), -1);
    EXPECT_EQ(WRITEINIINTQZW("S", "A", 4), -1);
    RECT rect = {1, 2, 3, 4};
    EXPECT_EQ(WRITEAPPWINDOWSIZEQZW("S", rect), -1);
    EXPECT_EQ(LWRITEWINDOWSIZEQZW("S", rect, 0), -1);
    EXPECT_EQ(ReadHostFile("r/QZW.INI"), "[S]\nA=old\n");
    char buffer[16];
    EXPECT_EQ(GETINISTRINGQZW("S", "A", "d", buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "old");
}

// The current directory on a read-only drive: no per-user file can be made.
TEST_F(SettingsAccessTest, WritesFailWhenNoPerUserFileCanBeMade) {
    Start("", "");
    HTASK task = win16::world::CreateTask("R:\\APP.EXE", "R:\\");
    win16::world::SetCurrentTask(task);
    EXPECT_EQ(WRITEINISTRINGQZW("S", "A", "x"), -1);
    EXPECT_EQ(WRITEINIINTQZW("S", "A", 1), -1);
    EXPECT_FALSE(HostExists("r/QZW.INI"));
}

// A template without macros names the per-user file; it is used as it is, whether it
// exists or not, and the platform creates it on the first write.
TEST_F(SettingsAccessTest, TemplateDirectoryHoldsThePerUserFile) {
    Start("[Paths]\nQZW_INI=D:\\HOME\n[App]\nBoth=global\n", kUser, {{"d/HOME/", ""}});
    char buffer[32];
    EXPECT_EQ(GETINISTRINGQZW("App", "Both", "def", buffer, sizeof buffer), 6);
    EXPECT_STREQ(buffer, "global");
    EXPECT_GT(WRITEINISTRINGQZW("App", "Both", "home"), 0);
    EXPECT_EQ(Stored("D:\\HOME\\QZW.INI", "App", "Both"), "home");
    EXPECT_EQ(GETINISTRINGQZW("App", "Both", "def", buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "home");
    EXPECT_EQ(StoredUser("App", "Both"), "user");
}

TEST_F(SettingsAccessTest, RectangleReadsChangeOnlyTheStoredFields) {
    Start(kGlobal, kUser);
    RECT rect = {1, 2, 3, 4};
    // Only Top is stored; Left is in the global file, which rectangles never read.
    EXPECT_EQ(GETAPPWINDOWSIZEQZW("Win", &rect), 4);
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right, 3);
    EXPECT_EQ(rect.bottom, 4);

    RECT saved = {-10, 0, 32767, -32768};
    EXPECT_GT(WRITEAPPWINDOWSIZEQZW("Saved", saved), 0);
    EXPECT_EQ(StoredUser("Saved", "Left"), "-10");
    EXPECT_EQ(StoredUser("Saved", "Bottom"), "-32768");
    RECT read = {5, 5, 5, 5};
    EXPECT_EQ(LGETWINDOWSIZEQZW("Saved", &read, 77), -32768);
    EXPECT_EQ(read.left, -10);
    EXPECT_EQ(read.top, 0);
    EXPECT_EQ(read.right, 32767);
    EXPECT_EQ(read.bottom, -32768);

    RECT zero = {1, 1, 0, 0};
    EXPECT_GT(LWRITEWINDOWSIZEQZW("Zero", zero, -1), 0);
    RECT back = {9, 9, 9, 9};
    EXPECT_EQ(GETAPPWINDOWSIZEQZW("Zero", &back), 0);
    EXPECT_EQ(back.bottom, 0);
    EXPECT_EQ(GETAPPWINDOWSIZEQZW("Zero", nullptr), 0);
}

TEST_F(SettingsAccessTest, RectangleReadWithoutAPerUserFileLeavesTheRectangle) {
    Start(kGlobal, "");
    RECT rect = {1, 2, 3, 4};
    EXPECT_EQ(GETAPPWINDOWSIZEQZW("Win", &rect), 0);
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.top, 2);
    EXPECT_EQ(rect.bottom, 4);
    EXPECT_FALSE(HostExists(kUserFile));
}

// None of these routines takes global memory; a sweep shows that no fault reaches them
// and that they leave nothing behind.
TEST_F(SettingsAccessTest, NoGlobalMemoryIsHeld) {
    Start(kGlobal, kUser);
    qzwtest::SweepFaults([&](const char* kind, unsigned n) {
        SCOPED_TRACE(std::string(kind) + " " + std::to_string(n));
        char buffer[16];
        EXPECT_EQ(GETINISTRINGQZW("App", "GlobalOnly", "d", buffer, sizeof buffer), 11);
        EXPECT_EQ(GETINIINTQZW("App", "Num", 0), 7);
        EXPECT_GT(WRITEINIINTQZW("App", "W", 1), 0);
        RECT rect = {0, 0, 0, 0};
        EXPECT_GT(WRITEAPPWINDOWSIZEQZW("R", rect), 0);
        EXPECT_EQ(GETAPPWINDOWSIZEQZW("R", &rect), 0);
    });
}

} // namespace
