// format_test.cpp - the positional-argument formatter: rewriting, word maps, reordering,
// error suffixes, the limits of its buffers and the variadic export.
#include "text/format.h"

#include "platform/shared_data.h"
#include "support/fixture.h"

#include <qzwutil.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

class PositionalFormat : public qzwtest::PlatformTest {};

// Caller words that are easy to tell apart: word k is 0xA000 + k.
WORD W(int k) {
    return static_cast<WORD>(0xA000 + k);
}

std::vector<WORD> CallerWords(int count) {
    std::vector<WORD> words;
    for (int k = 1; k <= count; ++k)
        words.push_back(W(k));
    return words;
}

// Builds the argument words a Win16 caller would push.
struct Args {
    std::vector<WORD> words;
    Args& I(int v) {
        words.push_back(static_cast<WORD>(v));
        return *this;
    }
    Args& L(long v) {
        auto d = static_cast<DWORD>(v);
        words.push_back(LOWORD(d));
        words.push_back(HIWORD(d));
        return *this;
    }
    Args& S(const char* s) {
        DWORD far = MapLS(s);
        words.push_back(LOWORD(far));
        words.push_back(HIWORD(far));
        return *this;
    }
    Args& F(double v) {
        WORD w[4];
        std::memcpy(w, &v, sizeof w);
        words.insert(words.end(), w, w + 4);
        return *this;
    }
};

struct Scan {
    WORD error;
    WORD total;
    BYTE map[kWordMapSize];
    ConversionTable table;
};

Scan ScanOf(const char* format) {
    Scan s{};
    s.error =
        ScanPositionalFormat(format, s.map, &s.total, g_Shared.RewrittenFormat, &s.table, nullptr);
    return s;
}

std::string Rewritten() {
    const char* end = static_cast<const char*>(
        std::memchr(g_Shared.RewrittenFormat, '\0', sizeof g_Shared.RewrittenFormat));
    EXPECT_NE(end, nullptr) << "RewrittenFormat is not terminated within its buffer";
    return end ? std::string(static_cast<const char*>(g_Shared.RewrittenFormat), end)
               : std::string();
}

TEST_F(PositionalFormat, PositionsAreStrippedAndTheWordsMovedIntoFormatOrder) {
    struct Row {
        const char* format;
        const char* rewritten;
        int callerWords;
        std::vector<BYTE> map;  // empty: not built
        std::vector<int> after; // caller word numbers, place by place
    };
    const Row rows[] = {
        {"%2%s has %1%d files", "%s has %d files", 3, {3, 1, 2}, {2, 3, 1}},
        {"%2%ld items in %1%s", "%ld items in %s", 4, {3, 4, 1, 2}, {3, 4, 1, 2}},
        {"%3%d %1%d %2%d", "%d %d %d", 3, {2, 3, 1}, {3, 1, 2}},
        {"%2%f %1%c", "%f %c", 5, {5, 1, 2, 3, 4}, {2, 3, 4, 5, 1}},
        {"%1%d of %2%d", "%d of %d", 2, {}, {1, 2}},
        {"100%% of %2%-10s and %1%#lx", "100%% of %-10s and %#lx", 4, {3, 4, 1, 2}, {3, 4, 1, 2}},
        {"no conversion", "no conversion", 2, {}, {1, 2}},
        {"", "", 1, {}, {1}},
        {"%%%1%d%%", "%%%d%%", 1, {}, {1}},
        {"ends in %", "ends in %", 1, {}, {1}},
        {"%01%d", "%d", 1, {}, {1}},
        {"%2%d%10%d%3%d%4%d%5%d%6%d%7%d%8%d%9%d%1%d",
         "%d%d%d%d%d%d%d%d%d%d",
         10,
         {10, 1, 3, 4, 5, 6, 7, 8, 9, 2},
         {2, 10, 3, 4, 5, 6, 7, 8, 9, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        Scan s = ScanOf(row.format);
        EXPECT_EQ(s.error, kFormatOk);
        EXPECT_EQ(Rewritten(), row.rewritten);
        ASSERT_EQ(s.total, row.map.size());
        EXPECT_EQ(std::vector<BYTE>(s.map + 1, s.map + 1 + s.total), row.map);

        std::vector<WORD> words = CallerWords(row.callerWords);
        LPCSTR format = row.format;
        EXPECT_EQ(ReorderArguments(&format, words.data()), kFormatOk);
        EXPECT_EQ(format, g_Shared.RewrittenFormat);
        std::vector<WORD> expected;
        for (int k : row.after)
            expected.push_back(W(k));
        EXPECT_EQ(words, expected);
    }
}

TEST_F(PositionalFormat, FormatsReorderedArguments) {
    struct Row {
        const char* format;
        Args args;
        const char* text;
    };
    const Row rows[] = {
        {"%2%s has %1%d files", Args().I(5).S("DISK"), "DISK has 5 files"},
        {"%2%ld items in %1%s", Args().S("box").L(70000), "70000 items in box"},
        {"%3%d %1%d %2%d", Args().I(1).I(2).I(3), "3 1 2"},
        {"%2%f %1%c", Args().I('x').F(2.5), "2.500000 x"},
        {"100%% of %2%-6s| and %1%#lx", Args().L(0x1234abcd).S("ab"),
         "100% of ab    | and 0x1234abcd"},
        {"%3%s: %1%d of %2%ld", Args().I(7).L(100000).S("copy"), "copy: 7 of 100000"},
        {"%1%d items", Args().I(-1), "-1 items"},
        {"%d items", Args().I(5), "5 items:ERR1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        std::vector<WORD> words = row.args.words;
        words.resize(words.size() + 8, 0);
        char out[1024];
        SHORT n = FormatPositionalWords(out, row.format, words.data());
        EXPECT_STREQ(out, row.text);
        EXPECT_EQ(n, static_cast<SHORT>(std::strlen(out)));
    }
}

TEST_F(PositionalFormat, BadFormatsGetSuffixAndKeepWords) {
    struct Row {
        const char* format;
        const char* rewritten;
        WORD error;
    };
    const Row rows[] = {
        {"%d items", "%d items:ERR1", kFormatNoPosition},
        {"%5d", "%5d:ERR1", kFormatNoPosition},
        {"%123%d", "%123%d:ERR1", kFormatNoPosition},
        {"%1x%d", "%1x%d:ERR1", kFormatNoPosition},
        {"%1%", "%:ERR2", kFormatNoLetter},
        {"%1% d", "% d:ERR2", kFormatNoLetter},
        {"%1%%", "%%:ERR2", kFormatNoLetter},
        {"%1%-5", "%-5:ERR2", kFormatNoLetter},
        {"%1%s and %1%d", "%s and %d:ERR4", kFormatPositionTwice},
        {"%1%s and %3%d", "%s and %d:ERR3", kFormatPositionRange},
        {"%0%d", "%d:ERR3", kFormatPositionRange},
        {"%2%d", "%d:ERR3", kFormatPositionRange},
        // The first failing entry decides, and for it the range test comes first.
        {"%1%d %5%d %1%d", "%d %d %d:ERR4", kFormatPositionTwice},
        {"%5%d %1%d %1%d", "%d %d %d:ERR3", kFormatPositionRange},
        // The "%" ending the first search raises 2; "2" is literal, "%d" then raises 1.
        {"%1%-%2%d", "%-%2%d:ERR1", kFormatNoPosition},
        // The last scan error is reported; scan errors hide validation errors.
        {"%1% d %x", "% d %x:ERR1", kFormatNoPosition},
        {"%x %2%s %1%", "%x %s %:ERR2", kFormatNoLetter},
        {"%x %1%d %1%d", "%x %d %d:ERR1", kFormatNoPosition},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        Scan s = ScanOf(row.format);
        EXPECT_EQ(s.error, row.error);
        EXPECT_EQ(s.total, 0);
        EXPECT_EQ(Rewritten(), row.rewritten);

        std::vector<WORD> words = CallerWords(16);
        LPCSTR format = row.format;
        EXPECT_EQ(ReorderArguments(&format, words.data()), row.error);
        EXPECT_EQ(format, g_Shared.RewrittenFormat);
        EXPECT_EQ(words, CallerWords(16));
    }
}

TEST_F(PositionalFormat, WordsPerConversionFollowTheLetterAndTheByteBeforeIt) {
    struct Row {
        char letter;
        BYTE plain; // with any byte but "l" before the letter
        BYTE withL;
    };
    const Row rows[] = {
        {'e', 4, 4}, {'E', 4, 4}, {'f', 4, 4}, {'g', 4, 4}, {'G', 4, 4}, {'p', 2, 2},
        {'s', 2, 2}, {'S', 2, 2}, {'d', 1, 2}, {'i', 1, 2}, {'o', 1, 2}, {'u', 1, 2},
        {'x', 1, 2}, {'X', 1, 2}, {'c', 1, 1}, {'n', 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(1, row.letter));
        ConversionTable table{};
        for (char before : {'%', 'h', 'L', '5', '-'}) {
            ConversionWordCount(row.letter, before, 3, &table);
            EXPECT_EQ(table.Words[3], row.plain) << "before " << before;
        }
        ConversionWordCount(row.letter, 'l', 3, &table);
        EXPECT_EQ(table.Words[3], row.withL);
    }
    // Counting through the scan: only the byte just before the letter matters.
    Scan s = ScanOf("%2%ld%1%l5d");
    EXPECT_EQ(s.error, kFormatOk);
    EXPECT_EQ(s.table.Words[0], 2);
    EXPECT_EQ(s.table.Words[1], 1);
    EXPECT_EQ(s.total, 3);
}

TEST_F(PositionalFormat, ReadsBytesNotCharacters) {
    // 0x81 is a lead byte in code page 932, and "%" a valid trail byte: still a "%".
    ASSERT_TRUE(win16::testing::SetCodePage(932));
    Scan s = ScanOf("\x81%1%d");
    EXPECT_EQ(s.error, kFormatOk);
    EXPECT_EQ(Rewritten(), "\x81%d");
}

// ----- Limits of the three buffers --------------------------------------------------

TEST_F(PositionalFormat, RewrittenFormatHolds599BytesAndIsCutBeforeAWholeElement) {
    struct Row {
        std::string format;
        std::string rewritten;
        WORD error;
    };
    const std::string a(590, 'a'), a593(593, 'a'), a594(594, 'a'), a599(599, 'a');
    const Row rows[] = {
        // A good format has the whole buffer but the NUL: 595 to 599 bytes fit.
        {a594, a594, kFormatOk},
        {a594 + "b", a594 + "b", kFormatOk},
        {a599, a599, kFormatOk},
        {a599 + "b", a594 + ":ERR5", kFormatTooLarge},
        {std::string(5000, 'a'), a594 + ":ERR5", kFormatTooLarge},
        // The limit is on the rewritten text: positions take no room in it.
        {std::string(591, 'a') + "%1%d", std::string(591, 'a') + "%d", kFormatOk},
        {std::string(597, 'a') + "%1%d", std::string(597, 'a') + "%d", kFormatOk},
        {a593 + "%%", a593 + "%%", kFormatOk},
        {a + "%1%-10s", a + "%-10s", kFormatOk},
        {a594 + "%1%-3s", a594 + "%-3s", kFormatOk},
        {a594 + "%", a594 + "%", kFormatOk},
        {a599 + "%", a594 + ":ERR5", kFormatTooLarge},
        // With the suffix the whole buffer is used: 594 + ":ERRn" + NUL.
        {std::string(592, 'a') + "%d", std::string(592, 'a') + "%d:ERR1", kFormatNoPosition},
        // A rejected format with more than 594 bytes of text does not fit with its suffix:
        // cut before the element that would not fit, never inside it.
        {a593 + "%d", a593 + "%:ERR5", kFormatTooLarge},
        {a593 + "%%%d", a593 + ":ERR5", kFormatTooLarge},
        {a + "%1%-10s %3%d", a + ":ERR5", kFormatTooLarge},
        {a + "%1%-10s %1%d", a + ":ERR5", kFormatTooLarge},
        {a + "%1%-10s" + std::string(10, 'b'), a + ":ERR5", kFormatTooLarge},
        {std::string(597, 'a') + "%%%%", a594 + ":ERR5", kFormatTooLarge},
        {a593 + "%1%d%d", a593 + ":ERR5", kFormatTooLarge},
        // A later limit replaces an earlier scan error.
        {"%d" + a594, "%d" + std::string(592, 'a') + ":ERR5", kFormatTooLarge},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.format.size() << " bytes: ..."
                     << row.format.substr(row.format.size() > 12 ? row.format.size() - 12 : 0));
        std::memset(g_Shared.RewrittenFormat, 'x', sizeof g_Shared.RewrittenFormat);
        std::vector<WORD> words = CallerWords(8);
        LPCSTR format = row.format.c_str();
        EXPECT_EQ(ReorderArguments(&format, words.data()), row.error);
        EXPECT_EQ(Rewritten(), row.rewritten);
        EXPECT_EQ(words, CallerWords(8));
    }
}

// "%<p>%d" for each position, in the order given.
std::string IntConversions(const std::vector<int>& positions) {
    std::string format;
    for (int p : positions)
        format += "%" + std::to_string(p) + "%d";
    return format;
}

TEST_F(PositionalFormat, NinetyNineConversionsAreTheMostAFormatMayHave) {
    std::vector<int> reversed;
    for (int p = 99; p >= 1; --p)
        reversed.push_back(p);

    // 99 conversions, one word each, all moving: the largest valid format.
    {
        std::vector<WORD> words = CallerWords(99);
        std::string format = IntConversions(reversed);
        LPCSTR f = format.c_str();
        EXPECT_EQ(ReorderArguments(&f, words.data()), kFormatOk);
        for (int k = 1; k <= 99; ++k)
            EXPECT_EQ(words[k - 1], W(100 - k)) << "place " << k;
    }
    struct Row {
        const char* what;
        std::vector<int> positions;
        WORD error;
    };
    std::vector<int> exactly100 = reversed;
    exactly100.push_back(1);
    std::vector<int> zeroFirst = {0};
    zeroFirst.insert(zeroFirst.end(), reversed.begin(), reversed.end());
    std::vector<int> over = exactly100;
    over.push_back(2);
    std::vector<int> farOver;
    for (int i = 0; i < 150; ++i)
        farOver.push_back(i % 99 + 1);
    const Row rows[] = {
        {"100 conversions, a repeat", exactly100, kFormatPositionTwice},
        {"100 conversions, a 0 first", zeroFirst, kFormatPositionRange},
        {"101 conversions", over, kFormatTooLarge},
        {"150 conversions", farOver, kFormatTooLarge},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string format = IntConversions(row.positions);
        std::vector<WORD> words = CallerWords(200);
        LPCSTR f = format.c_str();
        EXPECT_EQ(ReorderArguments(&f, words.data()), row.error);
        EXPECT_EQ(words, CallerWords(200));
        // At most 100 conversions are kept: the scan stops before the 101st.
        std::string kept;
        for (std::size_t i = 0; i < std::min<std::size_t>(row.positions.size(), 100); ++i)
            kept += "%d";
        EXPECT_EQ(Rewritten(), kept + ":ERR" + char('0' + row.error));
    }
}

TEST_F(PositionalFormat, MovingArgumentsMayTakeAtMost99Words) {
    std::string moving99, moving100, inOrder120;
    std::vector<WORD> moved99;      // each argument's words, in format order
    for (int p = 26; p >= 3; --p) { // 24 doubles, 96 words, after a 1-word and a 2-word one
        moving99 += "%" + std::to_string(p) + "%f";
        for (int k = 0; k < 4; ++k)
            moved99.push_back(W(4 + (p - 3) * 4 + k));
    }
    moving99 += "%2%ld%1%d";
    moved99.insert(moved99.end(), {W(2), W(3), W(1)});
    for (int p = 25; p >= 1; --p)
        moving100 += "%" + std::to_string(p) + "%f";
    for (int p = 1; p <= 30; ++p)
        inOrder120 += "%" + std::to_string(p) + "%e";

    struct Row {
        const char* what;
        std::string format;
        int words;
        WORD error;
        std::vector<WORD> after; // empty: the words stay as passed
    };
    const Row rows[] = {
        {"99 words moving", moving99, 99, kFormatOk, moved99},
        {"100 words moving", moving100, 100, kFormatTooLarge, {}},
        {"120 words in order", inOrder120, 120, kFormatOk, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<WORD> words = CallerWords(row.words);
        LPCSTR f = row.format.c_str();
        EXPECT_EQ(ReorderArguments(&f, words.data()), row.error);
        EXPECT_EQ(Rewritten().find(":ERR") != std::string::npos, row.error != kFormatOk);
        EXPECT_EQ(words, row.after.empty() ? CallerWords(row.words) : row.after);
    }
}

// Random permutations against the obvious reference: the arguments' words laid out in
// format order.
TEST_F(PositionalFormat, RandomPermutationsMatchReference) {
    struct Kind {
        const char* conversion;
        int words;
    };
    const Kind kinds[] = {{"d", 1}, {"ld", 2}, {"s", 2}, {"f", 4}, {"c", 1}, {"-08lX", 2}};
    std::mt19937 random(20);
    for (int round = 0; round < 500; ++round) {
        const int n = 1 + static_cast<int>(random() % 30);
        std::vector<int> kindOf(n + 1), order(n);
        int total = 0;
        for (int p = 1; p <= n; ++p) {
            kindOf[p] = static_cast<int>(random() % std::size(kinds));
            total += kinds[kindOf[p]].words;
            order[p - 1] = p;
        }
        if (total > kMaxMappedWords) continue;
        std::shuffle(order.begin(), order.end(), random);
        std::string format;
        std::vector<int> start(n + 2, 1);
        for (int p = 1; p <= n; ++p)
            start[p + 1] = start[p] + kinds[kindOf[p]].words;
        std::vector<WORD> expected;
        for (int p : order) {
            format += "%" + std::to_string(p) + "%" + kinds[kindOf[p]].conversion + " ";
            for (int k = 0; k < kinds[kindOf[p]].words; ++k)
                expected.push_back(W(start[p] + k));
        }
        SCOPED_TRACE(format);
        std::vector<WORD> words = CallerWords(total);
        LPCSTR f = format.c_str();
        ASSERT_EQ(ReorderArguments(&f, words.data()), kFormatOk);
        ASSERT_EQ(words, expected);
    }
}

// ----- The variadic export ------------------------------------------------------------

TEST_F(PositionalFormat, ExportGathersArgumentsByPosition) {
    char out[1024];
    auto expect = [&](SHORT n, const char* text) {
        EXPECT_STREQ(out, text);
        EXPECT_EQ(n, static_cast<SHORT>(std::strlen(text)));
    };
    expect(_LWSPRINTFQZW(out, "%3%s: %1%d of %2%ld", 7, LONG{100000}, "copy"), "copy: 7 of 100000");
    EXPECT_EQ(Rewritten(), "%s: %d of %ld");
    expect(_LWSPRINTFQZW(out, "%2%s has %1%d files", 5, "DISK"), "DISK has 5 files");
    expect(_LWSPRINTFQZW(out, "%2%f %1%c", 'x', 2.5), "2.500000 x");
    expect(_LWSPRINTFQZW(out, "%2%lu|%1%-4s|%3%X", "ab", DWORD{4000000000u}, 0xBEEF),
           "4000000000|ab  |BEEF");
    expect(_LWSPRINTFQZW(out, "%1%s %2%d", "in order", 3), "in order 3");
    expect(_LWSPRINTFQZW(out, "%2%hd|%1%lx|%3%e", LONG{0x12345678}, 7, 1.5),
           "7|12345678|1.500000e+00");
    expect(_LWSPRINTFQZW(out, "100%% plain"), "100% plain");
    // Rejected: the arguments are read in the caller's order, as the rewritten format says.
    expect(_LWSPRINTFQZW(out, "%d items", 5), "5 items:ERR1");
    expect(_LWSPRINTFQZW(out, "%1%s and %1%d", "a", 2), "a and 2:ERR4");
    // 16-bit wrap of wvsprintf's integers.
    expect(_LWSPRINTFQZW(out, "%2%u %1%d", 0xFFFF, 65535), "65535 -1");
}

TEST_F(PositionalFormat, ExportFormats99ArgumentsAndMarksAFormatTooLong) {
    char out[1024];
    // 99 arguments, reversed.
    std::string format;
    for (int p = 99; p >= 1; --p)
        format += "%" + std::to_string(p) + "%c";
    SHORT n = _LWSPRINTFQZW(
        out, format.c_str(), 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n',
        'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', 'A', 'B', 'C', 'D', 'E', 'F',
        'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X',
        'Y', 'Z', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f',
        'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x',
        'y', 'z', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K');
    EXPECT_EQ(n, 99);
    EXPECT_STREQ(out, "KJIHGFEDCBAzyxwvutsrqponmlkjihgfedcba9876543210ZYXWVUTSRQPONMLKJIHGFEDC"
                      "BAzyxwvutsrqponmlkjihgfedcba");
    // A format far beyond RewrittenFormat: cut, marked, and formatted in the caller's order.
    std::string longFormat = std::string(700, '.') + "%1%d";
    n = _LWSPRINTFQZW(out, longFormat.c_str(), 1);
    EXPECT_EQ(std::string(out), std::string(594, '.') + ":ERR5");
    EXPECT_EQ(n, 599);
    // A good format as long as the buffer allows is formatted whole.
    for (std::size_t dots : {594u, 595u, 597u}) {
        longFormat = std::string(dots, '.') + "%1%c";
        n = _LWSPRINTFQZW(out, longFormat.c_str(), 'z');
        EXPECT_EQ(std::string(out), std::string(dots, '.') + "z");
        EXPECT_EQ(n, static_cast<SHORT>(dots + 1));
    }
}

} // namespace
