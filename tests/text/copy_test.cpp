// Bounded copy and concatenation: exactly which bytes are written, and nothing past them.
#include <qzwutil.h>

#include "support/fixture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

class CopyTest : public qzwtest::PlatformTest {};

constexpr char kUntouched = '#';

TEST_F(CopyTest, NcpyWritesExactlyCountBytes) {
    struct Row {
        const char* source;
        UINT count;
        std::string expected; // the whole 8-byte buffer afterwards
    };
    const Row rows[] = {
        {"abc", 6, std::string("abc\0\0\0##", 8)},
        {"abc", 3, "abc#####"},
        {"abc", 2, "ab######"},
        {"abc", 0, "########"},
        {"", 4, std::string("\0\0\0\0####", 8)},
        {"abc", 4, std::string("abc\0####", 8)},
        // A double-byte character at the last unit is cut after its lead byte.
        {"a\x82\xA0", 2, "a\x82######"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("source \"") + row.source + "\", count " +
                     std::to_string(row.count));
        char buffer[8];
        std::fill(std::begin(buffer), std::end(buffer), kUntouched);
        EXPECT_EQ(LSTRNCPYQZW(buffer, row.source, row.count), buffer);
        EXPECT_EQ(std::string(buffer, sizeof buffer), row.expected);
    }
}

TEST_F(CopyTest, NcpyCountIsUnsigned16Bits) {
    // A caller's -1 arrives as 65535 and fills 65535 bytes.
    std::vector<char> buffer(65537, kUntouched);
    EXPECT_EQ(LSTRNCPYQZW(buffer.data(), "xy", static_cast<UINT>(-1)), buffer.data());
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(buffer[1], 'y');
    EXPECT_EQ(std::count(buffer.begin() + 2, buffer.begin() + 65535, '\0'), 65533);
    EXPECT_EQ(buffer[65535], kUntouched);
}

TEST_F(CopyTest, NcatAppendsAtMostCountBytesAndTerminates) {
    struct Row {
        const char* destination;
        const char* source;
        UINT count;
        const char* expected;
    };
    const Row rows[] = {
        {"ab", "cde", 2, "abcd"},        {"ab", "cde", 3, "abcde"}, {"ab", "cde", 4, "abcde"},
        {"ab", "cde", 0, "ab"},          {"", "cde", 10, "cde"},    {"ab", "", 5, "ab"},
        {"x", "a\x82\xA0", 2, "xa\x82"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("\"") + row.destination + "\" + \"" + row.source + "\", count " +
                     std::to_string(row.count));
        char buffer[16];
        std::fill(std::begin(buffer), std::end(buffer), kUntouched);
        std::strcpy(buffer, row.destination);
        EXPECT_EQ(LSTRNCATQZW(buffer, row.source, row.count), buffer);
        EXPECT_STREQ(buffer, row.expected);
        // Nothing after the new terminator is written.
        const std::size_t end = std::strlen(row.expected) + 1;
        EXPECT_EQ(std::count(buffer + end, buffer + sizeof buffer, kUntouched),
                  static_cast<long>(sizeof buffer - end));
    }
}

} // namespace
