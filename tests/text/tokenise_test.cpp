// LSTRTOKQZW: the tokens, the NULs written into the caller's text, and the caller's
// position after every call.
#include <qzwutil.h>

#include "support/fixture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

class TokeniseTest : public qzwtest::PlatformTest {};

struct Step {
    const char* token; // null when the call returns null
    long position;     // the caller's position afterwards, as an offset
};

void ExpectSteps(std::string text, const char* delimiters, const std::vector<Step>& steps,
                 const std::string& textAfter) {
    LPSTR position = text.data();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i + 1));
        LPSTR token = LSTRTOKQZW(&position, delimiters);
        if (steps[i].token == nullptr) {
            EXPECT_EQ(token, nullptr);
        } else {
            ASSERT_NE(token, nullptr);
            EXPECT_STREQ(token, steps[i].token);
        }
        EXPECT_EQ(position - text.data(), steps[i].position);
    }
    EXPECT_EQ(text, textAfter);
}

TEST_F(TokeniseTest, SplitsAtDelimiterRuns) {
    struct Case {
        WORD codepage;
        const char* text;
        const char* delimiters;
        std::vector<Step> steps;
        std::string after;
    };
    const Case cases[] = {
        {1252,
         "  alpha, beta;;gamma",
         " ,;",
         {{"alpha", 8}, {"beta", 14}, {"gamma", 20}, {nullptr, 20}, {nullptr, 20}},
         std::string("  alpha\0 beta\0;gamma", 20)},
        {1252, "a b", "", {{"a b", 3}, {nullptr, 3}}, "a b"},
        {1252, " ;; ", "; ", {{nullptr, 0}, {nullptr, 0}}, " ;; "},
        {1252, "", ";", {{nullptr, 0}}, ""},
        {1252, "x;", ";", {{"x", 2}, {nullptr, 2}}, std::string("x\0", 2)},
        // A trail byte with a delimiter's value does not end the token.
        {932,
         "C:\x95\\X\\Y",
         "\\",
         {{"C:\x95\\X", 6}, {"Y", 7}, {nullptr, 7}},
         std::string("C:\x95\\X\0Y", 7)},
        {1252,
         "C:\x95\\X\\Y",
         "\\",
         {{"C:\x95", 4}, {"X", 6}, {"Y", 7}},
         std::string("C:\x95\0X\0Y", 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("cp " + std::to_string(c.codepage) + " \"" + c.text + "\" / \"" +
                     c.delimiters + "\"");
        win16::testing::SetCodePage(c.codepage);
        ExpectSteps(c.text, c.delimiters, c.steps, c.after);
    }
}

TEST_F(TokeniseTest, DelimitersMayChangeBetweenCalls) {
    char text[] = "key=a b;c";
    LPSTR position = text;
    EXPECT_STREQ(LSTRTOKQZW(&position, "="), "key");
    EXPECT_STREQ(LSTRTOKQZW(&position, ";"), "a b");
    EXPECT_STREQ(LSTRTOKQZW(&position, " "), "c");
}

TEST_F(TokeniseTest, NullPositionGivesNull) {
    LPSTR position = nullptr;
    EXPECT_EQ(LSTRTOKQZW(&position, ";"), nullptr);
    EXPECT_EQ(position, nullptr);
    EXPECT_EQ(LSTRTOKQZW(nullptr, ";"), nullptr);
    char text[] = "a;b";
    position = text;
    EXPECT_STREQ(LSTRTOKQZW(&position, nullptr), "a;b");
}

} // namespace
