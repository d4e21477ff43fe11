// Blank codes and the three blank scanners, which know only the space and the tab.
#include <qzwutil.h>

#include "support/fixture.h"

#include <string>

namespace {

class BlanksTest : public qzwtest::PlatformTest {};

TEST_F(BlanksTest, OnlyTabThroughCarriageReturnAndSpaceAreBlankCodes) {
    const struct {
        SHORT code;
        SHORT expected;
    } rows[] = {{9, 1},  {10, 1}, {11, 1}, {12, 1},  {13, 1},  {32, 1}, {0, 0},   {8, 0},
                {14, 0}, {31, 0}, {33, 0}, {160, 0}, {-96, 0}, {-1, 0}, {288, 0}, {-32768, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(LISSPACEQZW(row.code), row.expected);
    }
}

TEST_F(BlanksTest, ScannersSeeOnlySpaceAndTabAndNeverATrailByte) {
    struct Row {
        WORD codepage;
        const char* text;
        long first, skip, last; // offsets, -1 for null
    };
    const Row rows[] = {
        {1252, "ab cd", 2, 0, 2},
        {1252, "ab\rcd", -1, 0, -1}, // a carriage return is no blank here
        {1252, "", -1, -1, -1},
        {1252, "  \tab", 0, 3, 0},
        {1252, " \t ", 0, -1, 0},
        {1252, "a b  c", 1, 0, 3},
        {1252, "a b ", 1, 0, 3}, // a run at the very end counts
        {1252, "   abc", 0, 3, 0},
        {1252, "abc", -1, 0, -1},
        {1252, "a\tb\t\tc d", 1, 0, 6},
        // In 932 the byte after a lead byte belongs to it, even a blank.
        {932, "\x81 x", -1, 0, -1},
        {932, " \x81 x", 0, 1, 0},
        {932, "\x81", -1, 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("cp " + std::to_string(row.codepage) + " \"" + row.text + "\"");
        win16::testing::SetCodePage(row.codepage);
        auto offset = [&row](const char* p) { return p ? p - row.text : -1; };
        EXPECT_EQ(offset(LFIRSTSPACEQZW(row.text)), row.first);
        EXPECT_EQ(offset(LSKIPSPACEQZW(row.text)), row.skip);
        EXPECT_EQ(offset(LLASTSPACEQZW(row.text)), row.last);
    }
}

TEST_F(BlanksTest, NullTextGivesNull) {
    EXPECT_EQ(LFIRSTSPACEQZW(nullptr), nullptr);
    EXPECT_EQ(LSKIPSPACEQZW(nullptr), nullptr);
    EXPECT_EQ(LLASTSPACEQZW(nullptr), nullptr);
}

} // namespace
