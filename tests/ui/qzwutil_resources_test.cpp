// QZWUTIL's own resources, compiled in from ui/qzwutil.rc: after LoadLibrary the OK text and
// the default copyright line come from LoadString, and the two pictures are found, loaded
// and read as the About box reads them: packed 4-bit DIBs of 143 x 142 and 143 x 141 with
// the 16-entry standard palette, the two-colour one using black and white only.
#include "support/world_fixture.h"

#include <win16/testing.h>
#include <win16/win16.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::uint32_t Le(const BYTE* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

class QzwutilResources : public qzwtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_TRUE(LoadQzwutil());
        instance_ = GetModuleHandle("QZWUTIL");
        ASSERT_GE(instance_, HINSTANCE_ERROR);
    }

    // The colour indexes the picture's pixels use, after checking its header as the About
    // box relies on it.
    std::set<int> CheckPicture(const char* name, int width, int height) {
        SCOPED_TRACE(name);
        std::set<int> used;
        HRSRC found = FindResource(instance_, name, RT_BITMAP);
        EXPECT_NE(found, 0);
        if (found == 0) return used;
        const std::size_t before = win16::testing::LiveBlockCount();
        HGLOBAL block = LoadResource(instance_, found);
        EXPECT_NE(block, 0);
        EXPECT_EQ(win16::testing::LiveBlockCount(), before + 1);
        const BYTE* dib = static_cast<const BYTE*>(LockResource(block));
        EXPECT_NE(dib, nullptr);
        if (dib == nullptr) return used;
        const std::uint32_t row_bytes = (std::uint32_t(width) * 4 + 31) / 32 * 4;
        EXPECT_EQ(SizeofResource(instance_, found), 40 + 64 + row_bytes * std::uint32_t(height));
        EXPECT_EQ(Le(dib, 4), 40u) << "BITMAPINFOHEADER";
        EXPECT_EQ(Le(dib + 4, 4), std::uint32_t(width));
        EXPECT_EQ(Le(dib + 8, 4), std::uint32_t(height));
        EXPECT_EQ(Le(dib + 12, 2), 1u) << "planes";
        EXPECT_EQ(Le(dib + 14, 2), 4u) << "bits a pixel";
        EXPECT_EQ(Le(dib + 16, 4), 0u) << "not compressed";
        const std::uint32_t colours = Le(dib + 32, 4);
        EXPECT_TRUE(colours == 0 || colours == 16) << "a 16-entry colour table";
        // The standard palette, so that black is 0 and white 15 on every display.
        EXPECT_EQ(Le(dib + 40, 4), 0x000000u);
        EXPECT_EQ(Le(dib + 40 + 4 * 4, 4), 0x000080u) << "navy: blue, green, red, 0";
        EXPECT_EQ(Le(dib + 40 + 15 * 4, 4), 0xFFFFFFu);
        const BYTE* rows = dib + 40 + 64;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                BYTE pair = rows[std::size_t(y) * row_bytes + std::size_t(x / 2)];
                used.insert(x % 2 ? pair & 15 : pair >> 4);
            }
        }
        UnlockResource(block);
        EXPECT_FALSE(FreeResource(block));
        EXPECT_EQ(win16::testing::LiveBlockCount(), before);
        return used;
    }

    HINSTANCE instance_ = 0;
};

TEST_F(QzwutilResources, TheAboutBoxStringsFitTheirBuffers) {
    char text[128];
    EXPECT_EQ(LoadString(instance_, 100, text, 8), 2);
    EXPECT_STREQ(text, "OK");
    SHORT length = LoadString(instance_, 101, text, sizeof text);
    EXPECT_GT(length, 0);
    EXPECT_LT(length, 128) << "fits the About box's 128-byte copyright buffer";
    EXPECT_STREQ(text, "Copyright (c) The Sample Works. All rights reserved.");
}

TEST_F(QzwutilResources, ThePicturesAreFourBitDibsOfTheirSizes) {
    std::set<int> colour = CheckPicture("QZW40", 143, 142);
    EXPECT_GE(colour.size(), 8u) << "a picture in colour, not a flat field";
    std::set<int> mono = CheckPicture("qzw40m", 143, 141);
    EXPECT_EQ(mono, (std::set<int>{0, 15})) << "black and white only";
    EXPECT_EQ(FindResource(instance_, "QZW40", RT_ICON), 0);
}

TEST_F(QzwutilResources, ASecondLoadSharesTheModuleAndItsResources) {
    HRSRC found = FindResource(instance_, "QZW40", RT_BITMAP);
    ASSERT_NE(found, 0);
    HGLOBAL block = LoadResource(instance_, found);
    ASSERT_NE(block, 0);
    // Loaded blocks go with the module when its last user frees it: the census check at
    // the end of the test shows nothing stays behind.
    EXPECT_EQ(LoadLibrary("QZWUTIL.DLL"), instance_);
    FreeLibrary(instance_);
    EXPECT_EQ(FindResource(instance_, "QZW40", RT_BITMAP), found);
    EXPECT_EQ(LoadResource(instance_, found), block);
}

// The committed pictures are what their generator draws, so that a change to the drawing
// cannot be forgotten in the files the build takes.
TEST(QzwutilPictures, TheCommittedFilesAreTheGeneratorsOutput) {
    if (std::system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
    const std::filesystem::path source = QZW_SOURCE_DIR;
    const std::filesystem::path out =
        std::filesystem::path(::testing::TempDir()) / ("pictures." + std::to_string(getpid()));
    std::filesystem::create_directories(out);
    const std::string command =
        "python3 " + (source / "tools/rc/make_pictures.py").string() + " " + out.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    };
    for (const char* name : {"QZW40.bmp", "QZW40M.bmp"}) {
        SCOPED_TRACE(name);
        const std::string drawn = read(out / name);
        EXPECT_FALSE(drawn.empty());
        EXPECT_TRUE(drawn == read(source / "ui" / name))
            << "run tools/rc/make_pictures.py and commit ui/" << name;
    }
    std::error_code ignored;
    std::filesystem::remove_all(out, ignored);
}

} // namespace
