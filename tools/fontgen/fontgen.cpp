// fontgen - turns X11 bitmap fonts into the glyph tables of win16's four fonts
// (win16/gdi/font_data.h), run by the build:
//
//   qzw_fontgen FONT-DIR OUT.cpp
//
// FONT-DIR is the X11 font directory (/usr/share/fonts/X11): misc/ holds the misc-fixed
// fonts of xfonts-base, 75dpi/ the fonts of xfonts-75dpi. Each byte of code page 1252, and
// each single byte of code page 932, is mapped to a Unicode character and that character's
// glyph is placed on the font's cell, baseline on baseline. A character the main font lacks
// is taken from the fallbacks in turn (emboldened by one column in a bold font); one that
// no font has, and every control byte, draws as the default glyph (a hollow square).
//
// The system font is the bold proportional sans of xfonts-75dpi at 14 points (16 rows: 13
// above the baseline, 3 below), each glyph with the advance the font gives it, widened
// where its ink reaches outside it (a raster font has no overhang), and an accent that
// would rise above the cell moved down onto its capital (the blank rows between them
// dropped). The other proportional font is made from a fixed one: each glyph is moved to
// the left edge and advances by its ink width plus one blank column.
//
// Every input is a bitmap font: FreeType only reads the bitmaps, so the tables depend on
// the packaged fonts alone, never on a rasteriser's version.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// How a font's glyphs advance.
enum class Spacing {
    Fixed,   // every glyph as wide as the font's cell
    FromInk, // made proportional: the ink moved to the left edge, one blank column after it
    AsDrawn, // proportional as the font draws it
};

struct FontSpec {
    const char* symbol;       // the C++ name of the table
    const char* face;         // the face name GetObject reports
    const char* main;         // font file, under FONT-DIR
    const char* fallbacks[2]; // font files for characters the main one lacks, or nullptr
    int height;
    int ascent;
    Spacing spacing;
    int weight;  // 400 normal, 700 bold (fallback glyphs are emboldened)
    int average; // the average width the font must have: the mean advance of the printable
                 // ASCII characters, rounded; 0 takes the advance of "x" instead
};

const FontSpec kFonts[] = {
    {"kSystemFontData",
     "System",
     "75dpi/helvB14.pcf.gz",
     {"misc/8x16.pcf.gz", "misc/8x13.pcf.gz"},
     16,
     13,
     Spacing::AsDrawn,
     700,
     8},
    {"kSystemFixedFontData",
     "Fixedsys",
     "misc/8x16.pcf.gz",
     {"misc/8x13.pcf.gz", nullptr},
     16,
     14,
     Spacing::Fixed,
     400,
     0},
    {"kVariableFontData",
     "Sans",
     "misc/6x13.pcf.gz",
     {nullptr, nullptr},
     13,
     11,
     Spacing::FromInk,
     400,
     0},
    {"kFixedFontData",
     "Fixed",
     "misc/8x13.pcf.gz",
     {nullptr, nullptr},
     13,
     11,
     Spacing::Fixed,
     400,
     0},
};

constexpr unsigned kNone = 0;             // no character: the default glyph
constexpr unsigned kDefaultChar = 0x25A1; // WHITE SQUARE
constexpr int kBlankAdvance = 3;          // a proportional glyph without ink (the blank)

// Code page 1252: 0x80-0x9F as the code page defines them, 0xA0-0xFF as Latin-1.
const unsigned kCp1252High[32] = {0x20AC, kNone,  0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, kNone,  0x017D, kNone,
                                  kNone,  0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, kNone,  0x017E, 0x0178};

unsigned Cp1252ToUnicode(unsigned byte) {
    if (byte < 0x20 || byte == 0x7F) return kNone;
    if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80];
    return byte;
}

// Single bytes of code page 932: ASCII and the half-width katakana; lead bytes and the
// unassigned bytes have no character of their own.
unsigned Cp932ToUnicode(unsigned byte) {
    if (byte >= 0x20 && byte < 0x7F) return byte;
    if (byte >= 0xA1 && byte <= 0xDF) return 0xFF61 + (byte - 0xA1);
    return kNone;
}

struct Cell {
    int advance = 0;
    std::uint16_t rows[16] = {};
};

// A glyph as the font draws it: rows of bits from the left edge of its bitmap (top bit
// first), which lies `left` columns right of the pen and `top` rows above the baseline.
struct Ink {
    int advance = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    std::vector<std::uint32_t> rows;
};

// Fits the ink of a proportional font into the cell as a raster font has it: ink left of
// the pen moves right, the advance covers all the ink, and a glyph that rises above the
// cell loses blank rows from its top part (an accent moves down onto its letter) before any
// row is cut.
void FitAsDrawn(Ink* ink, int ascent) {
    if (ink->left < 0) {
        ink->advance -= ink->left;
        ink->left = 0;
    }
    if (ink->left + ink->width > ink->advance) ink->advance = ink->left + ink->width;
    for (std::size_t r = 1;
         ink->top > ascent && r < ink->rows.size() && static_cast<int>(r) < ink->top;) {
        if (ink->rows[r] == 0 && ink->rows[r - 1] != 0) {
            ink->rows.erase(ink->rows.begin() + static_cast<long>(r));
            --ink->top;
        } else {
            ++r;
        }
    }
}

// Places the ink on a cell of `height` rows whose baseline lies under row `ascent` - 1.
Cell Place(const Ink& ink, int height, int ascent) {
    Cell cell;
    cell.advance = ink.advance;
    for (std::size_t r = 0; r < ink.rows.size(); ++r) {
        int y = ascent - ink.top + static_cast<int>(r);
        if (y < 0 || y >= height) continue;
        for (int c = 0; c < ink.width && c < 32; ++c) {
            int x = ink.left + c;
            if (x < 0 || x >= 16) continue;
            if (ink.rows[r] & (0x80000000u >> c))
                cell.rows[y] |= static_cast<std::uint16_t>(0x8000 >> x);
        }
    }
    return cell;
}

// Bold from a glyph of normal weight: each pixel doubled to its right; the advance grows
// when the ink would pass it.
void Embolden(Cell* cell) {
    int right = -1;
    for (std::uint16_t& row : cell->rows) {
        row = static_cast<std::uint16_t>(row | (row >> 1));
        for (int x = 15; x > right; --x)
            if (row & (0x8000 >> x)) right = x;
    }
    if (right + 1 > cell->advance) cell->advance = right + 1;
}

class Face {
public:
    Face(FT_Library lib, const std::string& path) {
        if (FT_New_Face(lib, path.c_str(), 0, &face_) != 0) {
            face_ = nullptr;
            return;
        }
        if (face_->num_fixed_sizes < 1 || FT_Select_Size(face_, 0) != 0) {
            FT_Done_Face(face_);
            face_ = nullptr;
        }
    }
    ~Face() {
        if (face_ != nullptr) FT_Done_Face(face_);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    bool ok() const { return face_ != nullptr; }

    // The character's glyph as the font draws it; false when the font lacks it.
    bool Render(unsigned ch, Ink* ink) const {
        FT_UInt index = FT_Get_Char_Index(face_, ch);
        if (index == 0) return false;
        if (FT_Load_Glyph(face_, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return false;
        FT_GlyphSlot g = face_->glyph;
        if (g->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return false;
        *ink = Ink();
        ink->advance = static_cast<int>(g->advance.x >> 6);
        ink->left = g->bitmap_left;
        ink->top = g->bitmap_top;
        ink->width = static_cast<int>(g->bitmap.width);
        for (unsigned r = 0; r < g->bitmap.rows; ++r) {
            const unsigned char* row = g->bitmap.buffer + static_cast<long>(r) * g->bitmap.pitch;
            std::uint32_t bits = 0;
            for (unsigned c = 0; c < g->bitmap.width && c < 32; ++c)
                if (row[c / 8] & (0x80 >> (c % 8))) bits |= 0x80000000u >> c;
            ink->rows.push_back(bits);
        }
        return true;
    }

private:
    FT_Face face_ = nullptr;
};

// Moves the ink to the left edge; the advance becomes the ink width plus one column.
void MakeProportional(Cell* cell) {
    std::uint16_t ink = 0;
    for (std::uint16_t row : cell->rows)
        ink |= row;
    if (ink == 0) {
        cell->advance = kBlankAdvance;
        return;
    }
    int left = 0;
    while (!(ink & (0x8000 >> left)))
        ++left;
    int right = 15;
    while (!(ink & (0x8000 >> right)))
        --right;
    for (std::uint16_t& row : cell->rows)
        row = static_cast<std::uint16_t>(row << left);
    cell->advance = right - left + 2;
}

bool Generate(FT_Library lib, const std::string& dir, const FontSpec& spec, std::ostringstream& out,
              std::string* error) {
    Face main(lib, dir + "/" + spec.main);
    if (!main.ok()) {
        *error = dir + "/" + spec.main + ": cannot be read as a bitmap font";
        return false;
    }
    std::vector<std::unique_ptr<Face>> fallbacks;
    for (const char* file : spec.fallbacks) {
        if (file == nullptr) continue;
        fallbacks.push_back(std::make_unique<Face>(lib, dir + "/" + file));
        if (!fallbacks.back()->ok()) {
            *error = dir + "/" + file + ": cannot be read as a bitmap font";
            return false;
        }
    }
    auto render = [&](unsigned ch, Cell* cell) {
        Ink ink;
        if (main.Render(ch, &ink)) {
            if (spec.spacing == Spacing::AsDrawn) FitAsDrawn(&ink, spec.ascent);
            *cell = Place(ink, spec.height, spec.ascent);
        } else {
            bool found = false;
            for (const auto& fallback : fallbacks)
                if (fallback->Render(ch, &ink)) {
                    found = true;
                    break;
                }
            if (!found) return false;
            *cell = Place(ink, spec.height, spec.ascent);
            if (spec.weight >= 700) Embolden(cell);
        }
        if (spec.spacing == Spacing::FromInk) MakeProportional(cell);
        return true;
    };

    std::vector<Cell> glyphs;
    std::map<unsigned, int> index_of;
    Cell box;
    if (!render(kDefaultChar, &box)) {
        *error = std::string(spec.main) + ": no glyph for the default character";
        return false;
    }
    glyphs.push_back(box);
    auto glyph_of = [&](unsigned ch) {
        if (ch == kNone) return 0;
        auto found = index_of.find(ch);
        if (found != index_of.end()) return found->second;
        Cell cell;
        int index = 0;
        if (render(ch, &cell)) {
            glyphs.push_back(cell);
            index = static_cast<int>(glyphs.size()) - 1;
        }
        index_of[ch] = index;
        return index;
    };
    int cp1252[256], cp932[256];
    for (unsigned b = 0; b < 256; ++b) {
        cp1252[b] = glyph_of(Cp1252ToUnicode(b));
        cp932[b] = glyph_of(Cp932ToUnicode(b));
    }

    int max_width = 0;
    for (const Cell& cell : glyphs) {
        if (cell.advance < 1 || cell.advance > 16) {
            *error = std::string(spec.main) + ": a glyph wider than 16 pixels";
            return false;
        }
        if (cell.advance > max_width) max_width = cell.advance;
    }
    auto advance_of = [&](unsigned char byte) {
        return glyphs[static_cast<std::size_t>(cp1252[byte])].advance;
    };
    int average = advance_of('x');
    if (spec.average != 0) {
        int sum = 0;
        for (unsigned b = 0x20; b < 0x7F; ++b)
            sum += advance_of(static_cast<unsigned char>(b));
        average = (sum + 95 / 2) / 95;
        if (average != spec.average) {
            *error = std::string(spec.main) + ": the average width is " + std::to_string(average) +
                     ", not " + std::to_string(spec.average);
            return false;
        }
    }

    std::string name = spec.symbol;
    out << "static const Glyph " << name << "Glyphs[] = {\n";
    for (const Cell& cell : glyphs) {
        out << "    {" << cell.advance << ", {";
        for (int r = 0; r < 16; ++r)
            out << (r ? "," : "") << "0x" << std::hex << cell.rows[r] << std::dec;
        out << "}},\n";
    }
    out << "};\n";
    auto table = [&](const char* suffix, const int* map) {
        out << "static const std::uint16_t " << name << suffix << "[256] = {";
        for (int b = 0; b < 256; ++b)
            out << (b ? "," : "") << (b % 16 ? "" : "\n    ") << map[b];
        out << "};\n";
    };
    table("Cp1252", cp1252);
    table("Cp932", cp932);
    out << "const FontData " << name << " = {\"" << spec.face << "\", " << spec.height << ", "
        << spec.ascent << ", " << spec.height - spec.ascent << ", " << average << ", " << max_width
        << ", " << (spec.spacing == Spacing::Fixed ? "true" : "false") << ", " << spec.weight
        << ", " << name << "Glyphs, " << name << "Cp1252, " << name << "Cp932};\n\n";
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qzw_fontgen FONT-DIR OUT.cpp\n");
        return 2;
    }
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0) {
        std::fprintf(stderr, "qzw_fontgen: cannot start FreeType\n");
        return 1;
    }
    std::ostringstream out;
    out << "// Generated by qzw_fontgen from the fonts in " << argv[1] << "; do not edit.\n"
        << "#include \"gdi/font_data.h\"\n\nnamespace win16::gdi {\n\n";
    std::string error;
    bool ok = true;
    for (const FontSpec& spec : kFonts)
        if (!Generate(lib, argv[1], spec, out, &error)) {
            ok = false;
            break;
        }
    FT_Done_FreeType(lib);
    if (!ok) {
        std::fprintf(stderr, "qzw_fontgen: %s\n", error.c_str());
        return 1;
    }
    out << "} // namespace win16::gdi\n";
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file.good()) {
        std::fprintf(stderr, "qzw_fontgen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
