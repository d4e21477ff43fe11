// dos_path_test.cpp - DOS paths onto the world's folders: qualification, case, shares,
// and the names that try to get out of the mapped roots.
#include "support/world_fixture.h"

#include <win16/world.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const char* const kIni = "[machine]\n"
                         "windows=C:\\WINDOWS\n"
                         "[drives]\n"
                         "C=c\n"
                         "D=d,remote,readonly\n"
                         "E=e,removable\n"
                         "[shares]\n"
                         "\\\\HOST\\VOL=vol\n"
                         "\\\\host\\ro=ro,readonly\n"
                         "[task]\n"
                         "program=C:\\APPS\\APP.EXE\n"
                         "cwd=C:\\APPS\n";

class DosPathTest : public qzwtest::WorldTest {
protected:
    bool BootDefault() const override { return false; }
    void SetUp() override {
        qzwtest::WorldTest::SetUp();
        ASSERT_TRUE(Boot(kIni, {{"c/WINDOWS/SYSTEM/", ""},
                                {"c/APPS/", ""},
                                {"c/Mixed/Case.Txt", "x"},
                                {"d/TOOLS/", ""},
                                {"e/", ""},
                                {"vol/DIR/FILE.TXT", "x"},
                                {"ro/", ""}}))
            << BootError();
        namespace fs = std::filesystem;
        fs::create_directory_symlink("/etc", HostPath("c/APPS/etc"));
        fs::create_symlink("/etc/passwd", HostPath("c/APPS/passwd"));
        fs::create_directory_symlink("../../d", HostPath("c/APPS/up"));
        fs::create_directory_symlink("../WINDOWS", HostPath("c/APPS/inner"));
        fs::create_symlink("../Mixed/Case.Txt", HostPath("c/APPS/alias.txt"));
        fs::create_symlink("nowhere", HostPath("c/APPS/dangling"));
        fs::create_symlink("loop", HostPath("c/APPS/loop"));
        fs::create_directory_symlink(fs::canonical(HostPath("c")), HostPath("vol/cdrive"));
        real_ = fs::canonical(WorldDir()).string();
    }
    std::string real_;
};

struct Row {
    const char* dos;
    WORD error;
    const char* qualified; // expected DOS form (on success)
    const char* host;      // expected host path under the world (on success)
};

TEST_F(DosPathTest, NamesQualifyAndMapWithoutRegardToCase) {
    const Row rows[] = {
        {"X.TXT", 0, "C:\\APPS\\X.TXT", "c/APPS/X.TXT"},
        {"x.txt", 0, "C:\\APPS\\X.TXT", "c/APPS/x.txt"}, // missing: kept as given
        {"C:\\mixed\\case.txt", 0, "C:\\MIXED\\CASE.TXT", "c/Mixed/Case.Txt"},
        {"c:/MIXED/CASE.TXT", 0, "C:\\MIXED\\CASE.TXT", "c/Mixed/Case.Txt"},
        {"C:\\MIXED\\\\CASE.TXT", 0, "C:\\MIXED\\CASE.TXT", "c/Mixed/Case.Txt"},
        {"..\\windows\\system", 0, "C:\\WINDOWS\\SYSTEM", "c/WINDOWS/SYSTEM"},
        {".\\.\\X", 0, "C:\\APPS\\X", "c/APPS/X"},
        {"\\WINDOWS", 0, "C:\\WINDOWS", "c/WINDOWS"},
        {"C:..\\WINDOWS", 0, "C:\\WINDOWS", "c/WINDOWS"}, // against C:'s current directory
        {"D:TOOLS", 0, "D:\\TOOLS", "d/TOOLS"},           // D: has no current one: its root
        {"C:", 0, "C:\\APPS", "c/APPS"},
        {"C:\\", 0, "C:\\", "c"},
        {"C:\\APPS\\", 0, "C:\\APPS", "c/APPS"},
        {"README.", 0, "C:\\APPS\\README", "c/APPS/README"},
        {"NAME . .", 0, "C:\\APPS\\NAME", "c/APPS/NAME"},
        {"\\\\host\\vol\\dir\\file.txt", 0, "\\\\HOST\\VOL\\DIR\\FILE.TXT", "vol/DIR/FILE.TXT"},
        {"//HOST/VOL/DIR/../../../x", 0, "\\\\HOST\\VOL\\X", "vol/x"},
        {"\\\\HOST\\VOL", 0, "\\\\HOST\\VOL\\", "vol"},
        {"inner\\SYSTEM", 0, "C:\\APPS\\INNER\\SYSTEM", "c/WINDOWS/SYSTEM"}, // link inside C:
        {"alias.txt", 0, "C:\\APPS\\ALIAS.TXT", "c/Mixed/Case.Txt"},
        {"", 2, "", ""},
        {"Q:\\X", 0x0F, "", ""},
        {"1:\\X", 0x0F, "", ""},
        {"\\\\OTHER\\VOL\\X", 3, "", ""},
        {"\\\\HOST", 3, "", ""},
        {"\\\\HOST\\", 3, "", ""},
        {"C:\\NOWHERE\\X", 3, "", ""},
        {"C:\\MIXED\\CASE.TXT\\X", 3, "", ""}, // a file as a directory
        {"A*B", 2, "", ""},
        {"DIR?\\X", 3, "", ""},
        {"A<B", 2, "", ""},
        {"A>B", 2, "", ""},
        {"A|B", 2, "", ""},
        {"A\"B", 2, "", ""},
        {"A\x01"
         "B",
         2, "", ""},
        {"A\x7F"
         "B",
         2, "", ""},
        {"X\\A:B", 2, "", ""},
        {"...", 2, "", ""},
        {"C:\\APPS\\...\\X", 3, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dos);
        win16::world::HostPath path;
        ASSERT_EQ(win16::world::ResolveDosPath(row.dos, &path), row.error);
        if (row.error != 0) continue;
        EXPECT_EQ(path.dos, row.qualified);
        EXPECT_EQ(path.host, real_ + "/" + row.host);
    }
}

// Whatever the name, the result is an error or a host path inside a mapped root.
TEST_F(DosPathTest, NoNameLeadsOutOfTheMappedRoots) {
    std::string deep;
    for (int i = 0; i < 60; ++i)
        deep += "..\\";
    const std::string rows[] = {
        "..\\..\\..\\..\\..\\etc\\passwd",
        deep + "etc\\passwd",
        "C:" + deep + "etc",
        "\\\\HOST\\VOL\\" + deep + "etc",
        "/etc/passwd",
        "\\etc\\passwd",
        "..//..\\/../etc",
        "etc\\passwd",
        "etc",
        "passwd",
        "up\\TOOLS",
        "dangling",
        "loop",
        "\\\\?\\C:\\etc",
        "\\\\.\\C:\\etc",
        "\\\\HOST\\VOL\\cdrive\\APPS", // a share's link into another root
        "C:\\APPS\\etc\\.",
        "C:\\APPS\\etc\\..\\..\\..",
        "etc\\..\\..\\..\\etc",
        std::string("C:\\APPS\\etc\0\\x", 14),
    };
    for (const std::string& dos : rows) {
        SCOPED_TRACE(dos);
        win16::world::HostPath path;
        WORD error = win16::world::ResolveDosPath(dos.c_str(), &path);
        if (error != 0) continue;
        bool inside = false;
        for (const char* root : {"/c", "/d", "/e", "/vol", "/ro"}) {
            std::string r = real_ + root;
            if (path.host == r || path.host.rfind(r + "/", 0) == 0) inside = true;
        }
        EXPECT_TRUE(inside) << path.host;
    }
    // The links that leave are refused, not treated as missing.
    for (const char* dos : {"etc", "passwd", "up", "dangling", "loop", "\\\\HOST\\VOL\\cdrive"}) {
        SCOPED_TRACE(dos);
        EXPECT_EQ(win16::world::ResolveDosPath(dos, nullptr), 5);
    }
}

TEST_F(DosPathTest, LongNamesAreRefusedNotCut) {
    // A component of 255 bytes at most; 259 characters fully qualified at most.
    const std::string dir(200, 'B');
    WriteHostFile("c/" + dir + "/", "");
    struct LengthRow {
        std::string dos;
        WORD error;
    };
    const LengthRow rows[] = {
        {"C:\\" + std::string(255, 'A'), 0},
        {"C:\\" + std::string(256, 'A'), 2},
        {"C:\\" + std::string(256, 'A') + "\\X", 3},
        {"C:\\" + dir + "\\" + std::string(55, 'C'), 0}, // 259 characters
        {"C:\\" + dir + "\\" + std::string(56, 'C'), 3},
        {"C:\\" + dir + "\\..\\" + dir + "\\" + std::string(55, 'C'), 0},
        {std::string(100000, '\\'), 3},
        {std::string(100000, 'A'), 3},
    };
    for (const LengthRow& row : rows) {
        SCOPED_TRACE(row.dos.size());
        win16::world::HostPath path;
        EXPECT_EQ(win16::world::ResolveDosPath(row.dos.c_str(), &path), row.error);
    }
}

TEST_F(DosPathTest, RootsCarryTheirTypeAndReadOnlyMark) {
    struct TypeRow {
        const char* dos;
        UINT type;
        bool read_only;
    };
    const TypeRow rows[] = {
        {"C:\\X", DRIVE_FIXED, false},           {"D:\\X", DRIVE_REMOTE, true},
        {"E:\\X", DRIVE_REMOVABLE, false},       {"\\\\HOST\\VOL\\X", DRIVE_REMOTE, false},
        {"\\\\HOST\\RO\\X", DRIVE_REMOTE, true},
    };
    for (const TypeRow& row : rows) {
        SCOPED_TRACE(row.dos);
        win16::world::HostPath path;
        ASSERT_EQ(win16::world::ResolveDosPath(row.dos, &path), 0);
        EXPECT_EQ(path.drive_type, row.type);
        EXPECT_EQ(path.read_only, row.read_only);
    }
}

TEST_F(DosPathTest, FailureAfterQualifyingStillTellsTheName) {
    win16::world::HostPath path;
    ASSERT_EQ(win16::world::ResolveDosPath("c:\\nowhere\\x.txt", &path), 3);
    EXPECT_EQ(path.dos, "C:\\NOWHERE\\X.TXT");
    EXPECT_EQ(path.host, "");
}

// In 932 a trail byte may be 0x5C ("\") or a letter's value: neither splits nor folds.
TEST_F(DosPathTest, DoubleByteNamesKeepTheirTrailBytes) {
    ASSERT_TRUE(Boot(std::string(kIni) + "[machine]\ncodepage=932\n")) << BootError();
    const std::string table = "\x95\x5C";  // a character whose trail byte is "\"
    const std::string letter = "\x82\x61"; // trail byte "a"
    WriteHostFile("c/APPS/" + table + ".TXT", "x");
    win16::world::HostPath path;
    ASSERT_EQ(win16::world::ResolveDosPath((table + ".txt").c_str(), &path), 0);
    EXPECT_EQ(path.dos, "C:\\APPS\\" + table + ".TXT");
    EXPECT_EQ(path.host, real_ + "/c/APPS/" + table + ".TXT");
    ASSERT_EQ(win16::world::ResolveDosPath((letter + "b").c_str(), &path), 0);
    EXPECT_EQ(path.dos, "C:\\APPS\\" + letter + "B");
    const std::string bar = "\x81\x7C"; // trail byte "|" is no refused byte
    EXPECT_EQ(win16::world::ResolveDosPath(bar.c_str(), &path), 0);
}

TEST(DosPathUnbooted, NothingResolvesWithoutAWorld) {
    win16::world::HostPath path;
    EXPECT_EQ(win16::world::ResolveDosPath("C:\\X", &path), 3);
}

} // namespace
