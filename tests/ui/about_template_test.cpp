// The About box's construction: the About text cut into its lines, and the in-memory
// dialog template, compared byte for byte with the layout computed from the picture's
// size and the texts' extents (dialog units of the system font's 8 x 16 average: a line is
// 8 units high, and as wide as GetTextExtent measures it, 4 units to 8 pixels).
#include "support/fixture.h"

#include "ui/about.h"

#include <win16/testing.h>
#include <win16/win16.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// A packed 4-bit DIB of the picture's size; only its header is read here.
std::string PackedDib(LONG width, LONG height) {
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 4;
    std::string dib(reinterpret_cast<const char*>(&header), sizeof header);
    dib.append(16 * 4, '\0');
    dib.append((std::size_t)((width * 4 + 31) / 32 * 4 * height), '\x11');
    return dib;
}

// The template bytes as the platform reads them.
class TemplateBytes {
public:
    TemplateBytes& Header(BYTE count, SHORT cx, SHORT cy) {
        Dword(0x80400000);
        bytes_.push_back((char)count);
        Word(10).Word(10).Word(cx).Word(cy);
        bytes_.append(3, '\0'); // menu, class, caption
        return *this;
    }
    TemplateBytes& Item(SHORT x, SHORT y, SHORT cx, SHORT cy, SHORT id, DWORD style,
                        const std::string& cls, const std::string& text) {
        Word(x).Word(y).Word(cx).Word(cy).Word(id);
        Dword(style);
        bytes_ += cls;
        bytes_.push_back('\0');
        bytes_ += text;
        bytes_.push_back('\0');
        bytes_.push_back('\0'); // no extra bytes
        return *this;
    }
    TemplateBytes& Hidden() {
        Item(-56, -58, 4, 6, 301, 0x50010000, "Button", "&J");
        Item(-76, -58, 4, 6, 302, 0x50010000, "Button", "&D");
        return Item(-68, -58, 4, 6, 303, 0x50010000, "Button", "&M");
    }
    const std::string& str() const { return bytes_; }

private:
    TemplateBytes& Word(SHORT v) {
        bytes_.push_back((char)(v & 0xFF));
        bytes_.push_back((char)((v >> 8) & 0xFF));
        return *this;
    }
    void Dword(DWORD v) {
        Word((SHORT)(v & 0xFFFF));
        Word((SHORT)(v >> 16));
    }
    std::string bytes_;
};

const DWORD kStatic = 0x50000000;
const DWORD kLine = 0x50000001;
const DWORD kOk = 0x50010001;

class AboutTemplateTest : public qzwtest::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        module_ =
            win16::testing::CreateStringModule("ABOUTRES", {{100, "OK"}, {101, "Copyright Line"}});
        ASSERT_GE(module_, HINSTANCE_ERROR);
        ASSERT_TRUE(
            win16::testing::AddModuleResource(module_, RT_BITMAP, "QZW40", PackedDib(143, 142)));
        picture_ = FindResource(module_, "QZW40", RT_BITMAP);
        ASSERT_NE(picture_, 0);
        // The layout below assumes dialog units of 8 x 16 pixels and lines 16 pixels high.
        ASSERT_EQ(GetDialogBaseUnits(), MAKELONG(8, 16));
        HDC dc = GetDC(0);
        ASSERT_EQ(HIWORD(GetTextExtent(dc, "abcd", 4)), 16);
        ReleaseDC(0, dc);
    }
    void TearDown() override {
        win16::testing::DestroyModule(module_);
        PlatformTest::TearDown();
    }

    // Builds the template of the text (copied with its spare zero byte) and returns its
    // bytes; the block is freed.
    std::string Build(const std::string& text, HRSRC picture) {
        std::vector<char> copy(text.begin(), text.end());
        copy.resize(text.size() + 2, '\0');
        HGLOBAL t = BuildAboutTemplate(module_, 0, picture, copy.data());
        if (t == 0) return "<none>";
        std::string bytes((const char*)GlobalLock(t), GlobalSize(t));
        GlobalUnlock(t);
        GlobalFree(t);
        return bytes;
    }

    // The text column's width W in dialog units: its widest line, as the platform measures
    // it in the system font.
    static SHORT Column(std::initializer_list<const char*> lines) {
        HDC dc = GetDC(0);
        SHORT w = 0;
        for (const char* line : lines) {
            DWORD extent = GetTextExtent(dc, line, (SHORT)std::strlen(line));
            w = std::max(w, (SHORT)MulDiv((SHORT)LOWORD(extent), 4, 8));
        }
        ReleaseDC(0, dc);
        return w;
    }
    // The icon and the OK button are centred on the column that starts at x.
    static SHORT IconX(SHORT x, SHORT w) { return (SHORT)(x + (w - 16) / 2); }
    static SHORT OkX(SHORT x, SHORT w) { return (SHORT)(x + (w - 30) / 2); }

    HINSTANCE module_ = 0;
    HRSRC picture_ = 0;
};

// The picture is 72 x 71 units, the icon 16 x 16; a line is 8 high (h = 4, top = 12); the
// column starts at X = 80.
TEST_F(AboutTemplateTest, PlainTextGivesProductVersionAndTheDefaultCopyrightLines) {
    // n = 3; cy = max(3*8 + 4*4 + 16 + 15, 71) + 16.
    const SHORT w = Column({"Demo Suite", "v4.1", "Copyright Line"});
    EXPECT_EQ(w, 52) << "\"Copyright Line\" is 103 pixels wide in the system font";
    TemplateBytes expected;
    expected.Header(9, 72 + w + 12, 71 + 16)
        .Item(4, 8, 72, 71, 404, kStatic, "Static", "")
        .Item(IconX(80, w), 12, 0, 0, 400, kStatic, "Static", "")
        .Item(80, 32, w, 8, 401, kLine, "Static", "Demo Suite")
        .Item(80, 44, w, 8, 405, kLine, "Static", "v4.1")
        .Item(80, 56, w, 8, 403, kLine, "Static", "Copyright Line")
        .Item(OkX(80, w), 68, 30, 15, 1, kOk, "Button", "OK")
        .Hidden();
    EXPECT_EQ(Build("Demo Suite v4.1", picture_), expected.str());
}

TEST_F(AboutTemplateTest, MarkedTextGivesProductVersionAndItsCopyrightLines) {
    const SHORT w = Column({"Demo Suite", "v5.02", "Sample Works"});
    TemplateBytes expected;
    expected.Header(9, 72 + w + 12, 71 + 16)
        .Item(4, 8, 72, 71, 404, kStatic, "Static", "")
        .Item(IconX(80, w), 12, 0, 0, 400, kStatic, "Static", "")
        .Item(80, 32, w, 8, 401, kLine, "Static", "Demo Suite")
        .Item(80, 44, w, 8, 405, kLine, "Static", "v5.02")
        .Item(80, 56, w, 8, 403, kLine, "Static", "Sample Works")
        .Item(OkX(80, w), 68, 30, 15, 1, kOk, "Button", "OK")
        .Hidden();
    EXPECT_EQ(Build("HCOM=\"Demo Suite, v5.02\" COPY=\"Sample Works\"", picture_), expected.str());
}

// Two copyright lines, both with id 403; the text column now sets the height:
// 4*8 + 5*4 + 16 + 15 = 83 > 71.
TEST_F(AboutTemplateTest, ASecondCopyrightLineTakesARowAndMayGrowTheBox) {
    const SHORT w = Column({"Demo Suite", "v5.02", "Sample Works", "All rights reserved"});
    TemplateBytes expected;
    expected.Header(10, 72 + w + 12, 83 + 16)
        .Item(4, 8, 72, 71, 404, kStatic, "Static", "")
        .Item(IconX(80, w), 12, 0, 0, 400, kStatic, "Static", "")
        .Item(80, 32, w, 8, 401, kLine, "Static", "Demo Suite")
        .Item(80, 44, w, 8, 405, kLine, "Static", "v5.02")
        .Item(80, 56, w, 8, 403, kLine, "Static", "Sample Works")
        .Item(80, 68, w, 8, 403, kLine, "Static", "All rights reserved")
        .Item(OkX(80, w), 80, 30, 15, 1, kOk, "Button", "OK")
        .Hidden();
    EXPECT_EQ(Build("HCOM=\"Demo Suite, v5.02\" COPY=\"Sample Works\xFF"
                    "All rights reserved\"",
                    picture_),
              expected.str());
}

TEST_F(AboutTemplateTest, MarkedTextWithoutVersionHasNoVersionLine) {
    const SHORT w = Column({"Demo Suite", "Sample Works"});
    TemplateBytes expected;
    expected.Header(8, 72 + w + 12, 71 + 16)
        .Item(4, 8, 72, 71, 404, kStatic, "Static", "")
        .Item(IconX(80, w), 12, 0, 0, 400, kStatic, "Static", "")
        .Item(80, 32, w, 8, 401, kLine, "Static", "Demo Suite")
        .Item(80, 44, w, 8, 403, kLine, "Static", "Sample Works")
        .Item(OkX(80, w), 56, 30, 15, 1, kOk, "Button", "OK")
        .Hidden();
    EXPECT_EQ(Build("HCOM=\"Demo Suite\" COPY=\"Sample Works\"", picture_), expected.str());
}

// A 0xFF at the very end gives an empty second line that still takes a row; no picture
// gives a 0 x 0 picture area and a text column at X = 8.
TEST_F(AboutTemplateTest, AnEmptyLastLineTakesARowAndNoPictureMovesTheColumnLeft) {
    // n = 3 (no version); 3*8 + 4*4 + 16 + 15 = 71 > 0. The empty line is as high as the
    // platform measures an empty text.
    const SHORT w = Column({"Demo Suite", "Sample Works", ""});
    HDC dc = GetDC(0);
    SHORT emptyHeight = MulDiv((SHORT)HIWORD(GetTextExtent(dc, "", 0)), 8, 16);
    ReleaseDC(0, dc);
    TemplateBytes expected;
    expected.Header(9, 0 + w + 12, 71 + 16)
        .Item(4, 8, 0, 0, 404, kStatic, "Static", "")
        .Item(IconX(8, w), 12, 0, 0, 400, kStatic, "Static", "")
        .Item(8, 32, w, 8, 401, kLine, "Static", "Demo Suite")
        .Item(8, 44, w, 8, 403, kLine, "Static", "Sample Works")
        .Item(8, 56, w, emptyHeight, 403, kLine, "Static", "")
        .Item(OkX(8, w), 68, 30, 15, 1, kOk, "Button", "OK")
        .Hidden();
    EXPECT_EQ(Build("HCOM=\"Demo Suite\" COPY=\"Sample Works\xFF\"", 0), expected.str());
}

// A "COPY=" line longer than the 128-byte buffer is cut to 127 bytes; a marked text
// without "COPY=" shows the library's own copyright line.
TEST_F(AboutTemplateTest, CopyrightLineIsBoundedAndDefaultsWhenMissing) {
    std::string longLine(300, 'c');
    std::string bytes = Build("HCOM=\"P\" COPY=\"" + longLine + "\"", 0);
    EXPECT_NE(bytes.find(std::string(127, 'c') + '\0'), std::string::npos);
    EXPECT_EQ(bytes.find(std::string(128, 'c')), std::string::npos);

    bytes = Build("HCOM=\"Demo Suite\"", 0);
    EXPECT_NE(bytes.find(std::string("Static\0Copyright Line\0", 22)), std::string::npos);
}

// The ids and texts of a template's items, in order, read as the platform reads them.
std::vector<std::pair<SHORT, std::string>> ItemTexts(const std::string& bytes) {
    std::vector<std::pair<SHORT, std::string>> items;
    std::size_t at = 16;
    const BYTE count = (BYTE)bytes[4];
    for (BYTE i = 0; i < count && at < bytes.size(); ++i) {
        const SHORT id = (SHORT)((BYTE)bytes[at + 8] | (BYTE)bytes[at + 9] << 8);
        at += 14;
        at = bytes.find('\0', at) + 1; // the class name
        const std::size_t end = bytes.find('\0', at);
        items.emplace_back(id, bytes.substr(at, end - at));
        at = end + 2 + (BYTE)bytes[end + 1];
    }
    return items;
}

// In a template a text that begins with 0xFF announces an ordinal: lines lose their
// leading 0xFF bytes, and every other byte stays.
TEST_F(AboutTemplateTest, NoItemTextBeginsWithTheOrdinalMark) {
    struct Case {
        std::string text;
        std::vector<std::pair<SHORT, std::string>> lines; // 401, 405 and 403 items in order
    };
    const Case cases[] = {
        {"HCOM=\"\xFF"
         "Demo\" COPY=\"Works\"",
         {{401, "Demo"}, {403, "Works"}}},
        {"\xFF"
         "Demo Suite v4.1",
         {{401, "Demo Suite"}, {405, "v4.1"}, {403, "Copyright Line"}}},
        {"\xFF\xFF\xFFX\xFF", {{401, "X\xFF"}, {403, "Copyright Line"}}},
        {"HCOM=\"Demo\" COPY=\"\xFF\xFF\"", {{401, "Demo"}, {403, ""}, {403, ""}}},
        {"HCOM=\"Demo\" COPY=\"A\xFF\xFF\xFF"
         "B\xFF\"",
         {{401, "Demo"}, {403, "A"}, {403, "B\xFF"}}},
        {"HCOM=\"D\xFFmo\" COPY=\"\xFF"
         "Works\"",
         {{401, "D\xFFmo"}, {403, ""}, {403, "Works"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string bytes = Build(c.text, picture_);
        ASSERT_NE(bytes, "<none>");
        std::vector<std::pair<SHORT, std::string>> lines;
        for (const auto& item : ItemTexts(bytes)) {
            EXPECT_NE(item.second.substr(0, 1), "\xFF") << "item " << item.first;
            if (item.first == 401 || item.first == 403 || item.first == 405) lines.push_back(item);
        }
        EXPECT_EQ(lines, c.lines);
    }
}

// The template's size is a WORD: an item that would take it past 65535 bytes is refused
// and the template freed, before anything is written.
TEST_F(AboutTemplateTest, AppendingStopsAtTheLargestTemplate) {
    // 16 bytes of header, then 17 + "Static" (6) + the text.
    const struct {
        std::size_t text;
        bool appended;
    } rows[] = {{32767, true},  {32768, true},  {65496, true},
                {65497, false}, {65535, false}, {70000, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        std::size_t blocks = win16::testing::LiveBlockCount();
        const std::string text(row.text, 'T');
        HGLOBAL t = GlobalAlloc(GHND, 16);
        ASSERT_NE(t, 0);
        WORD size = 16;
        t = AppendDialogItem(t, &size, 1, 2, 3, 4, 5, 0x50000000, "Static", text.c_str());
        if (row.appended) {
            ASSERT_NE(t, 0);
            EXPECT_EQ(size, 16 + 17 + 6 + row.text);
            EXPECT_EQ(GlobalSize(t), size);
            const char* bytes = (const char*)GlobalLock(t);
            EXPECT_EQ(std::string(bytes + 16 + 14 + 7, row.text), text);
            GlobalUnlock(t);
            GlobalFree(t);
        } else {
            EXPECT_EQ(t, 0);
            EXPECT_EQ(size, 0);
        }
        EXPECT_EQ(win16::testing::LiveBlockCount(), blocks);
    }
}

struct ParseCase {
    const char* name;
    std::string text;
    const char* product;
    const char* version; // nullptr: none found
    const char* copyright;
    bool marked;
};

TEST_F(AboutTemplateTest, AboutTextIsCutIntoItsLines) {
    const ParseCase cases[] = {
        {"plain with version", "Demo Suite v4.1", "Demo Suite", "v4.1", nullptr, false},
        {"plain without version", "Demo Suite 4.1", "Demo Suite 4.1", nullptr, nullptr, false},
        {"plain starting with v4.", "v4.1 Demo", "", "", nullptr, false},
        {"marked", "HCOM=\"Demo Suite, v5.02\" COPY=\"Sample Works\"", "Demo Suite", "v5.02",
         "Sample Works", true},
        {"COPY= before HCOM=", "COPY=\"Works\" HCOM=\"Demo\"", "Demo", nullptr, "Works", true},
        {"product starting with v5.", "HCOM=\"v5.1\"", "v5.1", "v5.1", nullptr, true},
        {"v5. outside the product", "HCOM=\"Demo\" v5.1", "Demo", nullptr, nullptr, true},
        {"ends after HCOM=", "HCOM=", "", nullptr, nullptr, true},
        {"ends after COPY=", "HCOM=\"Demo\" COPY=", "Demo", nullptr, "", true},
        {"no closing quotes", "HCOM=\"Demo v5.3", "Dem", "v5.3", nullptr, true},
        {"markers are case-sensitive", "hcom=\"Demo\" V4.1", "hcom=\"Demo\" V4.1", nullptr, nullptr,
         false},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> copy(c.text.begin(), c.text.end());
        copy.resize(c.text.size() + 2, '\0');
        AboutText lines;
        ParseAboutText(copy.data(), &lines);
        EXPECT_EQ(lines.marked, c.marked ? TRUE : FALSE);
        EXPECT_STREQ(lines.product, c.product);
        if (c.version == nullptr)
            EXPECT_EQ(lines.version, nullptr);
        else
            EXPECT_STREQ(lines.version, c.version);
        if (c.copyright == nullptr)
            EXPECT_EQ(lines.copyright, nullptr);
        else
            EXPECT_STREQ(lines.copyright, c.copyright);
    }
}

// In code page 932 the step back from "v5." goes by characters: a double-byte character
// just before it is cut whole.
TEST_F(AboutTemplateTest, StepsBackOverDoubleByteCharacters) {
    ASSERT_TRUE(win16::testing::SetCodePage(932));
    std::string text = "HCOM=\"AB\x82\xA0 v5.0\"";
    std::vector<char> copy(text.begin(), text.end());
    copy.resize(text.size() + 2, '\0');
    AboutText lines;
    ParseAboutText(copy.data(), &lines);
    EXPECT_STREQ(lines.product, "AB");
    EXPECT_STREQ(lines.version, "v5.0");
}

// Every allocation and lock of the construction failing in turn: no template, or a whole
// one; nothing stays behind either way.
TEST_F(AboutTemplateTest, FailuresLeaveNoPartialTemplate) {
    const std::string text = "HCOM=\"Demo Suite, v5.02\" COPY=\"Sample Works\xFF"
                             "All rights\"";
    const DWORD whole = (DWORD)Build(text, picture_).size();
    qzwtest::SweepFaults([&](const char* kind, unsigned n) {
        SCOPED_TRACE(std::string(kind) + " " + std::to_string(n));
        std::vector<char> copy(text.begin(), text.end());
        copy.resize(text.size() + 2, '\0');
        // Measured without a lock of its own, which would take part in the sweep.
        HGLOBAL t = BuildAboutTemplate(module_, 0, picture_, copy.data());
        if (t != 0) {
            EXPECT_EQ(GlobalSize(t), whole) << "a whole template";
            GlobalFree(t);
        }
    });
}

// A bitmap resource too short for its header is taken as no picture, not read past.
TEST_F(AboutTemplateTest, ShortPictureResourceCountsAsNone) {
    ASSERT_TRUE(win16::testing::AddModuleResource(module_, RT_BITMAP, "SHORT",
                                                  PackedDib(143, 142).substr(0, 20)));
    DialogUnits size = BitmapSizeInDialogUnits(module_, FindResource(module_, "SHORT", RT_BITMAP));
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 0);
    size = BitmapSizeInDialogUnits(module_, picture_);
    EXPECT_EQ(size.cx, 72) << "MulDiv(143, 4, 8) rounds the half up";
    EXPECT_EQ(size.cy, 71);
}

TEST_F(AboutTemplateTest, ColourTablesHoldTwoToTheBitsEntriesUpToEightBits) {
    const WORD rows[][2] = {{1, 8}, {4, 64}, {8, 1024}, {24, 0}, {2, 16}, {16, 0}, {32, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(DibColourTableSize(row[0]), row[1]) << row[0] << " bits";
}

} // namespace
