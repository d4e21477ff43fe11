// font_data.h - the platform's four bitmap fonts as tables compiled into win16. The
// tables are generated at build time by tools/fontgen from the X11 bitmap fonts of
// xfonts-base and xfonts-75dpi, so the glyphs and widths never depend on what is installed
// when the platform runs.
#ifndef WIN16_GDI_FONT_DATA_H
#define WIN16_GDI_FONT_DATA_H

#include <cstdint>

namespace win16::gdi {

// One glyph: its advance in pixels (at most 16) and one row of 16 bits per pixel row of
// the font's cell, the leftmost pixel in the top bit. Ink never lies right of the advance.
struct Glyph {
    std::uint8_t advance;
    std::uint16_t rows[16];
};

struct FontData {
    const char* face;
    std::int16_t height; // the cell: ascent + descent rows
    std::int16_t ascent;
    std::int16_t descent;
    std::int16_t average_width;
    std::int16_t max_width;
    bool fixed_pitch;
    std::int16_t weight; // 400 normal, 700 bold
    const Glyph* glyphs;
    // The glyph of each byte in code page 1252 and of each single byte in code page 932
    // (lead bytes map to the default glyph); index 0 of `glyphs` is the default glyph.
    const std::uint16_t* cp1252;
    const std::uint16_t* cp932;
};

// 8 x 16, fixed pitch: SYSTEM_FIXED_FONT and OEM_FIXED_FONT, and the glyphs of the
// platform's icons.
extern const FontData kSystemFixedFontData;
// Bold and proportional, 16 rows (13 above the baseline, 3 below), average width 8: the
// system font.
extern const FontData kSystemFontData;
// 13 rows high, proportional: ANSI_VAR_FONT.
extern const FontData kVariableFontData;
// 8 x 13, fixed pitch: ANSI_FIXED_FONT.
extern const FontData kFixedFontData;

} // namespace win16::gdi

#endif
