// file_test.cpp - OpenFile's styles and search order, the OFSTRUCT, DOS handles, the
// read-ahead, DOS3Call and GetDriveType.
#include "support/world_fixture.h"
#include "win16/kernel/host_files.h"

#include <win16/world.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const char* const kIni = "[machine]\n"
                         "windows=C:\\WINDOWS\n"
                         "system=C:\\WINDOWS\\SYSTEM\n"
                         "path=C:\\BIN;F:\\TOOLS\n"
                         "[drives]\n"
                         "C=c\n"
                         "D=d,remote\n"
                         "E=e,removable\n"
                         "F=f,fixed\n"
                         "R=r,remote,readonly\n"
                         "[shares]\n"
                         "\\\\HOST\\VOL=vol\n"
                         "\\\\HOST\\RO=ro,readonly\n"
                         "[task]\n"
                         "program=C:\\PROG\\APP.EXE\n"
                         "cwd=C:\\APPS\n";

class FileTest : public qzwtest::WorldTest {
protected:
    bool BootDefault() const override { return false; }
    void SetUp() override {
        qzwtest::WorldTest::SetUp();
        ASSERT_TRUE(Boot(kIni, {{"c/WINDOWS/SYSTEM/", ""},
                                {"c/APPS/", ""},
                                {"c/PROG/", ""},
                                {"c/BIN/", ""},
                                {"d/", ""},
                                {"e/", ""},
                                {"f/TOOLS/", ""},
                                {"r/DATA.TXT", "read only"},
                                {"vol/", ""},
                                {"ro/DATA.TXT", "read only"}}))
            << BootError();
    }

    // Opens and returns the handle, with the OFSTRUCT in of_.
    HFILE Open(const char* name, UINT style) {
        std::memset(&of_, 0xCC, sizeof of_);
        return OpenFile(name, &of_, style);
    }
    std::string Read(HFILE file) {
        std::string bytes;
        char chunk[100];
        for (;;) {
            UINT n = _lread(file, chunk, sizeof chunk);
            if (n == 0 || n == static_cast<UINT>(HFILE_ERROR)) break;
            bytes.append(chunk, n);
        }
        return bytes;
    }

    OFSTRUCT of_;
};

TEST_F(FileTest, OfstructIsThePlatformsLayout) {
    EXPECT_EQ(sizeof(OFSTRUCT), 136u);
    EXPECT_EQ(offsetof(OFSTRUCT, szPathName), 8u);
}

// A bare name is looked for in the current directory, the Windows directory, the system
// directory, the program's directory, PATH, then the network roots (remote drives, then
// shares); removable and other fixed drives are not searched.
TEST_F(FileTest, BareNameFollowsTheSearchOrder) {
    struct Place {
        const char* host;
        const char* dos;
        bool fixed;
    };
    const Place order[] = {
        {"c/APPS/F.DAT", "C:\\APPS\\F.DAT", true},
        {"c/WINDOWS/F.DAT", "C:\\WINDOWS\\F.DAT", true},
        {"c/WINDOWS/SYSTEM/F.DAT", "C:\\WINDOWS\\SYSTEM\\F.DAT", true},
        {"c/PROG/F.DAT", "C:\\PROG\\F.DAT", true},
        {"c/BIN/F.DAT", "C:\\BIN\\F.DAT", true},
        {"f/TOOLS/F.DAT", "F:\\TOOLS\\F.DAT", true},
        {"d/F.DAT", "D:\\F.DAT", false},
        {"vol/F.DAT", "\\\\HOST\\VOL\\F.DAT", false},
    };
    WriteHostFile("e/F.DAT", "not searched");
    WriteHostFile("c/F.DAT", "not searched");
    for (const Place& place : order)
        WriteHostFile(place.host, place.dos);
    for (const Place& place : order) {
        SCOPED_TRACE(place.dos);
        HFILE file = Open("f.dat", OF_READ);
        ASSERT_GE(file, 5);
        EXPECT_STREQ(of_.szPathName, place.dos);
        EXPECT_EQ(of_.cBytes, 136);
        EXPECT_EQ(of_.fFixedDisk, place.fixed ? 1 : 0);
        EXPECT_EQ(Read(file), place.dos);
        EXPECT_EQ(_lclose(file), 0);
        std::filesystem::remove(HostPath(place.host));
    }
    EXPECT_EQ(Open("F.DAT", OF_READ), HFILE_ERROR);
    EXPECT_EQ(of_.nErrCode, 2);
    EXPECT_STREQ(of_.szPathName, "C:\\APPS\\F.DAT"); // qualified even on failure
}

// In 932 a directory name may end in a trail byte 0x5C: the program's directory is still
// the whole name.
TEST_F(FileTest, ProgramDirectoryWithADoubleByteName) {
    const std::string dir = "\x95\x5C"; // trail byte "\"
    std::string ini = kIni;
    ini.replace(ini.find("C:\\PROG"), 7, "C:\\" + dir);
    ASSERT_TRUE(Boot(ini + "[machine]\ncodepage=932\n", {{"c/" + dir + "/P.DAT", "p"}}))
        << BootError();
    HFILE file = Open("P.DAT", OF_READ);
    ASSERT_GE(file, 5);
    EXPECT_EQ(std::string(of_.szPathName), "C:\\" + dir + "\\P.DAT");
    _lclose(file);
}

TEST_F(FileTest, SearchFlagSearchesEvenWithAPath) {
    WriteHostFile("c/WINDOWS/S.INI", "s");
    EXPECT_EQ(Open("C:\\NOPE\\S.INI", OF_READ), HFILE_ERROR);
    EXPECT_EQ(of_.nErrCode, 3);
    EXPECT_STREQ(of_.szPathName, "C:\\NOPE\\S.INI");
    HFILE file = Open("C:\\NOPE\\S.INI", OF_READ | OF_SEARCH);
    ASSERT_GE(file, 5);
    EXPECT_STREQ(of_.szPathName, "C:\\WINDOWS\\S.INI");
    _lclose(file);
    // A path that names the file is taken as it is.
    WriteHostFile("c/PROG/S.INI", "p");
    file = Open("C:\\PROG\\S.INI", OF_READ | OF_SEARCH);
    ASSERT_GE(file, 5);
    EXPECT_STREQ(of_.szPathName, "C:\\PROG\\S.INI");
    _lclose(file);
}

TEST_F(FileTest, CreateMakesOrEmptiesInTheCurrentDirectoryWithoutSearching) {
    WriteHostFile("c/WINDOWS/NEW.INI", "windows copy");
    HFILE file = Open("new.ini", OF_CREATE | OF_READ); // read/write whatever the bits
    ASSERT_GE(file, 5);
    EXPECT_STREQ(of_.szPathName, "C:\\APPS\\NEW.INI");
    EXPECT_EQ(_lwrite(file, "abc", 3), 3u);
    EXPECT_EQ(_llseek(file, 0, 0), 0);
    EXPECT_EQ(Read(file), "abc");
    _lclose(file);
    EXPECT_EQ(ReadHostFile("c/APPS/new.ini"), "abc");
    EXPECT_EQ(ReadHostFile("c/WINDOWS/NEW.INI"), "windows copy");

    file = Open("NEW.INI", OF_CREATE);
    ASSERT_GE(file, 5);
    _lclose(file);
    EXPECT_EQ(ReadHostFile("c/APPS/new.ini"), "") << "an existing file is emptied";
    EXPECT_FALSE(HostExists("c/APPS/NEW.INI")) << "the existing name was found, not a new one";

    file = _lcreat("C:\\BIN\\L.TXT", 0);
    ASSERT_GE(file, 5);
    EXPECT_EQ(_lwrite(file, "x", 1), 1u);
    _lclose(file);
    EXPECT_EQ(ReadHostFile("c/BIN/L.TXT"), "x");
}

TEST_F(FileTest, ExistClosesAndReturnsTheHandleNumber) {
    WriteHostFile("c/APPS/E.TXT", "e");
    HFILE number = Open("E.TXT", OF_EXIST);
    EXPECT_GE(number, 5);
    EXPECT_STREQ(of_.szPathName, "C:\\APPS\\E.TXT");
    EXPECT_EQ(_lclose(number), HFILE_ERROR) << "the handle is closed";
    HFILE file = Open("E.TXT", OF_READ);
    EXPECT_EQ(file, number) << "the number is free again";
    EXPECT_EQ(win16::testing::OpenFileCount(), 1u) << "the census sees the open handle";
    _lclose(file);
    EXPECT_EQ(win16::testing::OpenFileCount(), 0u);
    EXPECT_EQ(ReadHostFile("c/APPS/E.TXT"), "e");
}

TEST_F(FileTest, DeleteFindsThenDeletes) {
    WriteHostFile("c/WINDOWS/GONE.TMP", "x");
    EXPECT_GE(Open("GONE.TMP", OF_DELETE), 0);
    EXPECT_STREQ(of_.szPathName, "C:\\WINDOWS\\GONE.TMP");
    EXPECT_FALSE(HostExists("c/WINDOWS/GONE.TMP"));
    EXPECT_EQ(Open("GONE.TMP", OF_DELETE), HFILE_ERROR);
    EXPECT_EQ(of_.nErrCode, 2);
}

TEST_F(FileTest, ParseFillsThePathAndTouchesNoFile) {
    EXPECT_EQ(Open("..\\windows\\new.txt", OF_PARSE), 0);
    EXPECT_STREQ(of_.szPathName, "C:\\WINDOWS\\NEW.TXT");
    EXPECT_EQ(Open("\\\\host\\vol\\x.txt", OF_PARSE | OF_CREATE), 0);
    EXPECT_STREQ(of_.szPathName, "\\\\HOST\\VOL\\X.TXT");
    EXPECT_EQ(of_.fFixedDisk, 0);
    EXPECT_FALSE(HostExists("c/WINDOWS/new.txt"));
    EXPECT_FALSE(HostExists("vol/x.txt"));
}

// OF_PARSE asks nothing of the disk: a directory of the path that does not exist, or a
// file standing where a directory should, still gives 0 and the qualified name. Only a
// name that cannot be qualified fails.
TEST_F(FileTest, ParseAnswersOnceTheNameIsQualified) {
    WriteHostFile("c/APPS/HERE.TXT", "x");
    const std::string long_name = "C:\\NODIR\\" + std::string(120, 'L');
    struct Row {
        std::string name;
        HFILE result;
        UINT error; // nErrCode on failure
        const char* path;
    };
    const Row rows[] = {
        {"C:\\NODIR\\X.TXT", 0, 0, "C:\\NODIR\\X.TXT"},
        {"nodir\\deeper\\x.txt", 0, 0, "C:\\APPS\\NODIR\\DEEPER\\X.TXT"},
        {"C:\\APPS\\HERE.TXT\\X", 0, 0, "C:\\APPS\\HERE.TXT\\X"},
        {"\\\\HOST\\VOL\\NODIR\\X", 0, 0, "\\\\HOST\\VOL\\NODIR\\X"},
        {"Q:\\NODIR\\X.TXT", HFILE_ERROR, 0x0F, ""},
        {"\\\\OTHER\\VOL\\X", HFILE_ERROR, 3, ""},
        {long_name, HFILE_ERROR, 3, ""},
        {"C:\\NODIR\\A*.TXT", HFILE_ERROR, 2, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Open(row.name.c_str(), OF_PARSE), row.result);
        if (row.result == HFILE_ERROR) {
            EXPECT_EQ(of_.nErrCode, row.error);
        }
        EXPECT_STREQ(of_.szPathName, row.path);
    }
    EXPECT_FALSE(HostExists("c/NODIR"));
}

TEST_F(FileTest, FailuresSetTheDosError) {
    WriteHostFile("c/APPS/HERE.TXT", "x");
    struct Row {
        const char* name;
        UINT style;
        UINT error;
        const char* path; // szPathName after the failure
    };
    const Row rows[] = {
        {"MISSING.TXT", OF_READ, 2, "C:\\APPS\\MISSING.TXT"},
        {"C:\\APPS\\MISSING.TXT", OF_EXIST, 2, "C:\\APPS\\MISSING.TXT"},
        {"C:\\NODIR\\X.TXT", OF_READ, 3, "C:\\NODIR\\X.TXT"},
        {"C:\\NODIR\\X.TXT", OF_CREATE, 3, "C:\\NODIR\\X.TXT"},
        {"Q:\\X.TXT", OF_READ, 0x0F, ""},
        {"C:\\APPS", OF_READ, 5, "C:\\APPS"}, // a directory
        {"C:\\APPS", OF_EXIST, 5, "C:\\APPS"},
        {"C:\\APPS", OF_CREATE, 5, "C:\\APPS"},
        {"C:\\APPS", OF_DELETE, 5, "C:\\APPS"},
        {"R:\\DATA.TXT", OF_WRITE, 5, "R:\\DATA.TXT"},
        {"R:\\DATA.TXT", OF_READWRITE | OF_EXIST, 5, "R:\\DATA.TXT"},
        {"R:\\DATA.TXT", OF_CREATE, 5, "R:\\DATA.TXT"},
        {"R:\\DATA.TXT", OF_DELETE, 5, "R:\\DATA.TXT"},
        {"R:\\NEW.TXT", OF_CREATE, 5, "R:\\NEW.TXT"},
        {"\\\\HOST\\RO\\DATA.TXT", OF_WRITE, 5, "\\\\HOST\\RO\\DATA.TXT"},
        {"\\\\HOST\\RO\\DATA.TXT", OF_DELETE, 5, "\\\\HOST\\RO\\DATA.TXT"},
        {"HERE.TXT", OF_READ | 3, 0x0C, "C:\\APPS\\HERE.TXT"}, // no such access code
        {"A*.TXT", OF_READ, 2, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " style " + std::to_string(row.style));
        EXPECT_EQ(Open(row.name, row.style), HFILE_ERROR);
        EXPECT_EQ(of_.nErrCode, row.error);
        EXPECT_STREQ(of_.szPathName, row.path);
        EXPECT_EQ(of_.cBytes, 136);
    }
    EXPECT_EQ(ReadHostFile("r/DATA.TXT"), "read only");
    EXPECT_EQ(ReadHostFile("ro/DATA.TXT"), "read only");
    EXPECT_FALSE(HostExists("r/NEW.TXT"));
    EXPECT_EQ(_lcreat("R:\\L.TXT", 0), HFILE_ERROR);
    EXPECT_EQ(OpenFile("X", nullptr, OF_READ), HFILE_ERROR);
    // Reading a read-only drive is fine.
    HFILE file = Open("R:\\DATA.TXT", OF_READ);
    ASSERT_GE(file, 5);
    EXPECT_EQ(Read(file), "read only");
    _lclose(file);
}

// szPathName holds 127 characters and a NUL: a path of 127 opens, one of 128 is refused
// and nothing is written past the structure.
TEST_F(FileTest, PathNameOf127CharactersIsTheLimit) {
    const std::string dir(100, 'D'); // C:\ + 100 + \ = 104
    WriteHostFile("c/" + dir + "/" + std::string(23, 'F'), "fits");
    WriteHostFile("c/" + dir + "/" + std::string(24, 'F'), "too long");
    struct Padded {
        OFSTRUCT of;
        char after[16];
    } padded;
    std::memset(&padded, 0xCC, sizeof padded);
    std::string fits = "C:\\" + dir + "\\" + std::string(23, 'F');
    ASSERT_EQ(fits.size(), 127u);
    HFILE file = OpenFile(fits.c_str(), &padded.of, OF_READ);
    ASSERT_GE(file, 5);
    EXPECT_EQ(padded.of.szPathName, fits);
    _lclose(file);
    std::memset(&padded, 0xCC, sizeof padded);
    EXPECT_EQ(OpenFile((fits + "F").c_str(), &padded.of, OF_READ), HFILE_ERROR);
    EXPECT_EQ(padded.of.nErrCode, 3);
    EXPECT_STREQ(padded.of.szPathName, "");
    for (char c : padded.after)
        EXPECT_EQ(static_cast<unsigned char>(c), 0xCC);
    // A bare name is not found where its qualified name would not fit.
    WriteHostFile("c/WINDOWS/" + std::string(23, 'F'), "windows");
    HTASK deep = win16::world::CreateTask("C:\\PROG\\APP.EXE", "C:\\" + dir);
    ASSERT_NE(deep, 0);
    win16::world::SetCurrentTask(deep);
    file = Open(std::string(24, 'F').c_str(), OF_READ);
    EXPECT_EQ(file, HFILE_ERROR) << "C:\\D...\\FFF (128) is passed by; not in C:\\WINDOWS";
    file = Open(std::string(23, 'F').c_str(), OF_READ);
    ASSERT_GE(file, 5);
    EXPECT_EQ(of_.szPathName, fits);
    _lclose(file);
}

TEST_F(FileTest, ReopenUsesTheStoredPath) {
    WriteHostFile("c/APPS/R.TXT", "reopened");
    HFILE file = Open("R.TXT", OF_EXIST);
    ASSERT_GE(file, 5);
    HTASK other = win16::world::CreateTask("C:\\PROG\\APP.EXE", "C:\\PROG");
    win16::world::SetCurrentTask(other);
    file = OpenFile(nullptr, &of_, OF_REOPEN | OF_READ);
    ASSERT_GE(file, 5);
    EXPECT_EQ(Read(file), "reopened");
    _lclose(file);
}

TEST_F(FileTest, ReadsWritesAndSeeksShareOneOffsetAndAZeroWriteTruncates) {
    HFILE file = Open("RW.BIN", OF_CREATE);
    ASSERT_EQ(file, 5) << "the first file handle is 5";
    EXPECT_EQ(_lwrite(file, "0123456789", 10), 10u);
    EXPECT_EQ(_llseek(file, 0, 1), 10);
    EXPECT_EQ(_llseek(file, -4, 2), 6);
    char buffer[16] = {};
    EXPECT_EQ(_lread(file, buffer, 16), 4u);
    EXPECT_STREQ(buffer, "6789");
    EXPECT_EQ(_lread(file, buffer, 16), 0u) << "end of file";
    EXPECT_EQ(_llseek(file, 3, 0), 3);
    EXPECT_EQ(_lwrite(file, "", 0), 0u) << "a count of 0 truncates";
    EXPECT_EQ(_llseek(file, 0, 2), 3);
    EXPECT_EQ(_llseek(file, 20, 0), 20) << "beyond the end is allowed";
    EXPECT_EQ(_lwrite(file, "x", 1), 1u);
    EXPECT_EQ(_llseek(file, -1, 0), HFILE_ERROR);
    EXPECT_EQ(_llseek(file, 0, 3), HFILE_ERROR);
    EXPECT_EQ(_lclose(file), 0);
    EXPECT_EQ(ReadHostFile("c/APPS/RW.BIN"), std::string("012") + std::string(17, '\0') + "x");

    for (HFILE bad : {HFILE(-1), HFILE(0), HFILE(4), file, HFILE(19), HFILE(20), HFILE(300)}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(_lread(bad, buffer, 1), 0xFFFFu);
        EXPECT_EQ(_lwrite(bad, "x", 1), 0xFFFFu);
        EXPECT_EQ(_llseek(bad, 0, 0), HFILE_ERROR);
        EXPECT_EQ(_lclose(bad), HFILE_ERROR);
    }
}

TEST_F(FileTest, AccessModesAreKept) {
    WriteHostFile("c/APPS/M.TXT", "mode");
    char buffer[8];
    HFILE reader = Open("M.TXT", OF_READ);
    ASSERT_GE(reader, 5);
    EXPECT_EQ(_lwrite(reader, "x", 1), 0xFFFFu);
    HFILE writer = Open("M.TXT", OF_WRITE);
    ASSERT_GE(writer, 5);
    EXPECT_EQ(_lread(writer, buffer, 1), 0xFFFFu);
    EXPECT_EQ(_lwrite(writer, "M", 1), 1u);
    // The reader's read-ahead does not hide the write.
    EXPECT_EQ(_lread(reader, buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "Mode");
    _lclose(reader);
    _lclose(writer);
}

TEST_F(FileTest, SharingModesConflict) {
    WriteHostFile("c/APPS/S.TXT", "s");
    struct Row {
        UINT first;
        UINT second;
        bool conflict;
    };
    const Row rows[] = {
        {OF_READ | OF_SHARE_EXCLUSIVE, OF_READ, true},
        {OF_READ, OF_READ | OF_SHARE_EXCLUSIVE, true},
        {OF_READ | OF_SHARE_DENY_WRITE, OF_READ, false},
        {OF_READ | OF_SHARE_DENY_WRITE, OF_WRITE, true},
        {OF_WRITE, OF_READ | OF_SHARE_DENY_WRITE, true},
        {OF_READ | OF_SHARE_DENY_READ, OF_READ, true},
        {OF_READ | OF_SHARE_DENY_READ, OF_WRITE, false},
        {OF_READWRITE | OF_SHARE_DENY_NONE, OF_READWRITE | OF_SHARE_DENY_NONE, false},
        {OF_READ | OF_SHARE_EXCLUSIVE, OF_READ | OF_EXIST, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.first) + " then " + std::to_string(row.second));
        HFILE first = Open("S.TXT", row.first);
        ASSERT_GE(first, 5);
        HFILE second = Open("S.TXT", row.second);
        if (row.conflict) {
            EXPECT_EQ(second, HFILE_ERROR);
            EXPECT_EQ(of_.nErrCode, 0x20);
        } else {
            EXPECT_GE(second, 5);
            _lclose(second);
        }
        _lclose(first);
    }
}

TEST_F(FileTest, EachTaskHasFifteenFileHandlesOfItsOwn) {
    WriteHostFile("c/APPS/MANY.TXT", "m");
    std::vector<HFILE> open;
    for (int i = 0; i < 15; ++i) {
        HFILE file = Open("MANY.TXT", OF_READ);
        ASSERT_EQ(file, 5 + i);
        open.push_back(file);
    }
    EXPECT_EQ(Open("MANY.TXT", OF_READ), HFILE_ERROR);
    EXPECT_EQ(of_.nErrCode, 4);
    EXPECT_EQ(Open("MANY.TXT", OF_EXIST), HFILE_ERROR) << "OF_EXIST needs a handle too";
    // Another task has its own table.
    HTASK first = GetCurrentTask();
    HTASK other = win16::world::CreateTask("C:\\PROG\\APP.EXE", "C:\\APPS");
    win16::world::SetCurrentTask(other);
    HFILE theirs = Open("MANY.TXT", OF_READ);
    EXPECT_EQ(theirs, 5);
    win16::world::SetCurrentTask(first);
    EXPECT_EQ(_lclose(open[7]), 0);
    EXPECT_EQ(Open("MANY.TXT", OF_READ), open[7]);
    for (HFILE file : open)
        EXPECT_EQ(_lclose(file), 0);
    // Ending a task closes its files; its handles are not ours.
    win16::world::SetCurrentTask(other);
    win16::world::EndTask(other);
    win16::world::SetCurrentTask(first);
    EXPECT_EQ(_lclose(theirs), HFILE_ERROR);
}

TEST_F(FileTest, HandlesBelongToTheirTask) {
    WriteHostFile("c/APPS/T.TXT", "t");
    HFILE file = Open("T.TXT", OF_READ);
    ASSERT_GE(file, 5);
    HTASK first = GetCurrentTask();
    HTASK other = win16::world::CreateTask("C:\\PROG\\APP.EXE", "C:\\APPS");
    win16::world::SetCurrentTask(other);
    char c;
    EXPECT_EQ(_lread(file, &c, 1), 0xFFFFu);
    win16::world::SetCurrentTask(first);
    EXPECT_EQ(_lread(file, &c, 1), 1u);
    _lclose(file);
}

// The text reader asks for 512 bytes at a time: a 20 MB file must not cost a host read
// per request.
TEST_F(FileTest, SmallReadsAreServedFromTheReadAhead) {
    std::string content(20 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + i / 4096);
    WriteHostFile("c/APPS/BIG.DAT", content);
    HFILE file = Open("BIG.DAT", OF_READ);
    ASSERT_GE(file, 5);
    std::uint64_t before = win16::host::ReadCallCount();
    std::string back;
    back.reserve(content.size());
    char chunk[512];
    for (;;) {
        UINT n = _lread(file, chunk, sizeof chunk);
        ASSERT_NE(n, 0xFFFFu);
        if (n == 0) break;
        back.append(chunk, n);
    }
    std::uint64_t calls = win16::host::ReadCallCount() - before;
    EXPECT_TRUE(back == content);
    EXPECT_LE(calls, content.size() / 65536 + 2);
    // A read larger than the buffer goes straight through, after what is buffered.
    EXPECT_EQ(_llseek(file, 100, 0), 100);
    EXPECT_EQ(_lread(file, chunk, 10), 10u);
    std::vector<char> large(65000);
    EXPECT_EQ(_lread(file, large.data(), 65000), 65000u);
    EXPECT_EQ(std::memcmp(large.data(), content.data() + 110, 65000), 0);
    _lclose(file);
}

TEST_F(FileTest, DosReadServiceSetsCarryAndAx) {
    WriteHostFile("c/APPS/D.TXT", "dos read");
    HFILE reader = Open("D.TXT", OF_READ);
    HFILE writer = Open("D.TXT", OF_WRITE);
    ASSERT_GE(reader, 5);
    ASSERT_GE(writer, 5);
    char buffer[16] = {};
    struct Row {
        WORD ax;
        HFILE handle;
        WORD count;
        BOOL carry;
        WORD result;
    };
    const Row rows[] = {
        {0x3F00, reader, 3, FALSE, 3},  // "dos"
        {0x3F00, reader, 16, FALSE, 5}, // " read": short at the end
        {0x3F00, reader, 16, FALSE, 0}, // already at the end
        {0x3F00, writer, 4, TRUE, 5},   // write-only: access denied
        {0x3F00, 19, 4, TRUE, 6},       // not open
        {0x3F00, 2, 4, TRUE, 6},        // standard handles are not files here
        {0x3900, reader, 0, TRUE, 1},   // no such function
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.ax) + " on " + std::to_string(row.handle));
        DOSREGS regs = {};
        regs.ax = row.ax;
        regs.bx = static_cast<WORD>(row.handle);
        regs.cx = row.count;
        regs.ds_dx = buffer;
        regs.carry = !row.carry;
        DOS3Call(&regs);
        EXPECT_EQ(regs.carry, row.carry);
        EXPECT_EQ(regs.ax, row.result);
    }
    DOSREGS seek = {};
    seek.ax = 0x4202; // from the end
    seek.bx = static_cast<WORD>(reader);
    seek.cx = 0xFFFF;
    seek.dx = 0xFFFE; // -2
    DOS3Call(&seek);
    EXPECT_FALSE(seek.carry);
    EXPECT_EQ(seek.ax, 6);
    EXPECT_EQ(seek.dx, 0);
    DOSREGS close = {};
    close.ax = 0x3E00;
    close.bx = static_cast<WORD>(writer);
    DOS3Call(&close);
    EXPECT_FALSE(close.carry);
    EXPECT_EQ(_lclose(writer), HFILE_ERROR);
    _lclose(reader);
}

TEST_F(FileTest, DriveTypesComeFromTheWorldAndUnmappedDrivesGiveZero) {
    const std::pair<SHORT, UINT> rows[] = {
        {0, 0},
        {1, 0},
        {2, DRIVE_FIXED},
        {3, DRIVE_REMOTE},
        {4, DRIVE_REMOVABLE},
        {6, 0},
        {17, DRIVE_REMOTE},
        {25, 0},
        {-1, 0},
        {26, 0},
        {-32768, 0},
    };
    for (const auto& [drive, type] : rows) {
        SCOPED_TRACE(drive);
        EXPECT_EQ(GetDriveType(drive), type);
    }
    EXPECT_EQ(GetDriveType(5), DRIVE_FIXED) << "F:";
    win16::world::Shutdown();
    EXPECT_EQ(GetDriveType(2), 0u);
}

} // namespace
