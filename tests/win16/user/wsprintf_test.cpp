// wvsprintf over argument words, wsprintf, and PackArgumentWords.
#include "support/fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class WsprintfTest : public qzwtest::PlatformTest {};

std::vector<WORD> Far(const void* p) {
    DWORD v = MapLS(p);
    return {LOWORD(v), HIWORD(v)};
}
std::vector<WORD> Long(DWORD v) {
    return {LOWORD(v), HIWORD(v)};
}
std::vector<WORD> Double(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return {WORD(bits), WORD(bits >> 16), WORD(bits >> 32), WORD(bits >> 48)};
}
std::vector<WORD> Words(std::initializer_list<std::vector<WORD>> parts) {
    std::vector<WORD> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    all.resize(all.size() + 8, 0xEEEE); // a word read too many shows as 0xEEEE
    return all;
}

// Formats into a buffer with a guard after its 1024 bytes and checks the result.
std::string Format(const char* format, const std::vector<WORD>& words) {
    std::vector<char> buf(1024 + 64, '\x5A');
    SHORT n = wvsprintf(buf.data(), format, words.data());
    for (std::size_t i = 1024; i < buf.size(); ++i)
        EXPECT_EQ(buf[i], '\x5A') << "written past the buffer at " << i;
    EXPECT_EQ(std::size_t(n), std::strlen(buf.data()));
    EXPECT_LE(n, 1023);
    return buf.data();
}

TEST_F(WsprintfTest, ConversionsReadWordsAndUnknownLettersPrintAsThemselves) {
    static const char kText[] = "text";
    struct Row {
        const char* format;
        std::vector<WORD> words;
        const char* expected;
    };
    const Row rows[] = {
        {"plain", Words({}), "plain"},
        {"%d|%i|%u|%x|%X", Words({{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}}),
         "-1|-1|65535|ffff|FFFF"},
        {"%d %d", Words({{0x8000, 32767}}), "-32768 32767"},
        {"%ld %lu", Words({Long(0xFFFFFFFF), Long(0x80000000)}), "-1 2147483648"},
        {"%lx %lX %ld", Words({Long(0x1234ABCD), Long(0xBEEF), Long(0x80000000)}),
         "1234abcd BEEF -2147483648"},
        {"%hd %hld %lhd", Words({{0xFFFF}, Long(70000), {5}}), "-1 70000 5"},
        {"%o %lo %#o %#o", Words({{8}, Long(0x10000), {8, 0}}), "10 200000 010 0"},
        {"%#x %#X %#lx", Words({{255, 255}, Long(0x10000)}), "0xff 0XFF 0x10000"},
        {"[%5d|%-5d|%05d|%-05d]", Words({{42, 42, 0xFFFF, 42}}), "[   42|42   |-0001|42   ]"},
        {"[%.3d|%8.3x|%.0u]", Words({{7, 10, 0}}), "[007|     00a|0]"},
        {"%c%c%c", Words({{'a', 0x4142, 0}}), "aB"}, // low byte; 0 prints nothing
        {"[%3c|%-3c]", Words({{'x', 'y'}}), "[  x|y  ]"},
        {"%s and %S", Words({Far(kText), Far(kText + 2)}), "text and xt"},
        {"[%6s|%-6s|%.2s|%06s]", Words({Far(kText), Far(kText), Far(kText), Far(kText)}),
         "[  text|text  |te|  text]"},
        {"%s|%.3s", Words({{0, 0}, {0, 0}}), "(null)|(nu"},
        {"%p", Words({{0x0012, 0xABCD}}), "ABCD:0012"},
        {"%f %.2f %e %G", Words({Double(1.5), Double(-2.25), Double(1e10), Double(1e-10)}),
         "1.500000 -2.25 1.000000e+10 1E-10"},
        {"[%08.2f|%-8.1f|%+8.1f]", Words({Double(-3.5), Double(2), Double(1)}),
         "[-0003.50|2.0     |+8.1f]"},
        {"%n%d", Words({{1, 2}}), "2"},
        // Unknown letters print as themselves, use no word, and lose their flags.
        {"%5.2q%d %-08lz%d %y", Words({{1, 2}}), "q1 z2 y"},
        {"100%% %5%%d", Words({{3}}), "100% %3"},
        {"end %", Words({}), "end %"},
        {"cut %-5", Words({}), "cut "},
        {"cut %l", Words({}), "cut "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        EXPECT_EQ(Format(row.format, row.words), row.expected);
    }
}

// Where implementations of the platform print these differently, the documented meaning
// holds: the width counts the "0x" prefix, an integer's precision counts digits and not the
// sign, a string's precision of 0 (or a bare period) prints none of it.
TEST_F(WsprintfTest, WidthCountsThePrefixAndPrecisionCountsDigitsNotTheSign) {
    static const char kText[] = "text";
    struct Row {
        const char* format;
        std::vector<WORD> words;
        const char* expected;
    };
    const Row rows[] = {
        {"[%#5x|%#05x|%-#5x|%#5X]", Words({{10, 10, 10, 10}}), "[  0xa|0x00a|0xa  |  0XA]"},
        {"[%#2x|%#06lx|%#.3x]", Words({{10}, Long(0x1234), {10}}), "[0xa|0x1234|0x00a]"},
        {"[%.3d|%5.3d|%-6.3d|%05d]", Words({{WORD(-7), WORD(-7), WORD(-7), WORD(-7)}}),
         "[-007| -007|-007  |-0007]"},
        {"[%.0s|%.s|%5.0s|%-3.s|%.1s]",
         Words({Far(kText), Far(kText), Far(kText), Far(kText), Far(kText)}), "[||     |   |t]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        EXPECT_EQ(Format(row.format, row.words), row.expected);
    }
}

// Every conversion takes its words and no more: a sentinel after them prints next.
TEST_F(WsprintfTest, EachConversionTakesItsWordsAndNoMore) {
    struct Row {
        const char* conversion;
        unsigned words;
    };
    const Row rows[] = {{"%c", 1},  {"%n", 1},  {"%d", 1},  {"%i", 1},  {"%o", 1},  {"%u", 1},
                        {"%x", 1},  {"%X", 1},  {"%ld", 2}, {"%li", 2}, {"%lo", 2}, {"%lu", 2},
                        {"%lx", 2}, {"%lX", 2}, {"%lc", 1}, {"%p", 2},  {"%s", 2},  {"%S", 2},
                        {"%e", 4},  {"%E", 4},  {"%f", 4},  {"%g", 4},  {"%G", 4},  {"%q", 0},
                        {"%hd", 1}, {"%ls", 2}, {"%lf", 4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.conversion);
        std::vector<WORD> words(row.words, 0);
        words.push_back(0x1234);
        std::string format = std::string(row.conversion) + "<%x>";
        std::string out = Format(format.c_str(), words);
        EXPECT_NE(out.find("<1234>"), std::string::npos) << out;
    }
}

// %s stops at the segment's limit, NUL or not.
TEST_F(WsprintfTest, StringStopsAtSegmentLimit) {
    HGLOBAL h = GlobalAlloc(GMEM_FIXED, 8);
    ASSERT_NE(h, 0);
    char* p = static_cast<char*>(GlobalLock(h));
    std::memset(p, 'x', 8);
    EXPECT_EQ(Format("[%s]", Words({Far(p)})), "[xxxxxxxx]");
    EXPECT_EQ(Format("[%s]", Words({Far(p + 6)})), "[xx]");
    DWORD past = MapLS(p) + 8; // offset at the limit maps to nothing
    EXPECT_EQ(Format("[%s]", Words({Long(past)})), "[(null)]");
    GlobalUnlock(h);
    GlobalFree(h);
}

// The output is cut at 1023 bytes and a NUL, whatever the widths ask.
TEST_F(WsprintfTest, OutputIsCutAt1023BytesWhateverTheWidths) {
    std::string long_text(2000, 'a');
    struct Row {
        const char* format;
        std::vector<WORD> words;
        std::size_t length;
    };
    const Row rows[] = {
        {"%s", Words({Far(long_text.c_str())}), 1023},
        {"%.1022s!", Words({Far(long_text.c_str())}), 1023},
        {"%.1022s!!", Words({Far(long_text.c_str())}), 1023},
        {"%99999999999d", Words({{1}}), 1023},
        {"%-4294967297d|", Words({{1}}), 1023},
        {"%.99999999999d", Words({{1}}), 1023},
        {"%.99999999999f", Words({Double(1e308)}), 1023},
        {"%099999e", Words({Double(-1)}), 1023},
        {"%1000d%1000d", Words({{1, 2}}), 1023},
        {"%1020d%x", Words({{1, 0xABCD}}), 1023},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        EXPECT_EQ(Format(row.format, row.words).size(), row.length);
    }
    EXPECT_EQ(Format("%1020d%x", Words({{1, 0xABCD}})).substr(1018), " 1abc");
    EXPECT_EQ(Format("%.1022s!!", Words({Far(long_text.c_str())})).back(), '!');
}

// An output of 1023 bytes may be whole or cut; the host check tells which.
TEST_F(WsprintfTest, TheCutCheckTellsAWholeOutputOf1023BytesFromACutOne) {
    std::string text(1023, 'a');
    struct Row {
        const char* format;
        std::vector<WORD> words;
        bool cut;
    };
    const Row rows[] = {
        {"%s", Words({Far(text.c_str())}), false},
        {"%s!", Words({Far(text.c_str())}), true},
        {"!%s", Words({Far(text.c_str())}), true},
        {"%.1022s!", Words({Far(text.c_str())}), false},
        {"%1023d", Words({{1}}), false},
        {"%1023d%c", Words({{1, 'x'}}), true},
        {"%1000d%1000d", Words({{1, 2}}), true},
        {"%.1500f", Words({Double(1)}), true},
        {"short", Words({}), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        EXPECT_EQ(FormattedOutputIsCut(row.format, row.words.data()), row.cut ? TRUE : FALSE);
    }
}

TEST_F(WsprintfTest, VariadicFormGathersItsArgumentsIntoWordsByTheFormat) {
    char out[1024];
    const char* name = "QZW.INI";
    EXPECT_EQ(wsprintf(out, "%s has %d files, %lx", name, 12, DWORD(0xDEADBEEF)), 30);
    EXPECT_STREQ(out, "QZW.INI has 12 files, deadbeef");
    wsprintf(out, "%c|%u|%ld|%i|%.1f|%s|%q|%n%x", 'z', 65535u, LONG(-100000), -2, 2.5, "s", 5, 7);
    EXPECT_STREQ(out, "z|65535|-100000|-2|2.5|s|q|7");
    EXPECT_EQ(wsprintf(out, "%p", out), 9);
    DWORD far = MapLS(out);
    char expected[16];
    std::snprintf(expected, sizeof expected, "%04X:%04X", HIWORD(far), LOWORD(far));
    EXPECT_STREQ(out, expected);
    EXPECT_EQ(wsprintf(out, "%s", static_cast<const char*>(nullptr)), 6);
    EXPECT_STREQ(out, "(null)");
}

// A format with more words than wsprintf's own list: still formatted, still bounded.
TEST_F(WsprintfTest, VariadicFormBeyondItsWordListIsStillFormattedAndBounded) {
    std::string format;
    for (int i = 0; i < 100; ++i)
        format += "%f";
    char out[1024 + 16];
    std::memset(out, 'G', sizeof out);
    double d = 1;
    SHORT n =
        wsprintf(out, format.c_str(), d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d,
                 d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d,
                 d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d,
                 d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d, d);
    EXPECT_EQ(n, 800);
    EXPECT_EQ(std::string(out, 16), "1.0000001.000000");
}

SHORT Pack(WORD* words, SHORT capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    SHORT n = PackArgumentWords(format, &args, words, capacity);
    va_end(args);
    return n;
}

TEST_F(WsprintfTest, PackingStoresWordsAndStopsAtTheFirstArgumentThatDoesNotFit) {
    WORD w[16] = {};
    const char* s = "abc";
    ASSERT_EQ(Pack(w, 16, "%c%ld%s%%%q%f%x", 'A', LONG(0x12345678), s, 1.0, 0xFFFF), 10);
    EXPECT_EQ(w[0], 'A');
    EXPECT_EQ(w[1], 0x5678);
    EXPECT_EQ(w[2], 0x1234);
    EXPECT_EQ(MapSL(MAKELONG(w[3], w[4])), s);
    EXPECT_EQ(w[5], 0);
    EXPECT_EQ(w[8], 0x3FF0); // 1.0, lowest word first
    EXPECT_EQ(w[9], 0xFFFF);

    WORD small[4] = {1, 2, 3, 4};
    EXPECT_EQ(Pack(small, 4, "%d%d%f", 5, 6, 1.0), -1);
    EXPECT_EQ(small[0], 5);
    EXPECT_EQ(small[2], 3); // nothing stored after the first word that would not fit
    EXPECT_EQ(Pack(small, 4, "no conversions %% %"), 0);
}

// The types that the packing reads, one letter per argument, by the same reading of the
// format: a caller that hands over words as C arguments gives each the type it is read as.
TEST_F(WsprintfTest, ArgumentTypesAreThoseThePackingReads) {
    struct Row {
        const char* format;
        const char* types;
    } rows[] = {
        {"%c%ld%s%%%q%f%x", "ilpdi"},
        {"%-08.3lX %hd %S %p %#o %n %E %lc", "lippiidi"},
        {"%5.2g|%lu|%.s", "dlp"},
        {"no conversions %% %", ""},
        {"%", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        char types[16];
        SHORT n = FormatArgumentTypes(row.format, types, sizeof types);
        ASSERT_EQ(n, SHORT(std::strlen(row.types)));
        EXPECT_EQ(std::string(types, std::size_t(n)), row.types);
    }
    char two[2] = {'x', 'x'};
    EXPECT_EQ(FormatArgumentTypes("%d%s%f", two, 2), -1);
    EXPECT_EQ(std::string(two, 2), "ip"); // nothing stored after the first that would not fit
}

} // namespace
