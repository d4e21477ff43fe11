// LOADFILTERQZW over string resources: the list it leaves, and nothing past the buffer.
#include <qzwutil.h>

#include "support/fixture.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

class FilterTest : public qzwtest::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        module_ = win16::testing::CreateStringModule(
            "FILTERS", {{1, "Text (*.txt)|*.txt|All (*.*)|*.*|"},
                        {2, "a#b,c#"},
                        {3, ""},
                        {4, "x\x95\\y\x95\\"}, // the last byte is a trail byte
                        {5, "Ab|\x95\x7C|"}}); // a trail byte with the separator's value
        ASSERT_GE(module_, HINSTANCE_ERROR);
    }
    void TearDown() override {
        win16::testing::DestroyModule(module_);
        PlatformTest::TearDown();
    }
    HINSTANCE module_ = 0;
};

constexpr char kUntouched = '#';

TEST_F(FilterTest, SplitsAtTheLastCharacter) {
    struct Row {
        WORD codepage;
        UINT id;
        SHORT size;
        SHORT result;
        std::string expected; // the buffer's first bytes afterwards
    };
    const Row rows[] = {
        {1252, 1, 64, 1, std::string("Text (*.txt)\0*.txt\0All (*.*)\0*.*\0\0#", 35)},
        {1252, 2, 64, 1, std::string("a\0b,c\0\0#", 8)},
        // Cut by the buffer: the separator is the last byte that fitted.
        {1252, 1, 8, 1, std::string("Text (\0\0", 8)},
        {1252, 3, 64, 0, std::string("\0\0#", 3)},  // empty
        {1252, 99, 64, 0, std::string("\0\0#", 3)}, // missing
        {1252, 99, 1, 0, std::string("\0#", 2)},    // a one-byte buffer gets one NUL
        {932, 5, 64, 1, std::string("Ab\0\x95\x7C\0\0#", 8)},
        // A trail-byte separator is never compared; the list still ends in two NULs, inside
        // the buffer.
        {932, 4, 64, 1, std::string("x\x95\\y\x95\\\0\0#", 9)},
        {932, 4, 7, 1, std::string("x\x95\\y\0\0\0", 7)},
        {1252, 4, 64, 1, std::string("x\x95\0y\x95\0\0#", 8)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("cp " + std::to_string(row.codepage) + " string " + std::to_string(row.id) +
                     " size " + std::to_string(row.size));
        win16::testing::SetCodePage(row.codepage);
        char buffer[80];
        std::fill(std::begin(buffer), std::end(buffer), kUntouched);
        EXPECT_EQ(LOADFILTERQZW(module_, row.id, buffer, row.size), row.result);
        EXPECT_EQ(std::string(buffer, row.expected.size()), row.expected);
        EXPECT_EQ(std::count(buffer + row.size, std::end(buffer), kUntouched),
                  static_cast<long>(sizeof buffer) - row.size)
            << "written past the buffer";
    }
}

} // namespace
