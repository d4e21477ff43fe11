// The public header and the module definition file must agree on every export.
#include <qzwutil.h>

#include <gtest/gtest.h>

TEST(Exports, HeaderCompiles) { EXPECT_NE(&BCOPYQZW, nullptr); }
