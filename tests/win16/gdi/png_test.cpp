// Screen pictures: captures of the screen and of a rectangle, and PNG files written and
// read back.
#include "win16/gdi/gdi_fixture.h"

#include <filesystem>

namespace {

using qzwtest::GdiTest;

// Follows pixels from the screen into an image and through a PNG file on the host and back. The
// tests draw with the fixture's context, Capture copies the result, and WritePng and ReadPng
// return false and fill the error text when they fail.
class PngTest : public GdiTest {};

TEST_F(PngTest, CaptureTakesOnlyThePartOnTheScreen) {
    SetPixel(screen_, 10, 20, RGB(255, 0, 0));
    SetPixel(screen_, 12, 21, RGB(0, 0, 255));
    // Right and bottom are exclusive: 13 - 10 gives 3 columns and 22 - 20 gives 2 rows. Image
    // coordinates start at the rectangle's corner, so the blue pixel at (12, 21) is found at (2,
    // 1).
    win16::screen::Image part = win16::screen::Capture(RECT{10, 20, 13, 22});
    ASSERT_EQ(part.width, 3);
    ASSERT_EQ(part.height, 2);
    EXPECT_EQ(part.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(part.At(2, 1), RGB(0, 0, 255));
    EXPECT_EQ(part.At(1, 0), RGB(255, 255, 255));
    // Only the part on the screen; nothing for an area off it.
    win16::screen::Image edge = win16::screen::Capture(RECT{630, 470, 700, 500});
    // The screen is 640 x 480, so 640 - 630 and 480 - 470 leave 10 each way.
    EXPECT_EQ(edge.width, 10);
    EXPECT_EQ(edge.height, 10);
    EXPECT_EQ(win16::screen::Capture(RECT{-50, -50, -1, -1}).width, 0);
}

TEST_F(PngTest, AWrittenPictureReadsBackPixelForPixel) {
    SetBkColor(screen_, RGB(0, 128, 128));
    TextOut(screen_, 5, 5, "Round trip", 10);
    win16::screen::Image screen = win16::screen::Capture();
    std::string path = HostPath("screen.png");
    std::string error;
    ASSERT_TRUE(win16::screen::WritePng(screen, path, &error)) << error;
    // No temporary file may remain beside the finished picture.
    EXPECT_FALSE(HostExists("screen.png.tmp"));
    win16::screen::Image read;
    ASSERT_TRUE(win16::screen::ReadPng(path, &read, &error)) << error;
    EXPECT_EQ(read.width, 640);
    EXPECT_EQ(read.height, 480);
    EXPECT_TRUE(read.rgb == screen.rgb);
}

TEST_F(PngTest, FailuresNameTheFile) {
    win16::screen::Image image = win16::screen::Capture(RECT{0, 0, 4, 4});
    std::string error;
    std::string missing = HostPath("no/such/dir/shot.png");
    EXPECT_FALSE(win16::screen::WritePng(image, missing, &error));
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(error.rfind(missing + ": cannot write PNG", 0), 0u) << error;
    // An image without pixels is refused, and no file is left behind.
    EXPECT_FALSE(win16::screen::WritePng(win16::screen::Image(), HostPath("empty.png"), &error));
    EXPECT_FALSE(HostExists("empty.png"));

    WriteHostFile("not.png", "plain text, not a picture");
    win16::screen::Image read;
    EXPECT_FALSE(win16::screen::ReadPng(HostPath("not.png"), &read, &error));
    EXPECT_EQ(error.rfind(HostPath("not.png") + ": cannot read PNG", 0), 0u) << error;
    EXPECT_FALSE(win16::screen::ReadPng(HostPath("absent.png"), &read, &error));
    EXPECT_NE(error.find("absent.png"), std::string::npos);
}

} // namespace
