// Byte and pattern searches in both code pages, and the fast routines against the
// character-by-character reference on random text.
#include <qzwutil.h>

#include "support/fixture.h"
#include "text/text_reference.h"

#include <random>
#include <string>

namespace {

class SearchTest : public qzwtest::PlatformTest {};

// Offset of a result in `text`, -1 for null.
long Offset(const char* text, const char* result) {
    return result ? result - text : -1;
}

std::string Show(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// 0x95 0x5C is a double-byte character whose trail byte is the backslash.
const char kTrailBackslash[] = "C:\x95\\X\\Y\\";

TEST_F(SearchTest, ByteSearches) {
    struct Row {
        WORD codepage;
        const char* text;
        WORD character;
        long first, last; // offsets, -1 for null
    };
    const Row rows[] = {
        {1252, "a\\b\\c\\d", '\\', 1, 5},
        {1252, "abc", '\\', -1, -1},
        {1252, "abc", 0, 3, -1}, // 0: the NUL for one, null for the other
        {1252, "", 'a', -1, -1},
        {1252, "a\\b", 0x015C, 1, 1}, // only the low byte counts
        {1252, "\xE9t\xE9", 0xE9, 0, 2},
        {932, kTrailBackslash, '\\', 5, 7},
        {932, "\x95\\", '\\', -1, -1},
        {932, "\x95\\\x95\\\\", '\\', 4, 4},
        {932, "\x81\x81\\", '\\', 2, 2}, // the run of lead bytes pairs off
        {932, "x\x81\x81\x81\\", '\\', -1, -1},
        {932, "a\x81\x40\x81", 0x81, -1, -1}, // lead-byte values are never found
        {932, "ab\x81", 0, 3, -1},            // a lone lead byte before the NUL
        {932, "\x95\\a", 'a', 2, 2},
        {1252, "\x95\\a", '\\', 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("cp " + std::to_string(row.codepage) + " \"" + Show(row.text) + "\" 0x" +
                     std::to_string(row.character));
        win16::testing::SetCodePage(row.codepage);
        EXPECT_EQ(Offset(row.text, LSTRCHRQZW(row.text, row.character)), row.first);
        EXPECT_EQ(Offset(row.text, LSTRRCHRQZW(row.text, row.character)), row.last);
    }
}

TEST_F(SearchTest, PatternSearch) {
    struct Row {
        WORD codepage;
        const char* text;
        const char* pattern;
        long expected;
    };
    const Row rows[] = {
        {1252, "xaab", "ab", 2},
        {1252, "ab", "abc", -1},
        {1252, "xyz", "", 3}, // the NUL, not the start
        {1252, "", "", 0},
        {1252, "", "a", -1},
        {1252, "aaa", "aa", 0},
        {932, "$SERVER\\x", "\\x", 7},
        {932, "\x95\\x\\x", "\\x", 3},          // the first is a trail byte
        {932, "a\x95\\b\x95\\c", "\x95\\c", 4}, // double-byte first character, not at the end
        {932, "\x95\\c\x95\\b", "\x95\\b", 3},
        {932, "\x81\x95\\c\x95\\c", "\x95\\c", 4}, // the first byte-wise match is inside
        {932, "ab\x81", "\x81", 2},                // a lone lead byte matches only at the end
        {932, "\x81\x40\x81", "\x81", 2},
        {932, "\x81\x81", "\x81", -1},
        {932, "a\x81\x40", "\x81", -1},
        {932, "abc", "", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("cp " + std::to_string(row.codepage) + " \"" + Show(row.text) + "\" / \"" +
                     Show(row.pattern) + "\"");
        win16::testing::SetCodePage(row.codepage);
        EXPECT_EQ(Offset(row.text, LSTRSTRQZW(row.text, row.pattern)), row.expected);
    }
}

// Bytes that matter in code page 932: lead bytes at both ends of the ranges, trail bytes
// that look like ASCII, the backslash, and plain letters.
std::string RandomText(std::mt19937& rng, std::size_t maxLength) {
    static const char kAlphabet[] = "ab\\\x81\x9F\xE0\xFC\x40\x5C\x80\xA0\xFD ";
    std::uniform_int_distribution<std::size_t> length(0, maxLength);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string s(length(rng), ' ');
    for (char& c : s)
        c = kAlphabet[pick(rng)];
    return s;
}

TEST_F(SearchTest, MatchesReferenceOnRandomText) {
    std::mt19937 rng(20240611);
    for (WORD codepage : {WORD(932), WORD(1252)}) {
        win16::testing::SetCodePage(codepage);
        for (int i = 0; i < 20000; ++i) {
            const std::string text = RandomText(rng, 40);
            const std::string pattern = RandomText(rng, 3);
            const WORD character = static_cast<WORD>(rng() & 0x1FF);
            SCOPED_TRACE("cp " + std::to_string(codepage) + " \"" + Show(text) + "\" / \"" +
                         Show(pattern) + "\" / " + std::to_string(character));
            const char* t = text.c_str();
            ASSERT_EQ(Offset(t, LSTRCHRQZW(t, character)), Offset(t, qzwref::Chr(t, character)));
            ASSERT_EQ(Offset(t, LSTRRCHRQZW(t, character)), Offset(t, qzwref::Rchr(t, character)));
            ASSERT_EQ(Offset(t, LSTRSTRQZW(t, pattern.c_str())),
                      Offset(t, qzwref::Str(t, pattern.c_str())));
        }
    }
}

} // namespace
