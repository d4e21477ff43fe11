// The profile parser: line rules (blanks, CR, Ctrl-Z, headers, "=", comments), first of
// equal names, case-insensitive lookups, and the byte offsets the writers splice at.
#include "support/fixture.h"
#include "win16/kernel/profile_parser.h"

#include <win16/testing.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Feeds small profile texts, written out as literals or built in loops, to the parser and checks
// the sections, entries and offsets it returns, with no file on disk. Most tests parse a text once
// and then query the result by section and key, so one parse has to serve many lookups. Number
// reading is tested apart from this, as it takes a bare string and a limit. The fixture adds
// nothing of its own; the tests share only the platform set-up, and the one that needs another
// code page selects it before parsing.
class Win16ProfileParser : public qzwtest::PlatformTest {};

// One text and one lookup in it. has_value and value count only where found is true; in the other
// rows they are fillers. has_value tells "k=" (true, empty value) from a bare "k" (false), for
// which value() must also be empty.
struct LookupRow {
    const char* text;
    const char* section;
    const char* key;
    bool found;
    bool has_value;
    const char* value;
};

TEST_F(Win16ProfileParser, TrimmedKeysAreFoundWithoutCaseAndTheFirstWins) {
    // The less obvious rows: a header's name runs to the last "]", so "[a]b]" names "a]b"; "[t"
    // has no "]" and becomes a key without value in the section before it; only the first "="
    // splits, so "k=a=b" gives "a=b"; quotes stay in the value at this level; and the "=" on the
    // line after "k\r\n" must not be taken as that key's.
    const LookupRow rows[] = {
        {"[s]\nk=v\n", "s", "k", true, true, "v"},
        {"[s]\r\n  k  =  v  \r\n", "s", "k", true, true, "v"},
        {"[s]\nk=v \t\r\x1a\x1a", "s", "k", true, true, "v"},
        {"[s]\nk=\n", "s", "k", true, true, ""},
        {"[s]\nk\n", "s", "k", true, false, ""},
        {"[s]\nk=a=b\n", "s", "k", true, true, "a=b"},
        {"[s]\nk=\"  x  \"\n", "s", "k", true, true, "\"  x  \""},
        {"[s]\n;k=v\n", "s", "k", false, false, ""},
        {"[s]\n  ;k=v\n", "s", "k", false, false, ""},
        {"k=v\n[s]\n", "s", "k", false, false, ""},
        {"[a]b]\nk=v\n", "a]b", "k", true, true, "v"},
        {"  [ s ]  \nk=v\n", "s", "k", true, true, "v"},
        {"[s]\n[t\nk=v\n", "s", "[t", true, false, ""},
        {"[s]\nk=1\nK=2\n", "s", "k", true, true, "1"},
        {"[s]\nk=1\n[S]\nk=2\n", "S", "K", true, true, "1"},
        {"[Sec]\nKey=v", "sEC", "kEY", true, true, "v"},
        {"[s]\n=x\n", "s", "", false, false, ""},
        {"[s]\nk=v\n[t]\n", "t", "k", false, false, ""},
        {"", "s", "k", false, false, ""},
        {"[]\nk=v\n", "", "k", true, true, "v"},
        // Names longer than a word, "=" on and past a word's edge, and at the file's end.
        {"[s]\nabcdefghijklmnopqrst = v\n", "s", "ABCDEFGHIJKLMNOPQRST", true, true, "v"},
        {"[s]\nabcdefgh=v\n", "s", "abcdefgh", true, true, "v"},
        {"[s]\nabcdefg \t=v\n", "s", "abcdefg", true, true, "v"},
        {"[s]\nab", "s", "ab", true, false, ""},
        {"[s]\nab=", "s", "ab", true, true, ""},
        {"[s]\nk\r\n=v\n", "s", "k", true, false, ""},
    };
    for (const LookupRow& row : rows) {
        SCOPED_TRACE(::testing::Message()
                     << "file \"" << row.text << "\" [" << row.section << "] " << row.key);
        win16::ProfileFile file = win16::ParseProfile(row.text);
        win16::ProfileEntry e = file.Find(row.section, row.key);
        ASSERT_EQ(static_cast<bool>(e), row.found);
        // An entry that was not found has nothing more to compare, and the row's remaining columns
        // are fillers.
        if (!e) continue;
        EXPECT_EQ(e.has_value(), row.has_value);
        EXPECT_EQ(e.value(), row.value);
    }
}

TEST_F(Win16ProfileParser, SectionsKeepFileOrderAndSkipComments) {
    win16::ProfileFile file =
        win16::ParseProfile("x=before\n[one]\n; note\na=1\n\nb\n[two]\nc=3\n[one]\nd=4\n");
    // The counts are asserted, not just expected, because the indexing below would run past the
    // end if a section or entry were missing. Equal names are not merged: "one" appears twice
    // among the three.
    ASSERT_EQ(file.sections().size(), 3u);
    EXPECT_EQ(file.sections()[0].name(), "one");
    // Lines count from 1 and include those that yield no entry: "x=before" is 1, "[one]" 2, the
    // comment 3 and "a=1" 4.
    EXPECT_EQ(file.sections()[0].line(), 2u);
    ASSERT_EQ(file.sections()[0].entries().size(), 2u);
    EXPECT_EQ(file.sections()[0].entries()[0].key(), "a");
    EXPECT_EQ(file.sections()[0].entries()[0].line(), 4u);
    EXPECT_EQ(file.sections()[0].entries()[1].key(), "b");
    EXPECT_FALSE(file.sections()[0].entries()[1].has_value());
    // The first of two equal sections is the one found; its twin's keys are not.
    EXPECT_EQ(file.FindSection("ONE"), &file.sections()[0]);
    EXPECT_FALSE(file.Find("one", "d"));
}

// In the text below, section a spans bytes 0 to 17 and its append point is 15: after the comment
// line, but before the blank line that parts it from "[b]". Ends are exclusive and take in the
// line break, so k=1 is bytes 5 to 10.
TEST_F(Win16ProfileParser, OffsetsMarkLinesAndTheSectionEnd) {
    const std::string text = "[a]\r\nk=1\r\n; c\r\n\r\n[b]\r\nm=2";
    win16::ProfileFile file = win16::ParseProfile(text);
    EXPECT_TRUE(file.crlf());
    ASSERT_EQ(file.sections().size(), 2u);
    const win16::ProfileSection& a = file.sections()[0];
    EXPECT_EQ(text.substr(a.begin(), a.end() - a.begin()), "[a]\r\nk=1\r\n; c\r\n\r\n");
    EXPECT_EQ(text.substr(0, a.append_at()), "[a]\r\nk=1\r\n; c\r\n");
    const win16::ProfileEntry k = a.entries()[0];
    EXPECT_EQ(text.substr(k.begin(), k.end() - k.begin()), "k=1\r\n");
    const win16::ProfileSection& b = file.sections()[1];
    EXPECT_EQ(b.end(), text.size());
    EXPECT_EQ(b.append_at(), text.size()); // last line has no line break
    const win16::ProfileEntry m = b.entries()[0];
    EXPECT_EQ(text.substr(m.begin(), m.end() - m.begin()), "m=2");
    // Mixed line breaks: the first is a bare LF, and the CR LF after it does not make the file
    // count as CR LF.
    EXPECT_FALSE(win16::ParseProfile("[a]\nk=1\r\n").crlf());
}

TEST_F(Win16ProfileParser, AThousandKeysAreEachFoundAndTheFirstSpellingWins) {
    std::string text = "[big]\n";
    for (int i = 0; i < 1000; ++i)
        text += "Key" + std::to_string(i) + "=" + std::to_string(i * 7) + "\n";
    // Each name once more, in other case: the first stays the one found.
    for (int i = 0; i < 1000; ++i)
        text += "KEY" + std::to_string(i) + "=again\n";
    win16::ProfileFile file = win16::ParseProfile(text);
    // A stride of 37 samples 28 keys across the whole range. For i = 37 the text holds "Key37=259"
    // and later "KEY37=again", and 259 must come back.
    for (int i = 0; i < 1000; i += 37) {
        win16::ProfileEntry e = file.Find("BIG", "kEY" + std::to_string(i));
        ASSERT_TRUE(e) << i;
        EXPECT_EQ(e.value(), std::to_string(i * 7));
    }
    // Near misses: one past the last number, a bare prefix, a suffix, a trailing blank (Find does
    // not trim the name it is given) and the empty name.
    for (const char* missing : {"Key1000", "Key", "ey1", "Key1 ", ""})
        EXPECT_FALSE(file.Find("big", missing)) << missing;
}

// Names of every length the lookup reads differently (under 4, 4 to 7, 8 to 16, longer),
// found in any case, and names one byte apart not found.
TEST_F(Win16ProfileParser, NamesOfEveryLengthFoundInAnyCase) {
    const char* const names[] = {"a",
                                 "ab",
                                 "abc",
                                 "abcd",
                                 "abcdefg",
                                 "abcdefgh",
                                 "abcdefghi",
                                 "abcdefghijklmnop",
                                 "abcdefghijklmnopq",
                                 "abcdefghijklmnopqrstuvwxyz0123456789"};
    std::string text = "[S]\n";
    for (const char* name : names)
        text += std::string(name) + "=" + name + "\n";
    win16::ProfileFile file = win16::ParseProfile(text);
    for (std::string name : names) {
        SCOPED_TRACE(name);
        // Upper case is made by hand for a to z only, so the expectation does not lean on the
        // folding under test; digits stay as they are.
        std::string upper = name;
        for (char& c : upper)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
        win16::ProfileEntry e = file.Find("s", upper);
        ASSERT_TRUE(e);
        EXPECT_EQ(e.value(), name);
        // Each position is changed in turn, so a comparison that skips a byte at the start, middle
        // or tail of a name is caught. "_" occurs in none of the names and is no letter's other
        // case.
        for (std::size_t i = 0; i < name.size(); ++i) {
            std::string other = name;
            other[i] = '_';
            EXPECT_FALSE(file.Find("s", other)) << other;
        }
        // One byte longer must miss as well; no name in the list is another one followed by "x".
        EXPECT_FALSE(file.Find("s", name + "x"));
    }
}

TEST_F(Win16ProfileParser, FoldingFollowsTheCodePage) {
    // 1252: an accented capital folds to its small letter.
    win16::ProfileFile file = win16::ParseProfile("[\xc9t\xc9]\nk=v\n");
    EXPECT_NE(file.FindSection("\xe9t\xe9"), nullptr);
    // Pairs apart by other bits than 0x20, in names long enough to be read by the word.
    win16::ProfileFile pairs = win16::ParseProfile("[s]\n\x8a\x8c\x9f-abcdefgh=v\n");
    // The pairs differ by 0x10 (8A/9A, 8C/9C) and 0x60 (9F/FF), so flipping the ASCII case bit
    // alone would not match them. The next check is one bit off in the third byte and must miss.
    EXPECT_TRUE(pairs.Find("s", "\x9a\x9c\xff-ABCDEFGH"));
    EXPECT_FALSE(pairs.Find("s", "\x9a\x9c\xfe-ABCDEFGH"));
    // 932: 0x83 0x41 is one character; its trail byte "A" is not folded to "a".
    ASSERT_TRUE(win16::testing::SetCodePage(932));
    // The literal is split after \x41 because a hex escape takes in every hex digit that follows,
    // and "cdef" would be read as part of it.
    win16::ProfileFile dbcs = win16::ParseProfile("[s]\n\x83\x41=v\nab\x83\x41"
                                                  "cdefgh\x83\x41=w\n");
    EXPECT_TRUE(dbcs.Find("s", "\x83\x41"));
    EXPECT_FALSE(dbcs.Find("s", "\x83\x61"));
    // The letters around the two-byte characters still fold, while the trail bytes must match
    // exactly; the last check alters just the first trail byte.
    EXPECT_TRUE(dbcs.Find("s", "AB\x83\x41"
                               "CDEFGH\x83\x41"));
    EXPECT_FALSE(dbcs.Find("s", "AB\x83\x61"
                                "CDEFGH\x83\x41"));
}

// max is inclusive: 31 passes a limit of 31, and 32 gives no number rather than being cut to 31.
struct NumberRow {
    const char* text;
    unsigned long max;
    long expected; // -1: no number
};

TEST_F(Win16ProfileParser, NumbersAreDecimalOrHexUpToTheirLimit) {
    // The whole text must be the number once outer blanks and CR are trimmed, so "12a" and "1 2"
    // fail instead of giving their leading digits. The long row of nines exceeds 64 bits and must
    // be refused, not wrapped into range.
    const NumberRow rows[] = {
        {"12", 0xFFFF, 12},
        {" \t0x1F\r", 0xFFFF, 31},
        {"0XfF", 0xFF, 255},
        {"0x100", 0xFF, -1},
        {"31", 31, 31},
        {"32", 31, -1},
        {"99999999999999999999999", 0xFFFF, -1},
        {"0", 0xFFFF, 0},
        {"007", 0xFFFF, 7},
        {"", 0xFFFF, -1},
        {"0x", 0xFFFF, -1},
        {"-1", 0xFFFF, -1},
        {"+1", 0xFFFF, -1},
        {"1 2", 0xFFFF, -1},
        {"12a", 0xFFFF, -1},
        {"0x1g", 0xFFFF, -1},
    };
    for (const NumberRow& row : rows) {
        SCOPED_TRACE(row.text);
        std::optional<unsigned long> n = win16::ParseProfileNumber(row.text, row.max);
        // -1 has to be sorted out before the cast below, which would turn it into the largest
        // unsigned long.
        if (row.expected < 0) {
            EXPECT_FALSE(n.has_value());
        } else {
            ASSERT_TRUE(n.has_value());
            EXPECT_EQ(*n, static_cast<unsigned long>(row.expected));
        }
    }
}

} // namespace
