// The profile calls: reading rules (values, quotes, defaults, sizes, key lists, numbers),
// writing rules with byte-exact preservation of the rest of the file, refusal of what
// cannot be written as one line, and a cache that sees every change on disk.
#include "support/fixture.h"
#include "support/temp_dir.h"
#include "support/world_fixture.h"
#include "win16/kernel/profile.h"

#include <win16/testing.h>
#include <win16/win16.h>
#include <win16/world.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using win16::profile::GetInt;
using win16::profile::GetString;
using win16::profile::WriteString;

std::string Show(const char* s) {
    return s ? "\"" + std::string(s) + "\"" : "NULL";
}

// Makes a fresh directory per test; the profile cache starts empty.
class Win16Profile : public qzwtest::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        win16::testing::DropProfileCache();
        win16::testing::SetProfileCacheEnabled(true);
        dir_ = qzwtest::MakeTempDirectory("qzw-profile").string();
        ASSERT_FALSE(dir_.empty());
        path_ = dir_ + "/TEST.INI";
    }
    void TearDown() override {
        win16::testing::DropProfileCache();
        fs::remove_all(dir_);
        PlatformTest::TearDown();
    }
    void Put(const std::string& bytes, const std::string& path = "") {
        std::ofstream(path.empty() ? path_ : path, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::optional<std::string> Contents(const std::string& path = "") {
        std::ifstream in(path.empty() ? path_ : path, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Read(const char* section, const char* key, const char* def = "") {
        char buf[256];
        SHORT n = GetString(path_, section, key, def, buf, sizeof buf);
        return std::string(buf, n);
    }

    std::string dir_;
    std::string path_;
};

struct ReadRow {
    const char* section;
    const char* key;
    const char* def;
    SHORT size;
    SHORT result;
    const char* text; // the buffer's first result bytes; a NUL follows (size > 0)
};

TEST_F(Win16Profile, StringReadsGiveTheValueUnquotedAndCutOrTheDefault) {
    Put("[s]\r\nk=value\r\nempty=\r\nnoeq\r\nq1=\"  x  \"\r\nq2='y'\r\nq3=\"\"z\"\"\r\n"
        "q4=\"a'\r\nq5=\"\r\nlong=0123456789\r\n");
    const ReadRow rows[] = {
        {"s", "k", "d", 80, 5, "value"},
        {" S\t", "  K ", "d", 80, 5, "value"}, // caller's names trimmed, no case
        {"s", "empty", "d", 80, 0, ""},        // present and empty: not the default
        {"s", "noeq", "dflt", 80, 4, "dflt"},  // no "=" reads as missing
        {"s", "missing", "dflt \t ", 80, 4, "dflt"},
        {"s", "missing", nullptr, 80, 0, ""},
        {"nosec", "k", "d", 80, 1, "d"},
        {"s", "q1", "", 80, 5, "  x  "},
        {"s", "q2", "", 80, 1, "y"},
        {"s", "q3", "", 80, 3, "\"z\""},
        {"s", "q4", "", 80, 3, "\"a'"},
        {"s", "q5", "", 80, 1, "\""},
        {"s", "long", "", 11, 10, "0123456789"},
        {"s", "long", "", 10, 9, "012345678"},
        {"s", "long", "", 5, 4, "0123"},
        {"s", "long", "", 1, 0, ""},
        {"s", "missing", "default", 3, 2, "de"},
        {nullptr, "k", "d", 80, 0, ""},
    };
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << "[" << Show(row.section) << "] " << Show(row.key)
                                          << " default " << Show(row.def) << " size " << row.size);
        char buf[96];
        std::memset(buf, '#', sizeof buf);
        SHORT n = GetString(path_, row.section, row.key, row.def, buf, row.size);
        EXPECT_EQ(n, row.result);
        EXPECT_EQ(std::string(buf, n), row.text);
        EXPECT_EQ(buf[n], '\0');
        for (std::size_t i = row.size; i < sizeof buf; ++i)
            ASSERT_EQ(buf[i], '#') << "written past the size at " << i;
    }
    char buf[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(GetString(path_, "s", "k", "d", buf, 0), 0);
    EXPECT_EQ(buf[0], '#'); // size 0 writes nothing
    EXPECT_EQ(GetString(dir_ + "/NONE.INI", "s", "k", "dflt", buf, 4), 3);
    EXPECT_STREQ(buf, "dfl");
}

// A line beginning with ";" is a comment even when it reads like a key, and a default is
// copied as given: only a value of the file loses its quotes.
TEST_F(Win16Profile, CommentLinesHoldNoKeysAndDefaultsKeepTheirQuotes) {
    Put("[s]\r\n;key=yes\r\n  ;blank=yes\r\nk=\"v\"\r\n");
    const ReadRow rows[] = {
        {"s", ";key", "d", 80, 1, "d"},
        {"s", ";blank", "d", 80, 1, "d"},
        {"s", "k", "d", 80, 1, "v"},
        {"s", "missing", "\"quoted\"", 80, 8, "\"quoted\""},
        {"s", "missing", "'q' ", 80, 3, "'q'"},
        {"nosec", "k", "\"x\"", 80, 3, "\"x\""},
        {"s", nullptr, "", 80, 2, "k"}, // the key list: "k" and its NUL
    };
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << Show(row.key) << " default " << Show(row.def));
        char buf[96];
        SHORT n = GetString(path_, row.section, row.key, row.def, buf, row.size);
        EXPECT_EQ(n, row.result);
        EXPECT_EQ(std::string(buf, std::strlen(buf)), row.text);
    }
    EXPECT_EQ(GetInt(path_, "s", ";key", 7), 7u);
}

TEST_F(Win16Profile, KeyListsEndInTwoNulsAndCutTheLastName) {
    Put("[s]\nab=1\n;c=2\ncd\n\nef=3\n[t]\n");
    struct Row {
        const char* section;
        SHORT size;
        SHORT result;
        std::string bytes; // what the buffer starts with, NULs included
    };
    const Row rows[] = {
        {"s", 80, 9, std::string("ab\0cd\0ef\0\0", 10)},
        {"s", 10, 9, std::string("ab\0cd\0ef\0\0", 10)}, // fits exactly
        {"s", 9, 7, std::string("ab\0cd\0e\0\0", 9)},    // last name cut, two NULs
        {"s", 8, 6, std::string("ab\0cd\0\0\0", 8)},
        {"s", 4, 2, std::string("ab\0\0", 4)},
        {"s", 3, 1, std::string("a\0\0", 3)},
        {"s", 2, 0, std::string("\0\0", 2)},
        {"s", 1, 0, std::string("\0", 1)},
        {"t", 80, 0, std::string("\0", 1)},
        {"nosec", 80, 3, std::string("def\0", 4)}, // a missing section gives the default
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "[" << row.section << "] size " << row.size);
        char buf[96];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(GetString(path_, row.section, nullptr, "def", buf, row.size), row.result);
        EXPECT_EQ(std::string(buf, row.bytes.size()), row.bytes);
        for (std::size_t i = row.size; i < sizeof buf; ++i)
            ASSERT_EQ(buf[i], '#') << "written past the size at " << i;
    }
}

TEST_F(Win16Profile, IntegerReadsTakeLeadingDigitsAndWrapToSixteenBits) {
    Put("[n]\na=102abc\nb=  -5\nc=+7\nd=x1\ne=\nf=70000\ng=-1\nh=\"  12\"\ni=0x10\nj\n"
        "k=--5\nl=-\nm=65536\nn=-32768\n");
    struct Row {
        const char* key;
        SHORT def;
        UINT expected;
    };
    const Row rows[] = {
        {"a", 9, 102}, {"b", 9, 0xFFFB}, {"c", 9, 7},      {"d", 9, 0},
        {"e", 9, 0},   {"f", 9, 4464},   {"g", 9, 0xFFFF}, {"h", 9, 12},
        {"i", 9, 0},   {"j", 9, 9},      {"k", 9, 0},      {"l", 9, 0},
        {"m", 9, 0},   {"n", 9, 0x8000}, {"zz", 9, 9},     {"zz", -1, 0xFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.key << " default " << row.def);
        EXPECT_EQ(GetInt(path_, "n", row.key, row.def), row.expected);
    }
    EXPECT_EQ(GetInt(path_, "nosec", "a", -2), 0xFFFEu);
    EXPECT_EQ(GetInt(dir_ + "/NONE.INI", "n", "a", 3), 3u);
}

struct WriteRow {
    const char* before; // nullptr: no file
    const char* section;
    const char* key;
    const char* value;
    BOOL result;
    const char* after; // nullptr: no file
};

TEST_F(Win16Profile, WritesChangeOneLineAndRefuseWhatWouldNotReadBack) {
    const WriteRow rows[] = {
        // Replace the first matching key; its name as written, its own line break.
        {"[s]\nk=1\nx=2\n", "s", "k", "9", 1, "[s]\nk=9\nx=2\n"},
        {"[S]\r\n  Key = 1  \r\n", " s ", "KEY", "2", 1, "[S]\r\nKey=2\r\n"},
        {"[s]\nk=1\nk=2\n", "s", "k", "9", 1, "[s]\nk=9\nk=2\n"},
        {"[s]\nk\n", "s", "k", "5", 1, "[s]\nk=5\n"},
        {"[s]\nk=1\n", "s", "k", "", 1, "[s]\nk=\n"},
        {"[s]\nk=1\n", "s", "k", " \t v", 1, "[s]\nk=v\n"},
        // Add at the end of the section: after its last line that is not blank.
        {"[s]\nk=1\n\n[t]\nm=2\n", "s", "n", "3", 1, "[s]\nk=1\nn=3\n\n[t]\nm=2\n"},
        {"[s]\nk=1\n; c\n", "s", "n", "3", 1, "[s]\nk=1\n; c\nn=3\n"},
        {"[s]\nk=1", "s", "n", "3", 1, "[s]\nk=1\nn=3\n"},
        {"[s]\r\nk=1\r\n\x1a", "s", "n", "3", 1, "[s]\r\nk=1\r\nn=3\r\n\x1a"},
        // A new section at the end of the file, a blank line before it.
        {"[s]\nk=1\n", "t", "m", "2", 1, "[s]\nk=1\n\n[t]\nm=2\n"},
        {"[s]\nk=1\n\n", "t", "m", "2", 1, "[s]\nk=1\n\n[t]\nm=2\n"},
        {"[s]\r\nk=1", "t", "m", "2", 1, "[s]\r\nk=1\r\n\r\n[t]\r\nm=2\r\n"},
        {"", " t ", "m", "2", 1, "[t]\r\nm=2\r\n"},
        {nullptr, "t", "m", "2", 1, "[t]\r\nm=2\r\n"},
        // value NULL deletes the key (every line of it in the section); key NULL the section.
        {"[s]\nk=1\nx=2\nK=3\n[t]\nk=4\n", "s", "k", nullptr, 1, "[s]\nx=2\n[t]\nk=4\n"},
        {"[s]\nk=1\n", "s", "zz", nullptr, 1, "[s]\nk=1\n"},
        {"; top\n[s]\nk=1\n; c\n\n[t]\nm=2\n", "s", nullptr, "x", 1, "; top\n[t]\nm=2\n"},
        {"[s]\na=1\n[t]\nb=2\n[S]\nc=3\n", "s", nullptr, nullptr, 1, "[t]\nb=2\n"},
        {"[s]\nk=1\n", "zz", nullptr, nullptr, 1, "[s]\nk=1\n"},
        {nullptr, "s", "k", nullptr, 1, nullptr},
        {nullptr, "s", nullptr, nullptr, 1, nullptr},
        // Refused: no section, or what would not read back as one line of this key.
        {"[s]\nk=1\n", nullptr, "k", "v", 0, "[s]\nk=1\n"},
        {"[s]\nk=1\n", "s", "k", "x\r\n[evil]\r\ny=1", 0, "[s]\nk=1\n"},
        {"[s]\nk=1\n", "s", "k", "x\ny", 0, "[s]\nk=1\n"},
        {"[s]\nk=1\n", "s\n[t]", "k", "v", 0, "[s]\nk=1\n"},
        {"[s]\nk=1\n", "s", "a=b", "v", 0, "[s]\nk=1\n"},
        {"[s]\nk=1\n", "s", ";c", "v", 0, "[s]\nk=1\n"},
        {"[s]\nk=1\n", "s", "[t]", "v", 0, "[s]\nk=1\n"},
        {"[s]\nk=1\n", "s", "  ", "v", 0, "[s]\nk=1\n"},
        {"[s]\nk=1\n", nullptr, nullptr, nullptr, 0, "[s]\nk=1\n"}, // drops the cache
    };
    for (const WriteRow& row : rows) {
        SCOPED_TRACE(::testing::Message()
                     << "file " << Show(row.before) << " [" << Show(row.section) << "] "
                     << Show(row.key) << "=" << Show(row.value));
        fs::remove(path_);
        if (row.before) Put(row.before);
        EXPECT_EQ(WriteString(path_, false, row.section, row.key, row.value), row.result);
        std::optional<std::string> after = Contents();
        ASSERT_EQ(after.has_value(), row.after != nullptr);
        if (after) {
            EXPECT_EQ(*after, row.after);
        }
    }
}

TEST_F(Win16Profile, WriteKeepsEveryOtherByte) {
    const std::string before = "stray line before any header\n"
                               "[first]\r\n"
                               "\tKey One =  spaced value \t\r\n"
                               "; a comment = with an equals\r\n"
                               "\r\n"
                               "[second]  \n"
                               "  alpha\t=\t1\n"
                               "beta=\"quoted\"\n"
                               "   \n"
                               "[First]\n"
                               "key one=shadowed\n";
    Put(before);
    ASSERT_TRUE(WriteString(path_, false, "second", "ALPHA", "42"));
    std::string expected = before;
    expected.replace(expected.find("  alpha\t=\t1"), std::strlen("  alpha\t=\t1"), "alpha=42");
    EXPECT_EQ(*Contents(), expected);
    EXPECT_EQ(Read("second", "alpha"), "42");
    EXPECT_EQ(Read("first", "key one"), "spaced value");

    ASSERT_TRUE(WriteString(path_, false, "first", "new", "n"));
    expected.insert(expected.find("\r\n\r\n[second]") + 2, "new=n\r\n");
    EXPECT_EQ(*Contents(), expected);
}

TEST_F(Win16Profile, WrittenValuesAndDeletionsReadBack) {
    EXPECT_TRUE(WriteString(path_, false, "app", "count", "-12"));
    EXPECT_EQ(GetInt(path_, "app", "count", 0), static_cast<WORD>(-12));
    EXPECT_TRUE(WriteString(path_, false, "app", "name", "\"  padded  \""));
    EXPECT_EQ(Read("app", "name"), "  padded  ");
    EXPECT_TRUE(WriteString(path_, false, "APP", "COUNT", nullptr));
    EXPECT_EQ(Read("app", "count", "gone"), "gone");
    EXPECT_TRUE(WriteString(path_, false, "app", nullptr, nullptr));
    EXPECT_EQ(Read("app", "name", "gone"), "gone");
}

TEST_F(Win16Profile, WriteRefusedWhereItCannotWrite) {
    Put("[s]\nk=1\n");
    // The world's read-only mark: nothing changes, reads still work.
    EXPECT_EQ(WriteString(path_, true, "s", "k", "2"), 0);
    EXPECT_EQ(WriteString(path_, true, "s", nullptr, nullptr), 0);
    EXPECT_EQ(*Contents(), "[s]\nk=1\n");
    EXPECT_EQ(Read("s", "k"), "1");
    // A missing directory, and a directory where the file should be.
    EXPECT_EQ(WriteString(dir_ + "/nodir/X.INI", false, "s", "k", "v"), 0);
    fs::create_directory(dir_ + "/D.INI");
    EXPECT_EQ(WriteString(dir_ + "/D.INI", false, "s", "k", "v"), 0);
    EXPECT_EQ(win16::world::LastProfileWrite().host_error, EISDIR);
    EXPECT_EQ(Read("s", "k"), "1");
}

TEST_F(Win16Profile, FileLongerThanTheParserReadsIsNeitherReadNorWritten) {
    // A sparse file one byte past the limit: refused from its size, before any byte is
    // read, so the write cannot replace it with what the parser saw of it.
    Put("[s]\nk=1\n");
    ASSERT_EQ(truncate(path_.c_str(), off_t(win16::kProfileTextLimit) + 1), 0);
    EXPECT_EQ(Read("s", "k", "none"), "none");
    EXPECT_EQ(WriteString(path_, false, "s", "k", "2"), 0);
    EXPECT_EQ(win16::world::LastProfileWrite().host_error, EFBIG);
    struct stat st;
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(std::uint64_t(st.st_size), std::uint64_t(win16::kProfileTextLimit) + 1);
    // Cut back to its text, it is read again.
    ASSERT_EQ(truncate(path_.c_str(), 8), 0);
    EXPECT_EQ(Read("s", "k", "none"), "1");
}

TEST_F(Win16Profile, ReadOnlyFileIsNeitherReplacedNorChanged) {
    // A file that may not be written is refused for what it is, although the write would
    // only replace it in its directory; its mode, bytes and reads stay.
    Put("[s]\nk=1\n");
    ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
    EXPECT_EQ(WriteString(path_, false, "s", "k", "2"), 0);
    EXPECT_EQ(win16::world::LastProfileWrite().host_error, EACCES);
    EXPECT_EQ(WriteString(path_, false, "s", nullptr, nullptr), 0);
    EXPECT_EQ(*Contents(), "[s]\nk=1\n");
    EXPECT_EQ(Read("s", "k"), "1");
    struct stat st;
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    // Made writable again, it is written as before.
    ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
    EXPECT_NE(WriteString(path_, false, "s", "k", "2"), 0);
    EXPECT_EQ(Read("s", "k"), "2");
}

TEST_F(Win16Profile, CacheSeesEveryChangeOnDisk) {
    for (bool cache : {true, false}) {
        SCOPED_TRACE(cache ? "cache on" : "cache off");
        win16::testing::SetProfileCacheEnabled(cache);
        Put("[s]\nk=1\n");
        // Long settled: no re-reading of recent files helps here, the stamp must tell.
        struct timespec old[2] = {{978307200, 100}, {978307200, 100}};
        ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), old, 0), 0);
        EXPECT_EQ(Read("s", "k"), "1");

        // Same size, same second, replaced by rename: a new inode.
        Put("[s]\nk=2\n", path_ + ".new");
        ASSERT_EQ(utimensat(AT_FDCWD, (path_ + ".new").c_str(), old, 0), 0);
        ASSERT_EQ(rename((path_ + ".new").c_str(), path_.c_str()), 0);
        EXPECT_EQ(Read("s", "k"), "2");

        // Same size, same inode, the same second with other nanoseconds.
        {
            std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(6);
            f.put('3');
        }
        struct timespec later[2] = {{978307200, 200}, {978307200, 200}};
        ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), later, 0), 0);
        EXPECT_EQ(Read("s", "k"), "3");

        // Rewritten in place at once: within any file-system clock tick.
        {
            std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(6);
            f.put('4');
        }
        EXPECT_EQ(Read("s", "k"), "4");
        {
            std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(6);
            f.put('5');
        }
        EXPECT_EQ(Read("s", "k"), "5");

        fs::remove(path_);
        EXPECT_EQ(Read("s", "k", "gone"), "gone");
    }
    win16::testing::SetProfileCacheEnabled(true);
}

TEST_F(Win16Profile, CachedReadsFollowOwnWrites) {
    Put("[s]\nk=1\n");
    EXPECT_EQ(Read("s", "k"), "1");
    EXPECT_TRUE(WriteString(path_, false, "s", "k", "22"));
    EXPECT_EQ(Read("s", "k"), "22");
    // An external edit after the cached write is seen too.
    Put("[s]\nk=333\n");
    EXPECT_EQ(Read("s", "k"), "333");
    // A write starts from the file as it is now, not from a stale copy.
    EXPECT_TRUE(WriteString(path_, false, "s", "m", "4"));
    EXPECT_EQ(*Contents(), "[s]\nk=333\nm=4\n");
}

TEST_F(Win16Profile, TakesNoGlobalMemory) {
    Put("[s]\nk=1\n");
    qzwtest::SweepFaults([&](const char* kind, unsigned n) {
        SCOPED_TRACE(::testing::Message() << kind << " fault " << n);
        EXPECT_EQ(Read("s", "k"), "1");
        EXPECT_EQ(GetInt(path_, "s", "k", 0), 1u);
        EXPECT_TRUE(WriteString(path_, false, "s", "k", "1"));
    });
}

} // namespace

namespace {

// The calls as the library makes them: DOS names on a booted world.
class Win16ProfileCalls : public qzwtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        win16::testing::DropProfileCache();
    }
    bool BootWithReadOnlyDrive() {
        return Boot("[machine]\nwindows=C:\\WINDOWS\nsystem=C:\\WINDOWS\\SYSTEM\n"
                    "[drives]\nC=c\nD=d,fixed,readonly\n"
                    "[task]\nprogram=C:\\APPS\\APP.EXE\ncwd=C:\\APPS\n",
                    {{"d/CONF/RO.INI", "[s]\nk=1\n"}});
    }
};

TEST_F(Win16ProfileCalls, BareNameMeansTheWindowsDirectory) {
    WriteHostFile("c/APPS/APP.INI", "[s]\nk=apps\n"); // the current directory: not searched
    WriteHostFile("c/WINDOWS/APP.INI", "[s]\nk=windows\n");
    char buf[80];
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", buf, sizeof buf, "APP.INI"), 7);
    EXPECT_STREQ(buf, "windows");
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", buf, sizeof buf, "c:\\apps\\app.ini"), 4);
    EXPECT_STREQ(buf, "apps");
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", buf, sizeof buf, ".\\APP.INI"), 4);
    EXPECT_STREQ(buf, "apps");

    // A bare name is created in the Windows directory too.
    EXPECT_TRUE(WritePrivateProfileString("new", "n", "1", "NEW.INI"));
    EXPECT_EQ(ReadHostFile("c/WINDOWS/NEW.INI"), "[new]\r\nn=1\r\n");
    EXPECT_FALSE(HostExists("c/APPS/NEW.INI"));
    EXPECT_EQ(GetPrivateProfileInt("new", "n", 7, "new.ini"), 1u);
}

TEST_F(Win16ProfileCalls, WinIniCallsUseWinIniInTheWindowsDirectory) {
    EXPECT_EQ(GetProfileInt("windows", "Beep", -1), 0xFFFFu);
    EXPECT_TRUE(WriteProfileString("windows", "Beep", "yes"));
    EXPECT_TRUE(WriteProfileString("intl", "iCountry", "44"));
    EXPECT_EQ(ReadHostFile("c/WINDOWS/WIN.INI"),
              "[windows]\r\nBeep=yes\r\n\r\n[intl]\r\niCountry=44\r\n");
    char buf[16];
    EXPECT_EQ(GetProfileString("WINDOWS", "beep", "no", buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "yes");
    EXPECT_EQ(GetProfileInt("intl", "iCountry", 1), 44u);
    EXPECT_EQ(WriteProfileString(nullptr, nullptr, nullptr), 0); // flush: documented 0
    EXPECT_EQ(GetProfileInt("intl", "iCountry", 1), 44u);
}

TEST_F(Win16ProfileCalls, NamesThatDoNotResolveGiveTheDefaultAndRefuseWrites) {
    char buf[16];
    const char* const names[] = {"Q:\\X.INI", "C:\\NODIR\\X.INI", "", nullptr};
    for (const char* name : names) {
        SCOPED_TRACE(Show(name));
        EXPECT_EQ(GetPrivateProfileString("s", "k", "dflt", buf, sizeof buf, name), 4);
        EXPECT_STREQ(buf, "dflt");
        EXPECT_EQ(GetPrivateProfileInt("s", "k", -3, name), 0xFFFDu);
        EXPECT_EQ(WritePrivateProfileString("s", "k", "v", name), 0);
    }
    // ".." stops at the root, as in DOS: the file lands inside the drive.
    EXPECT_TRUE(WritePrivateProfileString("s", "k", "v", "C:\\..\\..\\X.INI"));
    EXPECT_TRUE(HostExists("c/X.INI"));
    EXPECT_FALSE(HostExists("X.INI"));
}

TEST_F(Win16ProfileCalls, ReadOnlyDriveRefusesWrites) {
    ASSERT_TRUE(BootWithReadOnlyDrive()) << BootError();
    char buf[16];
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", buf, sizeof buf, "D:\\CONF\\RO.INI"), 1);
    EXPECT_STREQ(buf, "1");
    EXPECT_EQ(WritePrivateProfileString("s", "k", "2", "D:\\CONF\\RO.INI"), 0);
    EXPECT_EQ(WritePrivateProfileString("s", "k", nullptr, "D:\\CONF\\RO.INI"), 0);
    EXPECT_EQ(WritePrivateProfileString("s", nullptr, nullptr, "D:\\CONF\\RO.INI"), 0);
    EXPECT_EQ(WritePrivateProfileString("s", "k", "2", "D:\\CONF\\NEW.INI"), 0);
    EXPECT_EQ(ReadHostFile("d/CONF/RO.INI"), "[s]\nk=1\n");
    EXPECT_FALSE(HostExists("d/CONF/NEW.INI"));
}

// A module whose WEP reads and writes a profile file, as it may at Shutdown.
constexpr char kWepIni[] = "C:\\APPS\\WEP.INI";
std::string g_WepRead;
BOOL g_WepWrote = 0;

SHORT ProfileWepMain(HINSTANCE, WORD, WORD, LPSTR) {
    return 1;
}
SHORT ProfileWep(SHORT) {
    char buffer[32];
    GetPrivateProfileString("s", "k", "none", buffer, sizeof buffer, kWepIni);
    g_WepRead = buffer;
    g_WepWrote = WritePrivateProfileString("s", "wep", "seen", kWepIni);
    return 1;
}
const win16::BuiltinModule kProfileWep = {
    "PROFWEP", nullptr, 0, ProfileWepMain, ProfileWep, nullptr, 0,
};
const bool kProfileWepRegistered = [] {
    win16::RegisterBuiltinModule(&kProfileWep);
    return true;
}();

// The machine's parsed files go before the modules are unloaded: a WEP still reads the file
// as it is on disk, an edit behind a copy the machine had kept included, and its write lands.
TEST_F(Win16ProfileCalls, WepAtShutdownReadsAndWritesTheFileAsItIs) {
    ASSERT_TRUE(kProfileWepRegistered);
    g_WepRead.clear();
    g_WepWrote = 0;
    WriteHostFile("c/WINDOWS/SYSTEM/PROFWEP.DLL", "[module]\nbuiltin=PROFWEP\n");
    ASSERT_NE(WritePrivateProfileString("s", "k", "1", kWepIni), 0);
    char buffer[32];
    for (int i = 0; i < 5; ++i) { // read often enough to be kept and watched
        GetPrivateProfileString("s", "k", "", buffer, sizeof buffer, kWepIni);
        ASSERT_STREQ(buffer, "1");
    }
    WriteHostFile("c/APPS/WEP.INI", "[s]\nk=22\n");
    ASSERT_GE(LoadLibrary("PROFWEP"), HINSTANCE_ERROR);
    win16::world::Shutdown();
    EXPECT_EQ(g_WepRead, "22");
    EXPECT_NE(g_WepWrote, 0);
    EXPECT_EQ(ReadHostFile("c/APPS/WEP.INI"), "[s]\nk=22\nwep=seen\n");
}

} // namespace
