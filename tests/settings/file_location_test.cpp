// Finding and opening files on the "Paths" lists, the server-and-volume conversion, and the
// first writable (or remote writable) directory of a list.
#include "settings/file_location.h"
#include "settings/settings_world.h"

#include "platform/shared_data.h"

#include <qzwutil.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using qzwtest::kUserFile;

class NetworkPathToUncTest : public qzwtest::PlatformTest {};

TEST_F(NetworkPathToUncTest, ServerAndVolumeEntriesBecomeUncPaths) {
    struct Row {
        const char* path;
        const char* unc; // nullptr = the path itself comes back
    } rows[] = {
        {"HOST/VOL:PUBLIC", "\\\\HOST/VOL\\PUBLIC"},
        {"HOST/VOL:\\PUBLIC", "\\\\HOST/VOL\\PUBLIC"},
        {"HOST/VOL:/PUBLIC", "\\\\HOST/VOL/PUBLIC"},
        {"HOST/VOL:/PUB\\X", "\\\\HOST/VOL\\/PUB\\X"},
        {"HOST/VOL:PUB/X", "\\\\HOST/VOL\\PUB/X"},
        {"HOST/VOL:", "\\\\HOST/VOL"},
        {"A:B:C", "\\\\A:B\\C"}, // the last colon counts
        {"C:\\DATA", nullptr},
        {"C:", nullptr},
        {"\\\\HOST\\VOL\\DATA", nullptr},
        {"NAME", nullptr},
        {"1HOST/VOL:X", nullptr},
        {"", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        LPCSTR result = NetworkPathToUnc(row.path);
        if (row.unc == nullptr) {
            EXPECT_EQ(result, row.path);
        } else {
            EXPECT_EQ(result, g_Shared.UncResultBuffer);
            EXPECT_STREQ(result, row.unc);
        }
    }
    EXPECT_EQ(NetworkPathToUnc(nullptr), nullptr);
}

// The UNC form is up to two characters longer than the entry and must end within the
// 256-byte buffer; a longer one is not made, and the entry comes back as it is.
TEST_F(NetworkPathToUncTest, ConvertedPathStaysWithinItsBuffer) {
    struct Row {
        const char* remainder;
        size_t length; // of the whole entry
        bool converted;
    } rows[] = {
        {"P", 253, true},    // 2 + 253 = 255 characters and the NUL
        {"P", 254, false},   // would need 257 bytes
        {"\\P", 254, true},  // no backslash goes in: 2 + 254 - 1 = 255
        {"\\P", 255, false}, // 256 characters
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.remainder) + " " + std::to_string(row.length));
        std::string entry = "H/";
        entry += std::string(row.length - entry.size() - 1 - std::strlen(row.remainder), 'V');
        entry += ":";
        entry += row.remainder;
        ASSERT_EQ(entry.size(), row.length);
        std::memset(g_Shared.UncResultBuffer, '#', sizeof g_Shared.UncResultBuffer);
        LPCSTR result = NetworkPathToUnc(entry.c_str());
        if (row.converted) {
            EXPECT_EQ(result, g_Shared.UncResultBuffer);
            EXPECT_EQ(std::strlen(result), 255u);
        } else {
            EXPECT_EQ(result, entry.c_str());
            EXPECT_EQ(g_Shared.UncResultBuffer[0], '#');
        }
    }
}

TEST_F(NetworkPathToUncTest, WithoutMemoryTheEntryIsUsedAsWritten) {
    const char entry[] = "HOST/VOL:DATA";
    qzwtest::SweepFaults([&](const char* kind, unsigned n) {
        SCOPED_TRACE(std::string(kind) + " " + std::to_string(n));
        LPCSTR result = NetworkPathToUnc(entry);
        if (win16::testing::FaultFired()) {
            EXPECT_EQ(result, entry);
        } else {
            EXPECT_STREQ(result, "\\\\HOST/VOL\\DATA");
        }
    });
}

// D:\A and D:\B with F.TXT in D:\B only; the share \\HOST\VOL holds DATA\F.TXT.
class FileLocationTest : public qzwtest::SettingsWorldTest {
protected:
    void StartWithList(const std::string& key, const std::string& list,
                       std::vector<qzwtest::WorldFile> files = {}) {
        files.push_back({"d/A/", ""});
        files.push_back({"d/B/F.TXT", "in b"});
        files.push_back({"vol/DATA/F.TXT", "on the share"});
        files.push_back({"d/TMP/", ""});
        files.push_back({"n/NET/", ""});
        files.push_back({"n/NET2/", ""});
        files.push_back({"r/RO/", ""});
        files.push_back({"s/RO/", ""});
        Start("", "[Paths]\n" + key + "=" + list + "\n", files);
    }
    // In any spelling: the remote search probes with a lower-cased path.
    void ExpectNoProbeFileLeft() {
        for (const char* dir :
             {"d/A", "d/TMP", "d", "n/NET", "n/NET2", "n", "r/RO", "vol", "vol/DATA"}) {
            std::error_code ignored;
            for (const auto& item : std::filesystem::directory_iterator(HostPath(dir), ignored)) {
                std::string name = item.path().filename().string();
                for (char& c : name)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                EXPECT_NE(name, "TARSK001.999") << "probe file left in " << dir;
            }
        }
    }
};

TEST_F(FileLocationTest, TheFirstDirectoryHoldingTheFileIsHandedBack) {
    struct Row {
        const char* list;
        const char* file;
        SHORT size;
        SHORT result;
        const char* text; // nullptr: see below
    } rows[] = {
        {"D:\\A;D:\\B", "F.TXT", 256, 4, "D:\\B"},
        {";;D:\\A;;D:\\B;", "f.txt", 256, 4, "D:\\B"},
        {"D:\\B\\", "F.TXT", 256, 5, "D:\\B\\"},
        {"HOST/VOL:DATA", "F.TXT", 256, 15, "\\\\HOST/VOL\\DATA"},
        {"\\\\HOST\\VOL\\DATA", "F.TXT", 256, 15, "\\\\HOST\\VOL\\DATA"},
        {"D:\\B D:\\A", "F.TXT", 256, -1, ""}, // one directory "D:\B D:\A" here
        // The probe path D:\B\F.TXT and its NUL need 11 bytes.
        {"D:\\B", "F.TXT", 11, 4, "D:\\B"},
        {"D:\\B", "F.TXT", 10, -1, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.list) + " size " + std::to_string(row.size));
        StartWithList("PROFILE", row.list);
        char buffer[300];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(GETFILELOCATIONQZW(row.file, "PROFILE", buffer, row.size), row.result);
        if (row.text != nullptr) {
            EXPECT_STREQ(buffer, row.text);
        } else {
            EXPECT_EQ(buffer[0], '#') << "an entry too long was written";
        }
        EXPECT_EQ(buffer[row.size], '#');
        win16::world::Shutdown();
    }
}

TEST_F(FileLocationTest, AFileOnNoDirectoryClearsTheBuffer) {
    StartWithList("PROFILE", "D:\\A;D:\\B");
    char buffer[40];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(GETFILELOCATIONQZW("NONE.TXT", "PROFILE", buffer, 32), -1);
    for (int i = 0; i < 31; ++i)
        ASSERT_EQ(buffer[i], '\0') << i;
    EXPECT_EQ(buffer[31], '#');

    // No list at all: the buffer is untouched.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(GETFILELOCATIONQZW("F.TXT", "NOLIST", buffer, 32), -1);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(GETFILELOCATIONQZW("F.TXT", "PROFILE", buffer, 0), -1);
    EXPECT_EQ(GETFILELOCATIONQZW("F.TXT", "PROFILE", buffer, -3), -1);
    EXPECT_EQ(buffer[0], '#');
}

// The second entry's probe would not fit: the search stops there, and the buffer keeps the
// first entry's probe path.
TEST_F(FileLocationTest, AnEntryTooLongEndsTheSearch) {
    StartWithList("PROFILE", "D:\\A;D:\\LONGER\\DIR;D:\\B");
    char buffer[32];
    EXPECT_EQ(GETFILELOCATIONQZW("F.TXT", "PROFILE", buffer, 12), -1);
    EXPECT_STREQ(buffer, "D:\\A\\F.TXT");
}

TEST_F(FileLocationTest, OpeningTakesTheFileFromItsList) {
    StartWithList("PROFILE", "D:\\A;D:\\B\\", {{"d/TMP/S.SCR", "script"}});
    ASSERT_GT(WRITEINISTRINGQZW("Paths", "SCRIPTS", "D:\\B;D:\\TMP"), 0);

    HFILE file = OPENPROFILEQZW("F.TXT", OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    char text[16] = {};
    EXPECT_EQ(_lread(file, text, sizeof text - 1), 4);
    EXPECT_STREQ(text, "in b");
    _lclose(file);

    file = OPENSCRIPTQZW("S.SCR", OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    _lclose(file);
    EXPECT_EQ(OPENPROFILEQZW("S.SCR", OF_READ), HFILE_ERROR);
    EXPECT_EQ(OPENSCRIPTQZW("NONE.TXT", OF_READ), HFILE_ERROR);
    EXPECT_EQ(OPENPROFILEQZW(nullptr, OF_READ), HFILE_ERROR);
}

TEST_F(FileLocationTest, AFileRefusedWithTheModeIsNotLookedForElsewhere) {
    StartWithList("PROFILE", "R:\\RO;D:\\B", {{"r/RO/F.TXT", "read-only"}});
    EXPECT_EQ(OPENPROFILEQZW("F.TXT", OF_WRITE), HFILE_ERROR);
    HFILE file = OPENPROFILEQZW("F.TXT", OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    char text[16] = {};
    _lread(file, text, sizeof text - 1);
    EXPECT_STREQ(text, "read-only");
    _lclose(file);
}

TEST_F(FileLocationTest, WithoutAListNothingIsFoundOrOpened) {
    Start("", "");
    char buffer[16];
    EXPECT_EQ(GETFILELOCATIONQZW("F.TXT", "PROFILE", buffer, sizeof buffer), -1);
    EXPECT_EQ(OPENPROFILEQZW("F.TXT", OF_READ), HFILE_ERROR);
    EXPECT_EQ(OPENSCRIPTQZW("F.TXT", OF_READ), HFILE_ERROR);
    EXPECT_EQ(GETFIRSTWRITEABLEPATHQZW("PROFILE", buffer, sizeof buffer), -1);
    EXPECT_EQ(GET1STWRTNETPATHQZW("PROFILE", buffer, sizeof buffer), -1);
}

TEST_F(FileLocationTest, TheFirstWritableDirectoryIsFound) {
    struct Row {
        const char* list;
        SHORT size;
        SHORT result;
        const char* text;
    } rows[] = {
        {"R:\\RO D:\\TMP", 256, 6, "D:\\TMP"},
        {"R:\\RO;;D:\\TMP;D:\\A", 256, 6, "D:\\TMP"},
        {"R:\\RO S:\\RO", 256, -1, nullptr},
        {"D:\\NOSUCH D:\\A\\", 256, 5, "D:\\A\\"},
        {"D:", 256, 2, "D:"},
        {"HOST/VOL:DATA", 256, 15, "\\\\HOST/VOL\\DATA"},
        // The directory and its NUL must fit: 6 characters need 7 bytes.
        {"D:\\TMP", 7, 6, "D:\\TMP"},
        {"D:\\TMP", 6, -63, nullptr},
        {"D:\\TMP", 0, -63, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.list) + " size " + std::to_string(row.size));
        StartWithList("WORK", row.list);
        char buffer[300];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(GETFIRSTWRITEABLEPATHQZW("WORK", buffer, row.size), row.result);
        if (row.text != nullptr)
            EXPECT_STREQ(buffer, row.text);
        else
            EXPECT_EQ(buffer[0], '#');
        ExpectNoProbeFileLeft();
        win16::world::Shutdown();
    }
}

TEST_F(FileLocationTest, TheFirstRemoteWritableDirectoryIsFound) {
    struct Row {
        const char* list;
        SHORT size;
        SHORT result;
        const char* text;
    } rows[] = {
        {"\\\\HOST\\VOL HOST/VOL:DATA D:\\TMP N:\\NET", 256, 6, "N:\\NET"},
        {"S:\\RO;n:\\Net2;N:\\NET", 256, 7, "n:\\Net2"}, // the case of the list
        {"D:\\TMP C:\\APPS", 256, -1, nullptr},
        {"N:\\NOSUCH N:", 256, 2, "N:"},
        {"N:\\NET", 6, -63, nullptr},
        {"N:\\NET", 7, 6, "N:\\NET"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.list) + " size " + std::to_string(row.size));
        StartWithList("WORK", row.list);
        char buffer[300];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(GET1STWRTNETPATHQZW("WORK", buffer, row.size), row.result);
        if (row.text != nullptr)
            EXPECT_STREQ(buffer, row.text);
        else
            EXPECT_EQ(buffer[0], '#');
        ExpectNoProbeFileLeft();
        win16::world::Shutdown();
    }
}

// A file of the probe's name that is already there is tested without being emptied or
// removed.
TEST_F(FileLocationTest, AnExistingProbeFileIsKept) {
    StartWithList("WORK", "R:\\RO D:\\TMP",
                  {{"r/RO/Tarsk001.999", "keep r"}, {"d/TMP/Tarsk001.999", "keep d"}});
    char buffer[32];
    EXPECT_EQ(GETFIRSTWRITEABLEPATHQZW("WORK", buffer, sizeof buffer), 6);
    EXPECT_STREQ(buffer, "D:\\TMP");
    EXPECT_EQ(ReadHostFile("r/RO/Tarsk001.999"), "keep r");
    EXPECT_EQ(ReadHostFile("d/TMP/Tarsk001.999"), "keep d");
}

// In code page 932 a trail byte may have the value of a backslash: a directory whose name
// ends in such a character still gets a backslash before the probe name.
TEST_F(FileLocationTest, ATrailByteIsNotTakenForTheLastBackslash) {
    const std::string dir = "\x95\x5C"; // one double-byte character
    // Were the trail byte taken for a separator, the probe would be this name beside the
    // folder, where a folder of that name makes the creation fail.
    const std::string decoy = dir + "Tarsk001.999";
    std::string ini = qzwtest::kSettingsWorldIni;
    ini.insert(ini.find("[drives]"), "codepage=932\n");
    ASSERT_TRUE(Boot(ini, {{"c/WINDOWS/SYSTEM/", ""},
                           {"c/APPS/QZW.INI", "[Paths]\nWORK=D:\\" + dir + "\n"},
                           {"d/" + dir + "/", ""},
                           {"d/" + decoy + "/", ""},
                           {"n/", ""},
                           {"r/", ""},
                           {"s/", ""},
                           {"vol/", ""}}))
        << BootError();
    ASSERT_TRUE(LoadQzwutil());
    char buffer[32];
    EXPECT_EQ(GETFIRSTWRITEABLEPATHQZW("WORK", buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer), "D:\\" + dir);
    std::error_code ignored;
    EXPECT_TRUE(std::filesystem::is_empty(HostPath("d/" + dir), ignored));
}

// Entries of up to 255 characters: a probe path that would not fit 256 bytes is not made,
// and that entry is passed over.
TEST_F(FileLocationTest, AnEntryTooLongToProbeIsPassedOver) {
    std::string longEntry = "D:\\" + std::string(240, 'X');
    StartWithList("WORK", longEntry + ";D:\\TMP");
    char buffer[32];
    EXPECT_EQ(GETFIRSTWRITEABLEPATHQZW("WORK", buffer, sizeof buffer), 6);
    EXPECT_STREQ(buffer, "D:\\TMP");
}

TEST_F(FileLocationTest, EveryAllocationAndLockFailureIsReleased) {
    StartWithList("PROFILE", "HOST/VOL:DATA;D:\\B");
    ASSERT_GT(WRITEINISTRINGQZW("Paths", "WORK", "HOST/VOL:DATA D:\\TMP"), 0);
    qzwtest::SweepFaults([&](const char* kind, unsigned n) {
        SCOPED_TRACE(std::string(kind) + " " + std::to_string(n));
        char buffer[64];
        SHORT found = GETFILELOCATIONQZW("F.TXT", "PROFILE", buffer, sizeof buffer);
        // Without memory the server-and-volume entry is used as written, and not found.
        if (win16::testing::FaultFired()) {
            EXPECT_EQ(found, 4);
            EXPECT_STREQ(buffer, "D:\\B");
        } else {
            EXPECT_EQ(found, 15);
            EXPECT_STREQ(buffer, "\\\\HOST/VOL\\DATA");
        }
    });
    qzwtest::SweepFaults([&](const char* kind, unsigned n) {
        SCOPED_TRACE(std::string(kind) + " " + std::to_string(n));
        HFILE file = OPENPROFILEQZW("F.TXT", OF_READ);
        EXPECT_NE(file, HFILE_ERROR);
        if (file != HFILE_ERROR) _lclose(file);
    });
    qzwtest::SweepFaults([&](const char* kind, unsigned n) {
        SCOPED_TRACE(std::string(kind) + " " + std::to_string(n));
        char buffer[64];
        SHORT found = GETFIRSTWRITEABLEPATHQZW("WORK", buffer, sizeof buffer);
        if (win16::testing::FaultFired()) {
            EXPECT_EQ(found, 6);
            EXPECT_STREQ(buffer, "D:\\TMP");
        } else {
            EXPECT_EQ(found, 15);
            EXPECT_STREQ(buffer, "\\\\HOST/VOL\\DATA");
        }
        EXPECT_EQ(GET1STWRTNETPATHQZW("WORK", buffer, sizeof buffer), -1);
    });
    ExpectNoProbeFileLeft();
}

} // namespace
