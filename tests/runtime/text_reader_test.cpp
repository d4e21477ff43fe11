// The buffered text reader and the keyed-line search on files of a booted world: the
// documented line and byte rules as tables, the run-wise reader against a byte-by-byte
// reference across block boundaries, the quick key test against the plain token-and-compare
// search, and every allocation and lock failure of each routine.
#include <qzwutil.h>

#include "runtime/text_reader_reference.h"
#include "support/fixture.h"
#include "support/show_bytes.h"
#include "support/world_fixture.h"

#include <win16/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using qzwref::ReferenceReader;
using qzwref::ReferenceSearch;
using qzwtest::ShowBytes;

// Writes small files through the platform, reads them back with the FILE routines or searches them
// with SEARCHFORSTRINGBYKEYSQZW, and compares results, end signals and the bytes around the
// buffers. A reader test opens a record, makes its calls in a fixed order, since each one moves
// the record's position, and closes it. GetLine and RunSearchRows wrap the calls in guard bytes so
// that a write outside the buffer shows. Random trials run the library next to ReferenceReader and
// ReferenceSearch, and the fault tests check what each call gives when an allocation or lock
// fails.
class TextReader : public qzwtest::WorldTest {
public:
    // Writes `bytes` as the file `name` (relative to the task's directory) through the
    // platform, so the reader sees exactly what the platform stores.
    void Write(const char* name, const std::string& bytes) {
        OFSTRUCT of;
        // OF_CREATE empties a file that exists already, so the rows of a table can use one name
        // again and again.
        HFILE f = OpenFile(name, &of, OF_CREATE);
        ASSERT_NE(f, HFILE_ERROR) << name;
        // The large-file test writes more than 400,000 bytes, so the content goes out in pieces of
        // at most 32768. Empty content makes no write call and leaves an empty file.
        for (std::size_t at = 0; at < bytes.size(); at += 32768) {
            UINT n = static_cast<UINT>(std::min<std::size_t>(32768, bytes.size() - at));
            ASSERT_EQ(_lwrite(f, bytes.data() + at, n), n);
        }
        _lclose(f);
    }
    void Append(const char* name, const std::string& bytes) {
        OFSTRUCT of;
        // OF_WRITE keeps the present content, unlike OF_CREATE.
        HFILE f = OpenFile(name, &of, OF_WRITE);
        ASSERT_NE(f, HFILE_ERROR) << name;
        // Origin 2 is the end of the file. Without the seek the new bytes would overwrite the old
        // ones from the start.
        _llseek(f, 0, 2);
        ASSERT_EQ(_lwrite(f, bytes.data(), static_cast<UINT>(bytes.size())), bytes.size());
        _lclose(f);
    }
};

// --- The documented reader, byte by byte, over a string --------------------------------
// One FILEGETSQZW call into a buffer guarded on both sides.
struct GuardedLine {
    // The buffer up to its first NUL, so bytes stored after a NUL from the file are not seen here.
    std::string text;
    // False when the call returned null. The text can still hold characters then: a last line
    // without a line feed is stored, but the end of the file is reported.
    bool isBuffer;
    // Also false when the returned pointer is neither null nor the buffer.
    bool guardsIntact;
    bool terminated;
};
GuardedLine GetLine(HGLOBAL record, int size) {
    const int kGuard = 64;
    // With size 4 the area has 132 bytes: the guard at 0 to 63, the buffer at 64 to 67 and the
    // second guard at 68 to 131. The buffer holds the fill byte too, so a missing NUL is noticed.
    std::vector<char> area(static_cast<std::size_t>(size) + 2 * kGuard, '\x5A');
    char* buffer = area.data() + kGuard;
    LPSTR r = FILEGETSQZW(buffer, static_cast<SHORT>(size), record);
    GuardedLine out;
    out.isBuffer = r == buffer;
    bool intact = r == nullptr || r == buffer;
    for (int i = 0; i < kGuard; ++i)
        intact = intact && area[i] == '\x5A' && area[kGuard + size + i] == '\x5A';
    out.guardsIntact = intact;
    // Searched within size bytes only. A line without its NUL gives an empty text and terminated
    // false, and is not read on into the guard.
    const void* nul = std::memchr(buffer, 0, static_cast<std::size_t>(size));
    out.terminated = nul != nullptr;
    out.text = nul != nullptr ? std::string(buffer, static_cast<const char*>(nul) - buffer) : "";
    return out;
}

TEST_F(TextReader, LinesDropCarriageReturnsAndLoseTheByteThatDoesNotFit) {
    struct Step {
        const char* text;
        bool isBuffer;
    };
    struct Row {
        const char* name;
        std::string bytes;
        int size;
        std::vector<Step> steps; // calls in order; the last one returns null
    };
    // With size 4, "abcd\nX" gives "abc" and uses up d, because the reader must see a further byte
    // to know that the line is too long. The line feed after it then makes an empty line, and X
    // meets the end of the file. For the same reason "abc" with nothing after it returns null: the
    // buffer is full, but the next read finds the end. With size 1 there is room for the NUL
    // alone, so each call on "ab\n" takes one byte and stores "".
    const Row rows[] = {
        {"empty file", "", 256, {{"", false}, {"", false}}},
        {"a CR LF b", "a\r\nb", 256, {{"a", true}, {"b", false}}},
        {"CR inside a line is dropped", "x\ry\n", 256, {{"xy", true}, {"", false}}},
        {"CRs in a row", "\r\r\rx\r\r\n\r", 256, {{"x", true}, {"", false}}},
        {"0xFF is a byte", "\xFF\xFF\n", 256, {{"\xFF\xFF", true}, {"", false}}},
        {"NUL is stored", std::string("a\0b\n", 4), 256, {{"a", true}, {"", false}}},
        {"size 4: d is lost", "abcd\nX", 4, {{"abc", true}, {"", true}, {"X", false}}},
        {"size 4: abc LF fits", "abc\nX", 4, {{"abc", true}, {"X", false}}},
        {"size 4: CR before the lost byte",
         "abc\r\rd\ne",
         4,
         {{"abc", true}, {"", true}, {"e", false}}},
        {"size 4: CR LF after a full line", "abc\r\ne", 4, {{"abc", true}, {"e", false}}},
        {"size 4: end after a full line", "abc", 4, {{"abc", false}}},
        {"size 4: end after a full line and CR", "abc\r", 4, {{"abc", false}}},
        {"size 4: lost byte then end", "abcd", 4, {{"abc", true}, {"", false}}},
        {"size 1: each byte is consumed",
         "ab\n",
         1,
         {{"", true}, {"", true}, {"", true}, {"", false}}},
        {"size 1: CR is skipped first", "\r\ra", 1, {{"", true}, {"", false}}},
        {"size 1: end first", "\r", 1, {{"", false}}},
        {"size 2", "ab\nc\n", 2, {{"a", true}, {"", true}, {"c", true}, {"", false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Write("LINES.TXT", row.bytes);
        // Opened anew for each row, so reading starts at the first byte of the new content.
        HGLOBAL record = FILEOPENQZW("LINES.TXT", OF_READ);
        ASSERT_NE(record, 0);
        // The table goes past the end only in the first row, where a second call on an empty file
        // must give the same answer as the first.
        for (std::size_t i = 0; i < row.steps.size(); ++i) {
            SCOPED_TRACE("call " + std::to_string(i + 1));
            GuardedLine got = GetLine(record, row.size);
            EXPECT_TRUE(got.guardsIntact);
            EXPECT_TRUE(got.terminated);
            EXPECT_EQ(ShowBytes(got.text), ShowBytes(row.steps[i].text));
            EXPECT_EQ(got.isBuffer, row.steps[i].isBuffer);
        }
        EXPECT_EQ(FILECLOSEQZW(record), 0);
    }
}

TEST_F(TextReader, ByteReadsSkipCarriageReturnsAndGiveMinusOneAtTheEnd) {
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<int> values; // then -1, twice
    };
    // 0xFF must come back as 255. If it were sign-extended it would be -1 and look like the end of
    // the file.
    const Row rows[] = {
        {"empty file", "", {}},
        {"CRs skipped", "\ra\r\r\nb\r", {'a', '\n', 'b'}},
        {"high bytes and NUL", std::string("\xFF\x80\0\x7F", 4), {255, 128, 0, 127}},
        {"only CRs", "\r\r\r\r", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Write("BYTES.TXT", row.bytes);
        HGLOBAL record = FILEOPENQZW("BYTES.TXT", OF_READ);
        ASSERT_NE(record, 0);
        for (int v : row.values)
            EXPECT_EQ(FILEGETCQZW(record), v);
        EXPECT_EQ(FILEGETCQZW(record), -1);
        // The second call shows that the end is reported again and that the first -1 did not
        // change the record.
        EXPECT_EQ(FILEGETCQZW(record), -1);
        EXPECT_EQ(FILECLOSEQZW(record), 0);
    }
}

// The run-wise line reader against the byte-by-byte rules, with line feeds, carriage
// returns and line lengths placed around the 512-byte blocks and the buffer size, and
// FILEGETCQZW calls mixed in.
TEST_F(TextReader, LinesMatchTheByteByByteRules) {
    // The fixed seed gives the same files and call order in each run, so a failing trial can be
    // repeated by its number.
    std::mt19937 random(12345);
    // Values around 256 and 512 put the end of the buffer just before, on and just after a block
    // edge, and 1500 lets one line span several blocks. The 120 trials use each of the 12 sizes
    // ten times.
    const int sizes[] = {1, 2, 3, 4, 17, 255, 256, 257, 511, 512, 513, 1500};
    for (int trial = 0; trial < 120; ++trial) {
        std::string bytes;
        std::size_t length = random() % 3000;
        // A long run can carry the file past the chosen length, which is only the point where
        // adding stops.
        while (bytes.size() < length) {
            // Out of 100 picks 6 add a line feed, 6 a carriage return and 2 a run of up to 599
            // letters. The other 86 add some byte from 0 to 255, which may itself be a line feed,
            // a carriage return or NUL.
            unsigned pick = random() % 100;
            if (pick < 6)
                bytes += '\n';
            else if (pick < 12)
                bytes += '\r';
            else if (pick < 14)
                bytes.append(random() % 600, 'L'); // a long line
            else
                bytes += static_cast<char>(random() % 256);
        }
        int size = sizes[trial % std::size(sizes)];
        SCOPED_TRACE("trial " + std::to_string(trial) + ", size " + std::to_string(size) + ", " +
                     std::to_string(bytes.size()) + " bytes");
        Write("MIXED.TXT", bytes);
        HGLOBAL record = FILEOPENQZW("MIXED.TXT", OF_READ);
        ASSERT_NE(record, 0);
        // Takes the same calls in the same order as the record, so the two positions move
        // together. The checks in the loop are ASSERTs because after one difference the later
        // results would mean nothing.
        ReferenceReader reference{bytes};
        for (int call = 0;; ++call) {
            // About one call in eight reads a single byte, so that line reads also start in the
            // middle of a line or a block. At the end both sides give -1 and the loop goes on
            // until a line read returns null.
            if (random() % 8 == 0) {
                ASSERT_EQ(FILEGETCQZW(record), reference.GetC()) << "call " << call;
                continue;
            }
            std::string text;
            bool isBuffer = reference.GetS(&text, size);
            GuardedLine got = GetLine(record, size);
            ASSERT_TRUE(got.guardsIntact) << "call " << call;
            // A stored NUL hides what follows it; compare up to the first NUL.
            std::string expected = text.substr(0, text.find('\0'));
            ASSERT_EQ(ShowBytes(got.text), ShowBytes(expected)) << "call " << call;
            ASSERT_EQ(got.isBuffer, isBuffer) << "call " << call;
            // The reference returns null only when its bytes are used up, so this ends the loop at
            // the first line read that meets the end.
            if (!isBuffer && reference.at == bytes.size()) break;
        }
        EXPECT_EQ(FILECLOSEQZW(record), 0);
    }
}

TEST_F(TextReader, SizeBelowOneWritesAndConsumesNothing) {
    Write("SMALL.TXT", "ab\n");
    HGLOBAL record = FILEOPENQZW("SMALL.TXT", OF_READ);
    ASSERT_NE(record, 0);
    // -32768 is the lowest SHORT, where a routine that subtracts 1 before it tests the size would
    // wrap round to a large positive one.
    for (int size : {0, -1, -32768}) {
        SCOPED_TRACE(size);
        // Filled without a NUL, which is why the check compares four characters by length and not
        // as a C string.
        char buffer[4] = {'x', 'x', 'x', 'x'};
        EXPECT_EQ(FILEGETSQZW(buffer, static_cast<SHORT>(size), record), nullptr);
        EXPECT_EQ(std::string(buffer, 4), "xxxx");
    }
    EXPECT_EQ(FILEGETSQZW(nullptr, 10, record), nullptr);
    // The first byte is still there, so none of the refused calls above moved the position.
    EXPECT_EQ(FILEGETCQZW(record), 'a');
    EXPECT_EQ(FILECLOSEQZW(record), 0);
}

TEST_F(TextReader, EndOfFileReadsOnWhatWasAppended) {
    Write("GROW.TXT", "one");
    HGLOBAL record = FILEOPENQZW("GROW.TXT", OF_READ);
    ASSERT_NE(record, 0);
    char line[32];
    // Returns null because no line feed was met, yet the three characters are stored.
    EXPECT_EQ(FILEGETSQZW(line, sizeof line, record), nullptr);
    EXPECT_STREQ(line, "one");
    EXPECT_EQ(FILEGETCQZW(record), -1);
    // The record stays open while the file grows. Its end of file must not be remembered, or the
    // calls below would not see the new bytes.
    Append("GROW.TXT", "\r\ntwo\n");
    EXPECT_EQ(FILEGETSQZW(line, sizeof line, record), line);
    EXPECT_STREQ(line, ""); // the line feed after "one"
    EXPECT_EQ(FILEGETSQZW(line, sizeof line, record), line);
    EXPECT_STREQ(line, "two");
    EXPECT_EQ(FILECLOSEQZW(record), 0);
}

TEST_F(TextReader, RecordIsAnUnlockedMoveableBlockBetweenCalls) {
    Write("REC.TXT", "abc\n");
    std::size_t before = win16::testing::LiveBlockCount();
    HGLOBAL record = FILEOPENQZW("REC.TXT", OF_READ);
    ASSERT_NE(record, 0);
    // Shared by the checks after the open and after each kind of read. A lock count of 0 shows
    // that each routine gives back its own lock, which leaves the platform free to move the block
    // between calls.
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        bool found = false;
        for (const auto& b : win16::testing::LiveBlocks()) {
            if (b.handle != record) continue;
            found = true;
            EXPECT_GE(b.size, 654u);
            EXPECT_EQ(b.flags & GMEM_MOVEABLE, GMEM_MOVEABLE);
            EXPECT_EQ(b.locks, 0u);
        }
        // Without this a record missing from the list would pass, since the loop would have
        // checked nothing.
        EXPECT_TRUE(found);
    };
    check("after the open");
    EXPECT_EQ(FILEGETCQZW(record), 'a');
    check("after FILEGETCQZW");
    char line[8];
    EXPECT_EQ(FILEGETSQZW(line, sizeof line, record), line);
    check("after FILEGETSQZW");
    EXPECT_EQ(FILECLOSEQZW(record), 0);
    // The close gave back the record and whatever else the open and the reads had allocated.
    EXPECT_EQ(win16::testing::LiveBlockCount(), before);
}

TEST_F(TextReader, MissingFileGivesNoRecord) {
    std::size_t before = win16::testing::LiveBlockCount();
    EXPECT_EQ(FILEOPENQZW("NOSUCH.TXT", OF_READ), 0);
    // A drive that does not exist fails like a file that is missing, and neither may leave a block
    // behind.
    EXPECT_EQ(FILEOPENQZW("Q:\\NODRIVE\\X.TXT", OF_READ), 0);
    EXPECT_EQ(win16::testing::LiveBlockCount(), before);
}

TEST_F(TextReader, OpenRecordsReadTheirOwnFilesIndependently) {
    Write("ONE.TXT", "1111\n");
    Write("TWO.TXT", "2222\n");
    HGLOBAL one = FILEOPENQZW("ONE.TXT", OF_READ);
    HGLOBAL two = FILEOPENQZW("TWO.TXT", OF_READ);
    ASSERT_NE(one, 0);
    ASSERT_NE(two, 0);
    // The calls on the two records alternate, so a position or buffer shared between them would
    // show up as the wrong digit or a wrong line length.
    EXPECT_EQ(FILEGETCQZW(one), '1');
    EXPECT_EQ(FILEGETCQZW(two), '2');
    char line[8];
    EXPECT_EQ(FILEGETSQZW(line, sizeof line, one), line);
    EXPECT_STREQ(line, "111");
    EXPECT_EQ(FILEGETSQZW(line, sizeof line, two), line);
    EXPECT_STREQ(line, "222");
    EXPECT_EQ(FILECLOSEQZW(one), 0);
    EXPECT_EQ(FILECLOSEQZW(two), 0);
}

// --- Fault sweeps -------------------------------------------------------------------------

// The whole life of a record, with each allocation and lock failing in turn: the call that
// meets the fault gives its documented failure and the later calls go on as documented.
TEST_F(TextReader, EveryRoutineFailsCleanlyAtEveryFault) {
    Write("F.TXT", "abc\ndef\n");
    qzwtest::SweepFaults([](const char* kind, unsigned n) {
        SCOPED_TRACE(std::string(kind) + " fault " + std::to_string(n));
        // True when the call just made met the armed fault.
        bool seen = false;
        // FaultFired stays true once the fault was met, so the previous answer is kept in seen and
        // only the change counts. If the fault strikes in FILEGETCQZW, the three checks up to the
        // line read give false, true, false. It must be asked after each call, or a fault would be
        // put down to a later one.
        const auto metFault = [&seen] {
            bool now = win16::testing::FaultFired() && !seen;
            seen = win16::testing::FaultFired();
            return now;
        };
        HGLOBAL record = FILEOPENQZW("F.TXT", OF_READ);
        if (metFault()) {
            EXPECT_EQ(record, 0);
            // Without a record there is nothing for the later calls to work on.
            return;
        }
        ASSERT_NE(record, 0);
        // A failed byte read must leave the position alone, so the line read after it gives "abc",
        // and "bc" when the "a" was taken.
        bool consumed = false; // whether the "a" was read
        SHORT c = FILEGETCQZW(record);
        if (metFault()) {
            EXPECT_EQ(c, -1);
        } else {
            EXPECT_EQ(c, 'a');
            consumed = true;
        }
        // Seven x and a NUL. The failing call must put an empty string in their place, so a caller
        // who ignores the null does not use an old line.
        char line[8] = "xxxxxxx";
        LPSTR r = FILEGETSQZW(line, sizeof line, record);
        if (metFault()) {
            EXPECT_EQ(r, nullptr);
            EXPECT_STREQ(line, "");
        } else {
            EXPECT_EQ(r, line);
            EXPECT_STREQ(line, consumed ? "bc" : "abc");
        }
        HGLOBAL closed = FILECLOSEQZW(record);
        if (metFault()) {
            EXPECT_EQ(closed, record); // kept: the retry closes it
            // The injected fault strikes once, so the second try gets its lock, and the handle
            // must still be valid for it.
            closed = FILECLOSEQZW(record);
        }
        EXPECT_EQ(closed, 0);
    });
}

TEST_F(TextReader, ReadsReportEndOfFileWhenTheRecordCannotBeLocked) {
    Write("F.TXT", "abc\ndef\n");
    HGLOBAL record = FILEOPENQZW("F.TXT", OF_READ);
    ASSERT_NE(record, 0);
    // Arms a failure of the next lock. FaultFired below proves that the -1 came from this lock and
    // not from a real end of the file.
    win16::testing::FailNthLock(1);
    EXPECT_EQ(FILEGETCQZW(record), -1);
    EXPECT_TRUE(win16::testing::FaultFired());
    win16::testing::FailNthLock(1);
    char line[8] = "xxxxxxx";
    EXPECT_EQ(FILEGETSQZW(line, sizeof line, record), nullptr);
    EXPECT_TRUE(win16::testing::FaultFired());
    EXPECT_STREQ(line, "");
    win16::testing::DisarmFaults();
    // Nothing was consumed by the failed calls.
    EXPECT_EQ(FILEGETSQZW(line, sizeof line, record), line);
    EXPECT_STREQ(line, "abc");
    // A close that cannot lock keeps the record and reports the handle; it can be retried.
    win16::testing::FailNthLock(1);
    EXPECT_EQ(FILECLOSEQZW(record), record);
    win16::testing::DisarmFaults();
    // Reads the second line, so the failed close kept not just the record but also its open file
    // and position.
    EXPECT_EQ(FILEGETSQZW(line, sizeof line, record), line);
    EXPECT_STREQ(line, "def");
    EXPECT_EQ(FILECLOSEQZW(record), 0);
}

TEST_F(TextReader, SearchFailsCleanlyAtEveryFault) {
    Write("KEYS.TXT", "alpha one\nbeta two\n");
    qzwtest::SweepFaults([](const char* kind, unsigned n) {
        SCOPED_TRACE(std::string(kind) + " fault " + std::to_string(n));
        // A recognizable text, so that any write by a failing search shows. The buffer has room
        // for the value "two" when no fault strikes.
        char result[16] = "untouched";
        SHORT length =
            SEARCHFORSTRINGBYKEYSQZW("beta", nullptr, "KEYS.TXT", " ", result, sizeof result);
        // Whatever step the fault hits, the open, a read or the close, the search gives -1 as if
        // the key were not there and leaves the result alone.
        if (win16::testing::FaultFired()) {
            EXPECT_EQ(length, -1);
            EXPECT_STREQ(result, "untouched");
        } else {
            EXPECT_EQ(length, 3);
            EXPECT_STREQ(result, "two");
        }
    });
}

// --- Keyed-line search --------------------------------------------------------------------

struct SearchRow {
    const char* name;
    std::string file;
    const char* first;
    const char* second; // null for none
    const char* delimiters;
    // Passed on as it is, including 0 and negative values.
    int size;
    // The length of the value without its NUL.
    int length; // -1: refused
    // Compared only when length is not -1.
    const char* value;
};

// Takes the fixture because it needs its Write, which is public for that reason.
void RunSearchRows(TextReader* test, const std::vector<SearchRow>& rows) {
    for (const SearchRow& row : rows) {
        SCOPED_TRACE(row.name);
        test->Write("SEARCH.TXT", row.file);
        const int kGuard = 32;
        // A size of 0 or below gets no room at all between the two guards, so a single byte stored
        // for it already counts as damage.
        std::vector<char> area(static_cast<std::size_t>(row.size > 0 ? row.size : 0) + 2 * kGuard,
                               '\x5A');
        char* result = area.data() + kGuard;
        SHORT length = SEARCHFORSTRINGBYKEYSQZW(row.first, row.second, "SEARCH.TXT", row.delimiters,
                                                result, static_cast<SHORT>(row.size));
        EXPECT_EQ(length, row.length);
        if (row.length >= 0) {
            EXPECT_EQ(ShowBytes(result), ShowBytes(row.value));
        }
        // Written only on success, and never past the size.
        std::size_t written = row.length >= 0 ? static_cast<std::size_t>(row.length) + 1 : 0;
        for (std::size_t i = 0; i < area.size(); ++i)
            if (i < static_cast<std::size_t>(kGuard) || i >= kGuard + written) {
                // Counted from the start of the result, so a negative number means the guard in
                // front of it.
                ASSERT_EQ(area[i], '\x5A') << "byte " << static_cast<long>(i) - kGuard;
            }
    }
}

TEST_F(TextReader, SearchGivesTheValueAfterTheKeysOnTheFirstMatchingLine) {
    // 255 + 1 + 6 + 38 = 300 bytes. A line read keeps the first 255 and loses the L, so what
    // follows starts a line of its own with "key44" as its first token.
    const std::string line300 = std::string(255, 'x') + "L" + "key44 " + std::string(38, 'v');
    // "k " and 253 letters make 255 bytes, the longest line that is read whole.
    const std::string v38(38, 'v'), v253(253, 'v');
    // The key's token ends at the first delimiter, and after that only blanks are skipped. With "
    // =" the line "Name = Value" therefore gives "= Value", while "Name=Value" gives "Value". With
    // "=" alone the token is "Name " with its blank and does not match. The first line with the
    // right keys decides: "k 123456" is too long for size 4, and the search gives -1 and does not
    // go on to "k 1". A last line without a line feed is not examined, because the line read
    // returns null for it.
    std::vector<SearchRow> rows = {
        {"two keys", "alpha beta some value\n", "alpha", "beta", " ", 64, 10, "some value"},
        {"leading blanks skipped, inner kept", "alpha  beta   some value\n", "alpha", nullptr, " ",
         64, 17, "beta   some value"},
        {"only blanks skipped before the value", "Name = Value\n", "Name", nullptr, " =", 64, 7,
         "= Value"},
        {"delimiter ends the key", "Name=Value\n", "Name", nullptr, " =", 64, 5, "Value"},
        {"blank inside the token", "Name = Value\n", "Name", nullptr, "=", 64, -1, ""},
        {"last line without LF never examined", "other x\nalpha value", "alpha", nullptr, " ", 64,
         -1, ""},
        {"keys without case", "ALPHA Beta v\n", "alpha", "bEtA", " ", 64, 1, "v"},
        {"empty second key never matches", "alpha beta v\n", "alpha", "", " ", 64, -1, ""},
        {"second key missing on the line", "alpha\n", "alpha", "beta", " ", 64, -1, ""},
        {"second key differs", "alpha gamma v\nalpha beta w\n", "alpha", "beta", " ", 64, 1, "w"},
        {"first match only, even when refused", "k 123456\nk 1\n", "k", nullptr, " ", 4, -1, ""},
        {"value and NUL just fit", "k 123\n", "k", nullptr, " ", 4, 3, "123"},
        {"value fills the size: refused", "k 1234\n", "k", nullptr, " ", 4, -1, ""},
        {"size 0", "k 1\n", "k", nullptr, " ", 0, -1, ""},
        {"negative size", "k 1\n", "k", nullptr, " ", -5, -1, ""},
        {"trailing blanks and delimiters belong to the value", "k\tv ,; \r\n", "k", nullptr,
         " \t;,", 64, 5, "v ,; "},
        {"a tab that is no delimiter belongs to the token", "k\tv w\n", "k", nullptr, " ", 64, -1,
         ""},
        {"blank and empty lines are skipped", "\n   \n\t\t\nk v\n", "k", nullptr, " ", 64, 1, "v"},
        {"leading delimiters before the key", ";;k;v\n", "k", nullptr, ";", 64, 1, "v"},
        {"blanks then delimiters before the key", "  ==k=v\n", "k", nullptr, "=", 64, 1, "v"},
        {"a prefix of a token is no match", "key1 a\nkey b\n", "key", nullptr, " ", 64, 1, "b"},
        {"a token shorter than the key", "ke a\nkey b\n", "key", nullptr, " ", 64, 1, "b"},
        {"no delimiters: the token is the whole rest", "k v\nk\n", "k", nullptr, "", 64, 0, ""},
        {"null delimiters count as none", "k v\nk\n", "k", nullptr, nullptr, 64, 0, ""},
        {"CR inside the key is dropped", "a\rlpha v\r\n", "alpha", nullptr, " ", 64, 1, "v"},
        {"key alone on its line: empty value", "k\n", "k", nullptr, " ", 64, 0, ""},
        {"key and blanks only: empty value", "k   \t\n", "k", nullptr, " ", 64, 0, ""},
        {"empty value with size 1 fits", "k\n", "k", nullptr, " ", 1, 0, ""},
        {"empty first key never matches", "k v\n", "", nullptr, " ", 64, -1, ""},
        {"null first key never matches", "k v\n", nullptr, nullptr, " ", 64, -1, ""},
        {"300-byte line: 256th byte lost, rest a line of its own", line300 + "\n", "key44", nullptr,
         " ", 64, 38, v38.c_str()},
        {"255-byte line: nothing lost", "k " + v253 + "\n", "k", nullptr, " ", 300, 253,
         v253.c_str()},
        {"256th byte is lost, not read as the next line's first",
         std::string(255, 'x') + "k w\nk z\n", "k", nullptr, " ", 64, 1, "z"},
        {"NUL in a line ends it", std::string("k\0 a\nk b\n", 9), "k", nullptr, " ", 64, 0, ""},
        {"accented letters fold in 1252", "\xC4\xD6 v\n", "\xE4\xF6", nullptr, " ", 64, 1, "v"},
    };
    RunSearchRows(this, rows);
}

TEST_F(TextReader, SearchStepsOverDoubleByteCharacters) {
    // 0x95 0x5C is a double-byte character whose trail byte is the backslash; 0x95 0x41 one
    // whose trail byte is "A", which is not folded.
    win16::testing::SetCodePage(932);
    // In the first row the key is the pair 0x95 0x5C and an x, and the single backslash after them
    // is the delimiter. In the second the trail bytes 0x61 and 0x41 would be equal if they were
    // folded as letters, and must not match.
    RunSearchRows(
        this,
        {
            {"trail byte is not a delimiter", "\x95\\x\\v\n", "\x95\\x", nullptr, "\\", 64, 1, "v"},
            {"trail byte is not folded", "\x95\x61 v\n", "\x95\x41", nullptr, " ", 64, -1, ""},
            {"ASCII folds in 932", "KEY v\n", "key", nullptr, " ", 64, 1, "v"},
        });
    // The same bytes under a single-byte code page: 0x95 is a character of its own, the first
    // backslash ends the key, and the rest of the line is the value. It also restores the code
    // page that the test changed.
    win16::testing::SetCodePage(1252);
    RunSearchRows(this, {
                            {"1252: the backslash splits", "\x95\\x\\v\n", "\x95", nullptr, "\\",
                             64, 3, "x\\v"},
                        });
}

TEST_F(TextReader, SearchOfAMissingFileGivesMinusOneAndLeavesTheResult) {
    char result[8] = "same";
    EXPECT_EQ(SEARCHFORSTRINGBYKEYSQZW("k", nullptr, "NOSUCH.TXT", " ", result, sizeof result), -1);
    EXPECT_STREQ(result, "same");
}

// Files of near-miss keys (prefixes, case variants, delimiter and blank placements) in both
// code pages: the search finds what the plain per-line search finds.
TEST_F(TextReader, SearchMatchesThePlainSearch) {
    // A fixed seed, so the trial number is enough to get the same file and keys again.
    std::mt19937 random(777);
    // Joined at random, these make keys, near misses and split pairs. In code page 932 the bytes
    // 0x81, 0x95 and 0xE4 are lead bytes and take the first byte of the next piece with them, even
    // a blank or a delimiter, while in 1252 0xE4 and 0xC4 are the two cases of one letter.
    const char* pieces[] = {"key", "KEY", "Key",  "ke",   "keys", "k\xE4y", "k\xC4Y",  " ",
                            "\t",  "=",   ";",    "\r",   "\n",   "\x95\\", "\x95",    "v",
                            "val", "y",   "\x81", "\xE4", "\xC4", "\\",     "\x95\x41"};
    const char* keys[] = {"key", "KEY", "k\xE4y", "\x95\\", "\x95\x41", "keys", "v", "y"};
    const char* delimiterSets[] = {" ", " =", "=;", "\\", " \t;=\\", ""};
    // Odd trials run in 932 and even ones in 1252, 200 of each.
    for (int trial = 0; trial < 400; ++trial) {
        WORD codepage = trial % 2 ? 932 : 1252;
        win16::testing::SetCodePage(codepage);
        std::string bytes;
        int n = 1 + random() % 60;
        for (int i = 0; i < n; ++i)
            bytes += pieces[random() % std::size(pieces)];
        // One trial in four ends in a run of up to 399 letters, which can carry the last line past
        // 255 bytes. Its first part then counts as a full line although no line feed follows.
        if (random() % 4 == 0) bytes.append(random() % 400, 'k');
        const char* first = keys[random() % std::size(keys)];
        const char* second = random() % 3 == 0 ? keys[random() % std::size(keys)] : nullptr;
        const char* delimiters = delimiterSets[random() % std::size(delimiterSets)];
        SCOPED_TRACE("trial " + std::to_string(trial) + ", code page " + std::to_string(codepage) +
                     ", file " + ShowBytes(bytes) + ", keys " + ShowBytes(first) + " " +
                     (second ? ShowBytes(second) : "(none)") + ", delimiters " +
                     ShowBytes(delimiters));
        Write("PLAIN.TXT", bytes);
        // A line holds at most 255 characters, so a value fits here each time, and -1 can only
        // mean that no line matched.
        char result[300];
        SHORT length =
            SEARCHFORSTRINGBYKEYSQZW(first, second, "PLAIN.TXT", delimiters, result, sizeof result);
        // The reference uses the library's own blank and token routines on each line, so a
        // difference points to the way the search reads lines or picks out candidates.
        auto expected = ReferenceSearch(bytes, first, second, delimiters);
        if (!expected) {
            EXPECT_EQ(length, -1);
        } else {
            ASSERT_EQ(length, static_cast<SHORT>(expected->size()));
            EXPECT_EQ(ShowBytes(result), ShowBytes(*expected));
        }
    }
    // The code page is shared platform state, and the last trial leaves it at 932.
    win16::testing::SetCodePage(1252);
}

TEST_F(TextReader, SearchFindsTheLastLineOfALargeFile) {
    std::string bytes;
    // The numbered keys are near misses of each other: key1, key19, key199 and key1999 all come
    // before key19999 and are prefixes of it. A search that accepted a prefix would stop at one of
    // them.
    for (int i = 0; i < 20000; ++i)
        bytes += "key" + std::to_string(i) + " value " + std::to_string(i * 7) + "\r\n";
    // Leading blanks and capitals, so the last line matches only if blanks are skipped and case is
    // ignored, after 20000 lines that do not match.
    bytes += "  LASTKEY = the last value\r\n";
    Write("BIG.TXT", bytes);
    char result[64];
    // The blank after LASTKEY ends the token, so the equals sign belongs to the value: 2
    // characters and the 14 of "the last value" make 16.
    EXPECT_EQ(SEARCHFORSTRINGBYKEYSQZW("lastkey", nullptr, "BIG.TXT", " =", result, sizeof result),
              16);
    EXPECT_STREQ(result, "= the last value");
    // The value is 19999 * 7 = 139993, and the length of 12 shows that the carriage return at the
    // end of the line is not part of it.
    EXPECT_EQ(SEARCHFORSTRINGBYKEYSQZW("key19999", nullptr, "BIG.TXT", " ", result, sizeof result),
              12);
    EXPECT_STREQ(result, "value 139993");
}

} // namespace
