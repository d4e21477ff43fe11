// Bitmaps of resource libraries: the [bitmaps] section of a module file, found, loaded and
// freed with the resource calls, and every malformed bitmap, key or base64 text refusing
// the file as not a module file (11). The packed-DIB checks and the base64 codec that the
// loader and the resource compiler share are tested here too.
#include "support/world_fixture.h"
#include "win16/kernel/packed_dib.h"

#include <win16/testing.h>
#include <win16/win16.h>
#include <win16/world.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

void PutWord(std::string* out, std::size_t at, std::uint32_t v) {
    (*out)[at] = char(v & 0xFF);
    (*out)[at + 1] = char(v >> 8 & 0xFF);
}
void PutDword(std::string* out, std::size_t at, std::uint32_t v) {
    PutWord(out, at, v & 0xFFFF);
    PutWord(out, at + 2, v >> 16);
}

struct Dib {
    std::uint32_t header = 40;
    std::int32_t width = 3;
    std::int32_t height = 2;
    std::uint32_t planes = 1;
    std::uint32_t bits = 4;
    std::uint32_t compression = 0;
    std::uint32_t colours = 0; // biClrUsed; the table written is what it implies
    int extra = 0;             // bytes added (or, negative, cut) at the end
};

// A packed DIB as `d` describes, its pixels a pattern so that copies can be compared.
std::string MakeDib(const Dib& d) {
    std::string out(d.header, '\0');
    PutDword(&out, 0, d.header);
    std::uint32_t entries = d.colours;
    if (d.header == 40) {
        PutDword(&out, 4, std::uint32_t(d.width));
        PutDword(&out, 8, std::uint32_t(d.height));
        PutWord(&out, 12, d.planes);
        PutWord(&out, 14, d.bits);
        PutDword(&out, 16, d.compression);
        PutDword(&out, 32, d.colours);
    } else {
        PutWord(&out, 4, std::uint32_t(d.width));
        PutWord(&out, 6, std::uint32_t(d.height));
        PutWord(&out, 8, d.planes);
        PutWord(&out, 10, d.bits);
        entries = 0;
    }
    if (entries == 0 && d.bits <= 8) entries = 1u << d.bits;
    out += std::string(entries * (d.header == 40 ? 4 : 3), '\x55');
    // Rows for a positive size only: a bad size is there to be refused on its header.
    std::size_t row = d.width > 0 ? (std::size_t(d.width) * d.bits + 31) / 32 * 4 : 0;
    std::size_t rows = d.height > 0 ? std::size_t(d.height) : 0;
    for (std::size_t i = 0; i < row * rows; ++i)
        out.push_back(char(i * 7 + 1));
    if (d.extra >= 0)
        out += std::string(std::size_t(d.extra), '\0');
    else
        out.resize(out.size() - std::size_t(-d.extra));
    return out;
}

TEST(PackedDib, AcceptsWhatThePlatformDrawsAndNothingElse) {
    struct Row {
        Dib dib;
        bool good;
    } rows[] = {
        {{}, true},
        {{.width = 143, .height = 142}, true},
        {{.bits = 1}, true},
        {{.bits = 8, .colours = 20}, true},
        {{.bits = 24}, true},
        {{.bits = 24, .colours = 16}, true},
        {{.header = 12}, true},
        {{.header = 12, .bits = 24}, true},
        {{.width = 32767, .height = 1, .bits = 1}, true},
        {{.extra = 3}, true},                  // padding after the rows
        {{.extra = -1}, false},                // last row cut
        {{.header = 108}, false},              // a later header
        {{.width = 0}, false},                 //
        {{.width = -3}, false},                //
        {{.height = -2}, false},               // top-down: not on this platform
        {{.width = 32768, .bits = 1}, false},  //
        {{.planes = 2}, false},                //
        {{.bits = 16}, false},                 //
        {{.bits = 32}, false},                 //
        {{.compression = 2}, false},           // RLE4
        {{.bits = 4, .colours = 17}, false},   // more colours than 4 bits can index
        {{.bits = 24, .colours = 257}, false}, //
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "row " << (&row - rows));
        const char* fault = win16::CheckPackedDib(MakeDib(row.dib));
        EXPECT_EQ(fault == nullptr, row.good) << (fault ? fault : "accepted");
    }
    EXPECT_NE(win16::CheckPackedDib(""), nullptr);
    EXPECT_NE(win16::CheckPackedDib(std::string("\x28\0\0\0", 4)), nullptr) << "header cut";
    // The largest dimensions in a header over a few bytes of rows.
    std::string head = MakeDib({.bits = 24, .colours = 256});
    PutDword(&head, 4, 32767);
    PutDword(&head, 8, 32767);
    EXPECT_NE(win16::CheckPackedDib(head), nullptr);
}

TEST(Base64, RoundTripsAndRefusesMalformedText) {
    for (std::string bytes : {std::string(), std::string("a"), std::string("ab"),
                              std::string("abc"), std::string("\0\xFF\x80x", 4)}) {
        std::string back;
        ASSERT_TRUE(win16::DecodeBase64(win16::EncodeBase64(bytes), &back));
        EXPECT_EQ(back, bytes);
    }
    EXPECT_EQ(win16::EncodeBase64("Man"), "TWFu");
    EXPECT_EQ(win16::EncodeBase64("Ma"), "TWE=");
    std::string out;
    for (const char* bad : {"TWF", "TW=u", "T===", "TWE=TWFu", "TW!u", "TWF=", "TWE= ", "TQ=x"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(win16::DecodeBase64(bad, &out));
    }
}

class Win16ResourceBitmaps : public qzwtest::WorldTest {
protected:
    HINSTANCE LoadLibraryWith(const std::string& bitmaps) {
        WriteHostFile("c/APPS/PICS.DLL", "[module]\nresources=yes\n[strings]\n1=\"one\"\n"
                                         "[bitmaps]\n" +
                                             bitmaps);
        return LoadLibrary("PICS.DLL");
    }
};

TEST_F(Win16ResourceBitmaps, FoundByNameOrOrdinalLoadedAndFreedWithTheLibrary) {
    const std::string logo = MakeDib({.width = 17, .height = 5});
    const std::string mono = MakeDib({.header = 12, .bits = 1});
    HINSTANCE pics = LoadLibraryWith("Logo=" + win16::EncodeBase64(logo) + "  ; the logo\n" +
                                     "12 = " + win16::EncodeBase64(mono) + "\n");
    ASSERT_GE(pics, HINSTANCE_ERROR);
    char text[8];
    EXPECT_EQ(LoadString(pics, 1, text, sizeof text), 3) << "strings stay";

    HRSRC found = FindResource(pics, "LOGO", RT_BITMAP);
    ASSERT_NE(found, 0);
    EXPECT_EQ(FindResource(pics, "logo", RT_BITMAP), found);
    EXPECT_EQ(FindResource(pics, "Logo", RT_ICON), 0);
    EXPECT_EQ(SizeofResource(pics, found), logo.size());
    const std::size_t before = win16::testing::LiveBlockCount();
    HGLOBAL block = LoadResource(pics, found);
    ASSERT_NE(block, 0);
    const void* bytes = LockResource(block);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::memcmp(bytes, logo.data(), logo.size()), 0);
    UnlockResource(block);

    HRSRC twelve = FindResource(pics, MAKEINTRESOURCE(12), RT_BITMAP);
    ASSERT_NE(twelve, 0);
    EXPECT_EQ(FindResource(pics, "#12", RT_BITMAP), twelve);
    EXPECT_EQ(SizeofResource(pics, twelve), mono.size());
    EXPECT_NE(LoadResource(pics, twelve), 0);
    EXPECT_EQ(win16::testing::LiveBlockCount(), before + 2);

    // The last FreeLibrary takes the loaded blocks with it.
    FreeLibrary(pics);
    EXPECT_EQ(win16::testing::LiveBlockCount(), before);
    EXPECT_EQ(FindResource(pics, "LOGO", RT_BITMAP), 0);
}

TEST_F(Win16ResourceBitmaps, ABadBitmapOrKeyRefusesTheFile) {
    const std::string good = win16::EncodeBase64(MakeDib({}));
    struct Row {
        const char* what;
        std::string section;
    } rows[] = {
        {"rows cut", "A=" + win16::EncodeBase64(MakeDib({.extra = -1})) + "\n"},
        {"8 planes", "A=" + win16::EncodeBase64(MakeDib({.planes = 8})) + "\n"},
        {"16 bits", "A=" + win16::EncodeBase64(MakeDib({.bits = 16})) + "\n"},
        {"big table", "A=" + win16::EncodeBase64(MakeDib({.colours = 17})) + "\n"},
        {"header only", "A=" + win16::EncodeBase64(MakeDib({}).substr(0, 40)) + "\n"},
        {"not base64", "A=" + good.substr(0, good.size() - 1) + "!\n"},
        {"line break inside", "A=" + good.substr(0, 8) + "\n" + good.substr(8) + "\n"},
        {"empty", "A=\n"},
        {"no value", "A\n"},
        {"twice", "A=" + good + "\na=" + good + "\n"},
        {"ordinal twice", "7=" + good + "\n7=" + good + "\n"},
        {"ordinal 0", "0=" + good + "\n"},
        {"ordinal over 65535", "65536=" + good + "\n"},
        {"leading zero", "07=" + good + "\n"},
        {"digit then letter", "7A=" + good + "\n"},
        {"odd byte in name", "A-B=" + good + "\n"},
        {"a second section", "A=" + good + "\n[bitmaps]\nB=" + good + "\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(LoadLibraryWith(row.section), 11);
    }
    HINSTANCE ok = LoadLibraryWith("_A1=" + good + "\n65535=" + good + "\n");
    ASSERT_GE(ok, HINSTANCE_ERROR);
    EXPECT_NE(FindResource(ok, "_a1", RT_BITMAP), 0);
    EXPECT_NE(FindResource(ok, MAKEINTRESOURCE(65535), RT_BITMAP), 0);
    FreeLibrary(ok);
}

TEST_F(Win16ResourceBitmaps, OnlyResourceLibrariesCarryBitmaps) {
    // In a file that stands for a built-in module the section is ignored, as other
    // sections are; the module's resources are its own.
    WriteHostFile("c/WINDOWS/SYSTEM/VRCALLS.DLL", "[module]\nbuiltin=VRCALLS\n[bitmaps]\nA=" +
                                                      win16::EncodeBase64(MakeDib({})) + "\n");
    HINSTANCE vr = LoadLibrary("VRCALLS.DLL");
    ASSERT_GE(vr, HINSTANCE_ERROR);
    EXPECT_EQ(FindResource(vr, "A", RT_BITMAP), 0);
    FreeLibrary(vr);
}

// A built-in module's own resources: the image its descriptor carries, read at each first
// load; a bad image refuses the load before the load entry runs.
unsigned g_lib_main_runs = 0;
SHORT CountingLibMain(HINSTANCE, WORD, WORD, LPSTR) {
    ++g_lib_main_runs;
    return 1;
}

const std::string& GoodImage() {
    static const std::string image = "[strings]\r\n100=\"Own\"\r\n[bitmaps]\r\nPIC=" +
                                     win16::EncodeBase64(MakeDib({.width = 9})) + "\r\n";
    return image;
}
const std::string& BadImage() {
    static const std::string image =
        "[bitmaps]\r\nPIC=" + win16::EncodeBase64(MakeDib({.extra = -2})) + "\r\n";
    return image;
}

const win16::BuiltinModule kGoodImageModule = {"RESIMG",          nullptr, 0, CountingLibMain,
                                               nullptr,           nullptr, 0, GoodImage().data(),
                                               GoodImage().size()};
const win16::BuiltinModule kBadImageModule = {"BADIMG",         nullptr, 0, CountingLibMain,
                                              nullptr,          nullptr, 0, BadImage().data(),
                                              BadImage().size()};

TEST_F(Win16ResourceBitmaps, ABuiltInModuleServesItsCompiledInResources) {
    win16::RegisterBuiltinModule(&kGoodImageModule);
    win16::RegisterBuiltinModule(&kBadImageModule);
    WriteHostFile("c/APPS/RESIMG.DLL", "[module]\nbuiltin=RESIMG\n");
    WriteHostFile("c/APPS/BADIMG.DLL", "[module]\nbuiltin=BADIMG\n");
    g_lib_main_runs = 0;
    for (int round = 0; round < 2; ++round) { // the image is read again at a new first load
        SCOPED_TRACE(round);
        HINSTANCE own = LoadLibrary("RESIMG");
        ASSERT_GE(own, HINSTANCE_ERROR);
        char text[8];
        EXPECT_EQ(LoadString(own, 100, text, sizeof text), 3);
        HRSRC found = FindResource(own, "pic", RT_BITMAP);
        ASSERT_NE(found, 0);
        EXPECT_EQ(SizeofResource(own, found), MakeDib({.width = 9}).size());
        EXPECT_NE(LoadResource(own, found), 0) << "left loaded: the unload frees it";
        FreeLibrary(own);
    }
    EXPECT_EQ(g_lib_main_runs, 2u);
    EXPECT_EQ(LoadLibrary("BADIMG"), 11);
    EXPECT_EQ(g_lib_main_runs, 2u) << "no load entry for a module whose image is bad";
    EXPECT_EQ(win16::testing::ModuleUsage("BADIMG"), 0);
}

} // namespace
