// font.cpp - the fonts of a device context: GetTextMetrics (GDI.93) and GetTextExtent
// (GDI.91).
//
// Each byte of code page 1252 has its glyph (0x80-0x9F as the code page defines them);
// control bytes, DEL and the unassigned bytes draw as the default glyph, a hollow square.
// In code page 932 the single bytes are ASCII and the half-width katakana, and a
// double-byte character (a lead byte and the byte after it) draws as one default glyph as
// wide as two: the fonts have no double-byte glyphs.
#include "gdi/gdi.h"
#include "kernel/charset.h"

namespace win16::gdi {

const FontData& FontOfDc(const Dc& dc) {
    Object* font = Find(dc.state.font, Kind::Font);
    return font != nullptr ? *font->font : kSystemFontData;
}

const Glyph& GlyphAt(const FontData& font, const char* text, int count, int i, int* consumed,
                     int* advance) {
    const CharSet& charset = CurrentCharSet();
    BYTE byte = static_cast<BYTE>(text[i]);
    *consumed = 1;
    if (charset.dbcs) {
        if ((charset.type[byte] & kCharLead) && i + 1 < count && text[i + 1] != '\0') {
            *consumed = 2;
            *advance = 2 * font.glyphs[0].advance;
            return font.glyphs[0];
        }
        const Glyph& glyph = font.glyphs[font.cp932[byte]];
        *advance = glyph.advance;
        return glyph;
    }
    const Glyph& glyph = font.glyphs[font.cp1252[byte]];
    *advance = glyph.advance;
    return glyph;
}

int TextWidth(const FontData& font, const char* text, int count) {
    int width = 0;
    for (int i = 0; i < count;) {
        int consumed = 1, advance = 0;
        GlyphAt(font, text, count, i, &consumed, &advance);
        width += advance;
        i += consumed;
    }
    return width;
}

} // namespace win16::gdi

using namespace win16::gdi;

extern "C" {

// GetTextMetrics (GDI.93): FALSE for a bad context. The fonts have no internal or external
// leading; the system font is bold and proportional, 16 rows high with an average width of
// 8, ANSI_VAR_FONT 13 rows high and proportional, ANSI_FIXED_FONT 8 x 13.
BOOL GetTextMetrics(HDC dc, LPTEXTMETRIC metrics) {
    Dc* context = FindDc(dc);
    if (context == nullptr || metrics == nullptr) return FALSE;
    const FontData& font = FontOfDc(*context);
    bool dbcs = win16::CurrentCharSet().dbcs;
    TEXTMETRIC tm{};
    tm.tmHeight = font.height;
    tm.tmAscent = font.ascent;
    tm.tmDescent = font.descent;
    tm.tmInternalLeading = 0;
    tm.tmExternalLeading = 0;
    tm.tmAveCharWidth = font.average_width;
    tm.tmMaxCharWidth = font.max_width;
    if (dbcs && tm.tmMaxCharWidth < 2 * font.glyphs[0].advance)
        tm.tmMaxCharWidth = static_cast<SHORT>(2 * font.glyphs[0].advance);
    tm.tmWeight = font.weight; // FW_NORMAL or FW_BOLD
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = 0x7F;
    tm.tmBreakChar = 0x20;
    // The low bit set means variable pitch, as on the platform; FF_MODERN or FF_SWISS.
    tm.tmPitchAndFamily = font.fixed_pitch ? 0x30 : 0x21;
    tm.tmCharSet = dbcs ? 128 : 0; // SHIFTJIS_CHARSET or ANSI_CHARSET
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    *metrics = tm;
    return TRUE;
}

// GetTextExtent (GDI.91): the width of the first `count` bytes (low word) and the font's
// height (high word); 0 for a bad context, a negative count or a null text with a count.
DWORD GetTextExtent(HDC dc, LPCSTR text, SHORT count) {
    Dc* context = FindDc(dc);
    if (context == nullptr || count < 0 || (text == nullptr && count > 0)) return 0;
    const FontData& font = FontOfDc(*context);
    int width = TextWidth(font, text, count);
    return MAKELONG(static_cast<WORD>(width), static_cast<WORD>(font.height));
}

} // extern "C"
