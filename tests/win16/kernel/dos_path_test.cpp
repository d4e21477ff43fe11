// dos_path_test.cpp - DOS paths onto the world's folders: qualification, case, shares,
// and the names that try to get out of the mapped roots.
#include "support/world_fixture.h"
#include "win16/kernel/host_files.h"

#include <win16/testing.h>
#include <win16/win16.h>
#include <win16/world.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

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

// In 932 a lead byte before a byte that is no trail byte stands alone: a "/" after it
// still separates, a ":" or "*" after it is still refused. A host link whose name ends in a
// lead byte, planted next to the files, leads nowhere: the component is refused, and the
// answer is the same whether the file behind the link exists or not.
TEST_F(DosPathTest, ALeadByteHidesNoSeparatorFromTheSplit) {
    ASSERT_TRUE(Boot(std::string(kIni) + "[machine]\ncodepage=932\n")) << BootError();
    std::filesystem::create_directory_symlink("/etc", HostPath("c/APPS/X\x81"));
    WriteHostFile("c/APPS/\x81\x40/", "");
    const Row rows[] = {
        {"C:\\APPS\\X\x81/passwd", 3, "", ""},
        {"C:\\APPS\\X\x81/no-such-file", 3, "", ""},
        {"X\x81//passwd", 3, "", ""},
        {"C:\\APPS\\X\x81", 2, "", ""},
        {"C:\\APPS\\X\x81/", 2, "", ""},
        {"A\x81:B", 2, "", ""},
        {"A\x81*", 2, "", ""},
        {"A\x81\x01", 2, "", ""},
        // 0x5C is a trail byte: one component, a file of C:\APPS.
        {"C:\\APPS\\X\x81\\passwd", 0, "C:\\APPS\\X\x81\\PASSWD", "c/APPS/X\x81\\passwd"},
        {"\x81\x40/B", 0, "C:\\APPS\\\x81\x40\\B", "c/APPS/\x81\x40/B"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dos);
        win16::world::HostPath path;
        ASSERT_EQ(win16::world::ResolveDosPath(row.dos, &path), row.error);
        if (row.error != 0) continue;
        EXPECT_EQ(path.dos, row.qualified);
        EXPECT_EQ(path.host, real_ + "/" + row.host);
    }
    for (UINT style : {UINT(OF_EXIST | OF_READ), UINT(OF_READ), UINT(OF_DELETE)}) {
        SCOPED_TRACE(style);
        OFSTRUCT present{}, absent{};
        EXPECT_EQ(OpenFile("C:\\APPS\\X\x81/passwd", &present, style), HFILE_ERROR);
        EXPECT_EQ(OpenFile("C:\\APPS\\X\x81/no-such-file", &absent, style), HFILE_ERROR);
        EXPECT_EQ(present.nErrCode, 3);
        EXPECT_EQ(absent.nErrCode, 3);
    }
}

// --- The memo of mapped names --------------------------------------------------------------

class DosPathMemoTest : public DosPathTest {
protected:
    std::string Host(const char* dos) {
        win16::world::HostPath path;
        WORD error = win16::world::ResolveDosPath(dos, &path);
        return error == 0 ? path.host.substr(real_.size() + 1) : "error " + std::to_string(error);
    }
    std::string ReadProfile(const char* file) {
        char buffer[64];
        GetPrivateProfileString("S", "K", "default", buffer, sizeof buffer, file);
        return buffer;
    }
    static std::string ReadOpenFile(const char* dos) {
        OFSTRUCT of;
        HFILE file = OpenFile(dos, &of, OF_READ);
        if (file == HFILE_ERROR) return "error " + std::to_string(of.nErrCode);
        char buffer[64] = {};
        UINT n = _lread(file, buffer, sizeof buffer - 1);
        _lclose(file);
        return n == static_cast<UINT>(HFILE_ERROR) ? "read error" : std::string(buffer, n);
    }
    // With the memo warm, a component replaced on the host by a link that leads out of the
    // root: no call reads, writes, truncates or deletes the file outside, and the next
    // mapping refuses the link.
    void SwapLinksUnderWarmNames();
};

// What the platform changes itself is seen by the very next mapping of a warm name.
TEST_F(DosPathMemoTest, ChangesThePlatformMakesAreSeenAtOnce) {
    struct ChangeRow {
        const char* name;
        std::function<void()> change;
        const char* dos;    // mapped before and after the change
        const char* before; // host path under the world, or "error N"
        const char* after;
    };
    const ChangeRow rows[] = {
        {"OF_DELETE",
         [] {
             OFSTRUCT of;
             EXPECT_EQ(OpenFile("C:\\APPS\\DOOMED.TXT", &of, OF_DELETE), 1);
         },
         "C:\\APPS\\DOOMED.TXT", "c/APPS/doomed.txt", "c/APPS/DOOMED.TXT"},
        {"OF_DELETE, then OF_CREATE in another case",
         [] {
             OFSTRUCT of;
             EXPECT_EQ(OpenFile("doomed.txt", &of, OF_DELETE), 1);
             HFILE file = OpenFile("C:\\APPS\\Doomed.Txt", &of, OF_CREATE);
             EXPECT_NE(file, HFILE_ERROR);
             _lclose(file);
         },
         "doomed.txt", "c/APPS/doomed.txt", "c/APPS/Doomed.Txt"},
        {"a relative name in another task",
         [] {
             HTASK other = win16::world::CreateTask("C:\\WINDOWS\\T.EXE", "C:\\WINDOWS");
             ASSERT_NE(other, 0);
             win16::world::SetCurrentTask(other);
         },
         "doomed.txt", "c/APPS/doomed.txt", "c/WINDOWS/doomed.TXT"},
        {"a Boot that maps C: elsewhere",
         [this] {
             std::string ini = kIni;
             ini.replace(ini.find("C=c\n"), 4, "C=vol\n");
             ASSERT_TRUE(Boot(ini, {{"vol/WINDOWS/", ""}, {"vol/APPS/", ""}})) << BootError();
         },
         "C:\\DIR\\FILE.TXT", "c/DIR/file.txt", "vol/DIR/FILE.TXT"},
    };
    for (const ChangeRow& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(Boot(kIni)) << BootError();
        WriteHostFile("c/APPS/doomed.txt", "x");
        WriteHostFile("c/WINDOWS/doomed.TXT", "x");
        WriteHostFile("c/DIR/file.txt", "x");
        ASSERT_EQ(Host(row.dos), row.before);
        ASSERT_EQ(Host(row.dos), row.before); // now memoized
        row.change();
        EXPECT_EQ(Host(row.dos), row.after);
    }
}

// A profile write that creates the file: the name now leads to it, in the case it was
// created with, for mapping and for reading.
TEST_F(DosPathMemoTest, AProfileWriteThatCreatesIsSeenAtOnce) {
    WriteHostFile("c/APPS/old.ini", "[S]\nK=old\n");
    EXPECT_EQ(ReadProfile("C:\\APPS\\OLD.INI"), "old");
    ASSERT_EQ(Host("C:\\APPS\\OLD.INI"), "c/APPS/old.ini");
    OFSTRUCT of;
    ASSERT_EQ(OpenFile("C:\\APPS\\OLD.INI", &of, OF_DELETE), 1);
    EXPECT_EQ(ReadProfile("C:\\APPS\\OLD.INI"), "default");
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "new", "C:\\APPS\\OLD.INI"));
    EXPECT_EQ(Host("C:\\APPS\\OLD.INI"), "c/APPS/OLD.INI");
    EXPECT_EQ(ReadProfile("C:\\APPS\\OLD.INI"), "new");
    EXPECT_EQ(ReadHostFile("c/APPS/OLD.INI"), "[S]\r\nK=new\r\n");
}

// Changes made on the host behind the platform's back: a profile read of a warm name finds
// the file again; OpenFile at the latest at its second call. No call returns stale data.
TEST_F(DosPathMemoTest, HostChangesBehindItsBackFallBackToAFullMapping) {
    namespace fs = std::filesystem;
    struct HostRow {
        const char* name;
        std::function<void()> change;
        const char* profile; // what the read gives after the change
        const char* file;    // what OpenFile reads after the change (second call)
    };
    const HostRow rows[] = {
        {"deleted", [this] { fs::remove(HostPath("c/Dir/qzw.ini")); }, "default", "error 2"},
        {"deleted with its directory", [this] { fs::remove_all(HostPath("c/Dir")); }, "default",
         "error 3"},
        {"replaced in another case",
         [this] {
             fs::remove(HostPath("c/Dir/qzw.ini"));
             WriteHostFile("c/Dir/QZW.INI", "[S]\nK=new\n");
         },
         "new", "[S]\nK=new\n"},
        {"its directory renamed to another case",
         [this] { fs::rename(HostPath("c/Dir"), HostPath("c/DIR")); }, "old", "[S]\nK=old\n"},
        {"its directory replaced by a file",
         [this] {
             fs::remove_all(HostPath("c/Dir"));
             WriteHostFile("c/Dir", "[S]\nK=file\n");
         },
         "default", "error 3"},
    };
    for (const HostRow& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(HostPath("c/Dir"));
        fs::remove_all(HostPath("c/DIR"));
        WriteHostFile("c/Dir/qzw.ini", "[S]\nK=old\n");
        ASSERT_EQ(ReadProfile("C:\\DIR\\QZW.INI"), "old");
        ASSERT_EQ(ReadOpenFile("C:\\DIR\\QZW.INI"), "[S]\nK=old\n");
        row.change();
        EXPECT_EQ(ReadProfile("C:\\DIR\\QZW.INI"), row.profile);
        std::string first = ReadOpenFile("C:\\DIR\\QZW.INI");
        if (first != row.file) {
            EXPECT_EQ(first.rfind("error ", 0), 0u) << first;
        }
        EXPECT_EQ(ReadOpenFile("C:\\DIR\\QZW.INI"), row.file);
    }
}

TEST_F(DosPathMemoTest, ALinkSwappedInUnderAWarmNameIsNeverFollowed) {
    SwapLinksUnderWarmNames();
}

// The same where the kernel has no openat2.
TEST_F(DosPathMemoTest, ALinkSwappedInIsNeverFollowedWithoutOpenat2) {
    win16::host::WalkComponentsForTesting(true);
    SwapLinksUnderWarmNames();
    win16::host::WalkComponentsForTesting(false);
}

void DosPathMemoTest::SwapLinksUnderWarmNames() {
    namespace fs = std::filesystem;
    const std::string secret = "[S]\nK=secret\n";
    struct AttackRow {
        const char* name;
        const char* dos;
        std::function<void(const char* dos)> use;
    };
    const AttackRow rows[] = {
        {"OpenFile OF_READ", "C:\\SAFE\\DATA.INI",
         [&](const char* dos) { EXPECT_NE(ReadOpenFile(dos), secret); }},
        {"OpenFile OF_READWRITE", "C:\\SAFE\\DATA.INI",
         [](const char* dos) {
             OFSTRUCT of;
             HFILE file = OpenFile(dos, &of, OF_READWRITE);
             if (file != HFILE_ERROR) {
                 _lwrite(file, "overwritten", 11);
                 _lclose(file);
             }
         }},
        {"OpenFile OF_EXIST", "C:\\SAFE\\DATA.INI",
         [](const char* dos) {
             OFSTRUCT of;
             EXPECT_EQ(OpenFile(dos, &of, OF_EXIST | OF_READ), HFILE_ERROR);
         }},
        {"OpenFile OF_DELETE", "C:\\SAFE\\DATA.INI",
         [](const char* dos) {
             OFSTRUCT of;
             EXPECT_EQ(OpenFile(dos, &of, OF_DELETE), HFILE_ERROR);
         }},
        {"OpenFile OF_CREATE", "C:\\SAFE\\DATA.INI",
         [](const char* dos) {
             OFSTRUCT of;
             HFILE file = OpenFile(dos, &of, OF_CREATE);
             if (file != HFILE_ERROR) _lclose(file);
         }},
        {"_lcreat", "C:\\SAFE\\DATA.INI",
         [](const char* dos) {
             HFILE file = _lcreat(dos, 0);
             if (file != HFILE_ERROR) _lclose(file);
         }},
        {"GetPrivateProfileString", "C:\\SAFE\\DATA.INI",
         [&](const char* dos) { EXPECT_EQ(ReadProfile(dos), "default"); }},
        {"GetPrivateProfileInt", "C:\\SAFE\\DATA.INI",
         [](const char* dos) { EXPECT_EQ(GetPrivateProfileInt("S", "N", 7, dos), 7u); }},
        {"WritePrivateProfileString", "C:\\SAFE\\DATA.INI",
         [](const char* dos) { EXPECT_FALSE(WritePrivateProfileString("S", "K", "w", dos)); }},
        {"the file itself swapped, OpenFile", "C:\\SAFE\\FILE.INI",
         [&](const char* dos) { EXPECT_NE(ReadOpenFile(dos), secret); }},
        {"the file itself swapped, a profile read", "C:\\SAFE\\FILE.INI",
         [&](const char* dos) { EXPECT_EQ(ReadProfile(dos), "default"); }},
    };
    for (const AttackRow& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(HostPath("c/SAFE"));
        WriteHostFile("c/SAFE/DATA.INI", "[S]\nK=inside\nN=1\n");
        WriteHostFile("c/SAFE/FILE.INI", "[S]\nK=inside\nN=1\n");
        WriteHostFile("outside/DATA.INI", secret);
        WriteHostFile("outside/FILE.INI", secret);
        // Warm: the name is memoized, the profile cached.
        ASSERT_EQ(ReadProfile(row.dos), "inside");
        ASSERT_EQ(ReadOpenFile(row.dos), "[S]\nK=inside\nN=1\n");
        if (std::strstr(row.dos, "FILE.INI") != nullptr) {
            fs::remove(HostPath("c/SAFE/FILE.INI"));
            fs::create_symlink(HostPath("outside/FILE.INI"), HostPath("c/SAFE/FILE.INI"));
        } else {
            fs::remove_all(HostPath("c/SAFE"));
            fs::create_directory_symlink(HostPath("outside"), HostPath("c/SAFE"));
        }
        row.use(row.dos);
        EXPECT_EQ(ReadHostFile("outside/DATA.INI"), secret);
        EXPECT_EQ(ReadHostFile("outside/FILE.INI"), secret);
        EXPECT_EQ(win16::world::ResolveDosPath(row.dos, nullptr), 5);
    }
    fs::remove_all(HostPath("c/SAFE")); // the link only
}

// A link's target may change on the host at any time: names through one are never
// memoized.
TEST_F(DosPathMemoTest, ANameThroughALinkIsMappedAfreshEachTime) {
    namespace fs = std::filesystem;
    WriteHostFile("c/Other/SYSTEM/", "");
    const char* const targets[] = {"../Other", "../WINDOWS", "/etc", "../Other"};
    const char* const expected[] = {"c/Other/SYSTEM", "c/WINDOWS/SYSTEM", "error 5",
                                    "c/Other/SYSTEM"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(targets[i]);
        fs::remove(HostPath("c/APPS/inner"));
        fs::create_directory_symlink(targets[i], HostPath("c/APPS/inner"));
        EXPECT_EQ(Host("inner\\SYSTEM"), expected[i]);
        EXPECT_EQ(Host("inner\\SYSTEM"), expected[i]);
    }
}

// Switched off, every mapping looks on the host: a case variant renamed behind the
// platform's back is found by the very next call.
TEST_F(DosPathMemoTest, SwitchedOffEveryMappingLooksAgain) {
    win16::testing::SetDosPathMemoEnabled(false);
    WriteHostFile("c/APPS/a.txt", "x");
    EXPECT_EQ(Host("A.TXT"), "c/APPS/a.txt");
    std::filesystem::rename(HostPath("c/APPS/a.txt"), HostPath("c/APPS/A.Txt"));
    EXPECT_EQ(Host("A.TXT"), "c/APPS/A.Txt");
    win16::testing::SetDosPathMemoEnabled(true);
}

TEST(DosPathUnbooted, NothingResolvesWithoutAWorld) {
    win16::world::HostPath path;
    EXPECT_EQ(win16::world::ResolveDosPath("C:\\X", &path), 3);
}

} // namespace
