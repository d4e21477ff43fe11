// LoadString over a module's string table: truncation at the buffer, missing and empty
// strings, bad sizes and unknown instances.
#include "support/fixture.h"

#include <win16/testing.h>
#include <win16/win16.h>

#include <cstring>
#include <string>

namespace {

class Win16LoadString : public qzwtest::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        module_ = win16::testing::CreateStringModule(
            "STRTEST",
            {{100, "OK"}, {101, "Copyright line"}, {7, ""}, {65535, std::string(255, 'x')}});
        ASSERT_GE(module_, 32);
    }
    void TearDown() override {
        win16::testing::DestroyModule(module_);
        PlatformTest::TearDown();
    }
    HINSTANCE module_ = 0;
};

TEST_F(Win16LoadString, CopiesWhatFitsAndCounts) {
    struct Row {
        UINT id;
        SHORT n;
        SHORT count;
        const char* text; // expected buffer; nullptr: untouched
    } rows[] = {
        {100, 10, 2, "OK"},    {100, 3, 2, "OK"}, // exact fit with the NUL
        {100, 2, 1, "O"},      {100, 1, 0, ""},     {100, 0, 0, nullptr},
        {100, -5, 0, nullptr}, {101, 5, 4, "Copy"}, {7, 10, 0, ""}, // empty string
        {102, 10, 0, ""},                                           // missing id
        {102, 0, 0, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "id " << row.id << " n " << row.n);
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(LoadString(module_, row.id, buffer, row.n), row.count);
        if (row.text == nullptr) {
            EXPECT_EQ(buffer[0], '#');
        } else {
            EXPECT_STREQ(buffer, row.text);
            EXPECT_EQ(buffer[std::strlen(row.text) + 1], '#') << "nothing past the NUL";
        }
    }
}

TEST_F(Win16LoadString, LongestStringFits) {
    char buffer[300];
    EXPECT_EQ(LoadString(module_, 65535, buffer, sizeof buffer), 255);
    EXPECT_EQ(std::string(buffer), std::string(255, 'x'));
}

TEST_F(Win16LoadString, UnknownInstanceGivesEmptyBuffer) {
    HINSTANCE gone = win16::testing::CreateStringModule("GONE", {{1, "gone"}});
    ASSERT_NE(gone, 0);
    win16::testing::DestroyModule(gone);
    for (HINSTANCE instance : {HINSTANCE(0), HINSTANCE(1), HINSTANCE(module_ - 1), gone}) {
        SCOPED_TRACE(instance);
        char buffer[8] = "#######";
        EXPECT_EQ(LoadString(instance, 100, buffer, sizeof buffer), 0);
        EXPECT_STREQ(buffer, "");
    }
}

TEST_F(Win16LoadString, ModulesAreSeparateAndNamesUnique) {
    HINSTANCE other = win16::testing::CreateStringModule("OTHER", {{100, "Other"}});
    ASSERT_GE(other, 32);
    EXPECT_NE(other, module_);
    char buffer[16];
    EXPECT_EQ(LoadString(other, 100, buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "Other");
    EXPECT_EQ(LoadString(module_, 100, buffer, sizeof buffer), 2);

    EXPECT_EQ(win16::testing::CreateStringModule("strtest", {}), 0) << "name taken";
    EXPECT_EQ(win16::testing::CreateStringModule("BAD", {{1, std::string(256, 'y')}}), 0)
        << "longer than a string block holds";
    EXPECT_EQ(win16::testing::CreateStringModule("DUP", {{1, "a"}, {1, "b"}}), 0);
    win16::testing::DestroyModule(other);
    EXPECT_EQ(LoadString(other, 100, buffer, sizeof buffer), 0);
}

} // namespace
