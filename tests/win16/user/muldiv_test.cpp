// MulDiv and the dialog base units: halves rounded away from zero, -32768 for a divisor of
// 0 and for a result outside -32767..32767.
#include <win16/win16.h>

#include <gtest/gtest.h>

namespace {

TEST(MulDivTest, RoundsHalvesAwayFromZeroAndFlagsWhatDoesNotFit) {
    struct Row {
        SHORT number, numerator, denominator, result;
    };
    const Row rows[] = {
        {143, 4, 8, 72},
        {-3, 1, 2, -2},
        {3, 1, 2, 2},
        {10, 3, 4, 8},
        {-10, 3, 4, -8},
        {5, -3, 2, -8},
        {-5, -3, 2, 8},
        {7, 3, 4, 5},
        {32, 8, 16, 16},
        {1, 1, 0, -32768},
        {32767, 2, 1, -32768},
        {-32767, 1, 1, -32767},
        {-32768, 1, 1, -32768},
        {32767, 32767, 32767, 32767},
        {-32768, -32768, 32767, -32768},
        {300, 200, 2, 30000},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MulDiv(r.number, r.numerator, r.denominator), r.result)
            << r.number << " * " << r.numerator << " / " << r.denominator;
}

TEST(MulDivTest, DialogBaseUnitsAndFrameSizesAreFixed) {
    EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(8, 16));
    EXPECT_EQ(GetSystemMetrics(SM_CXBORDER), 1);
    EXPECT_EQ(GetSystemMetrics(SM_CXDLGFRAME), 4);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 19);
}

} // namespace
