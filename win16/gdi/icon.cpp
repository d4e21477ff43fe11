// icon.cpp - icons: the platform's own five 32 x 32 icons (LoadIcon USER.174 with instance
// 0) and DrawIcon (USER.84).
//
// The icons are drawn here, in code, once in the process: simple shapes and the system
// font's glyphs at twice their size, so they are the same in every run. Each pixel is a
// colour or, through the mask, transparent. The pictures never change and are shared; their
// handles are each machine's, stock objects of its table (gdi_state.h).
#include "gdi/gdi_state.h"

#include <cstdlib>

namespace win16::gdi {
namespace {

constexpr int kSize = 32;
constexpr COLORREF kClear = 0xFFFFFFFF; // transparent: the mask's pixels

struct Art {
    COLORREF pixels[kSize][kSize];

    Art() {
        for (auto& row : pixels)
            for (COLORREF& p : row)
                p = kClear;
    }
    // A disc of radius 14.5 about the middle, outlined in black.
    void Disc(COLORREF fill) {
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                int dx = 2 * x - 31, dy = 2 * y - 31; // twice the distance from 15.5
                int d = dx * dx + dy * dy;
                if (d <= 29 * 29) pixels[y][x] = d > 26 * 26 ? RGB(0, 0, 0) : fill;
            }
    }
    // The fixed system font's glyph at twice its size, its cell's top left at (x, y).
    void Glyph(char c, int x, int y, COLORREF ink) {
        const win16::gdi::FontData& font = kSystemFixedFontData;
        const win16::gdi::Glyph& g = font.glyphs[font.cp1252[BYTE(c)]];
        for (int row = 0; row < font.height; ++row)
            for (int col = 0; col < g.advance; ++col)
                if (g.rows[row] & (0x8000 >> col))
                    for (int k = 0; k < 4; ++k) {
                        int px = x + 2 * col + (k & 1), py = y + 2 * row + (k >> 1);
                        if (px >= 0 && px < kSize && py >= 0 && py < kSize) pixels[py][px] = ink;
                    }
    }
};

Art Application() {
    // A window: black frame, blue caption, white client area.
    Art art;
    for (int y = 3; y < 29; ++y)
        for (int x = 1; x < 31; ++x) {
            bool frame = y == 3 || y == 28 || x == 1 || x == 30 || y == 9;
            art.pixels[y][x] = frame ? RGB(0, 0, 0) : y < 9 ? RGB(0, 0, 128) : RGB(255, 255, 255);
        }
    return art;
}

Art Hand() {
    // A red disc with a white cross.
    Art art;
    art.Disc(RGB(255, 0, 0));
    for (int i = 9; i < 23; ++i)
        for (int w = 0; w < 3; ++w) {
            art.pixels[i][i + w - 1] = RGB(255, 255, 255);
            art.pixels[i][31 - i + w - 1] = RGB(255, 255, 255);
        }
    return art;
}

Art Question() {
    Art art;
    art.Disc(RGB(255, 255, 255));
    art.Glyph('?', 8, -1, RGB(0, 0, 255));
    return art;
}

Art Exclamation() {
    // A yellow triangle, outlined in black, with a black "!".
    Art art;
    for (int y = 2; y < 30; ++y) {
        int half = (y - 2) / 2 + 1;
        for (int x = 16 - half; x < 16 + half; ++x)
            art.pixels[y][x] =
                (y == 29 || x == 16 - half || x == 15 + half) ? RGB(0, 0, 0) : RGB(255, 255, 0);
    }
    art.Glyph('!', 8, 1, RGB(0, 0, 0));
    return art;
}

Art Asterisk() {
    Art art;
    art.Disc(RGB(255, 255, 255));
    art.Glyph('i', 8, -1, RGB(0, 0, 255));
    return art;
}

struct StockIcon {
    WORD id;
    Art (*draw)();
};
const StockIcon kStockIcons[] = {
    {32512, Application}, {32513, Hand}, {32514, Question}, {32515, Exclamation}, {32516, Asterisk},
};
static_assert(sizeof kStockIcons / sizeof kStockIcons[0] == kStockIconCount);

// Drawn at the first use in the process, and read only from then on.
const Art* Arts() {
    static const Art* arts = [] {
        auto* drawn = new Art[kStockIconCount];
        for (std::size_t i = 0; i < kStockIconCount; ++i)
            drawn[i] = kStockIcons[i].draw();
        return drawn;
    }();
    return arts;
}

} // namespace

void MakeStockIcons(HandleTable& table) {
    const Art* arts = Arts();
    for (std::size_t i = 0; i < kStockIconCount; ++i) {
        Object* object = nullptr;
        table.icons[i] = NewStockObject(table, Kind::Icon, &object);
        object->icon = &arts[i].pixels[0][0];
    }
}

} // namespace win16::gdi

using namespace win16::gdi;

extern "C" {

// LoadIcon (USER.174): with instance 0 one of the platform's icons (IDI_APPLICATION,
// IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK), the same handle every time
// (in every machine); anything else gives 0 (modules' own icons are not loaded).
HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
    if (instance != 0 || !IS_INTRESOURCE(name)) return 0;
    WORD id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
    const HandleTable& table = TheGdiState().objects;
    for (std::size_t i = 0; i < kStockIconCount; ++i)
        if (kStockIcons[i].id == id) return table.icons[i];
    return 0;
}

// DrawIcon (USER.84): the whole 32 x 32 icon with its top left at logical (x, y), through
// its mask, clipped only by the context's clip. FALSE for a bad context or icon.
BOOL DrawIcon(HDC dc, SHORT x, SHORT y, HICON icon) {
    Object* found = Find(icon, Kind::Icon);
    Target target;
    if (found == nullptr || !TargetOf(dc, &target)) return FALSE;
    PixelStore& store = *target.store;
    int left = target.X(x), top = target.Y(y);
    const COLORREF* pixels = found->icon;
    for (int j = 0; j < kSize; ++j) {
        int py = top + j;
        for (int i = 0; i < kSize; ++i) {
            COLORREF c = pixels[j * kSize + i];
            int px = left + i;
            if (c == kClear || !target.Inside(px, py)) continue;
            store.Row(py)[px] = DeviceColour(c, store.mono);
        }
    }
    Drawn(target);
    return TRUE;
}

} // extern "C"
