// gdi.h - what the units of GDI share, internal to the platform: the pixel stores (the
// screen surface and bitmaps), the handle table of GDI objects and device contexts, and the
// drawing target a device context resolves to.
#ifndef WIN16_GDI_GDI_H
#define WIN16_GDI_GDI_H

#include "gdi/font_data.h"

#include <win16/win16.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace win16::gdi {

// A pixel is a COLORREF value (0x00BBGGRR): what GetPixel returns, with no conversion.
using Pixel = std::uint32_t;
constexpr Pixel kBlack = 0x000000;
constexpr Pixel kWhite = 0xFFFFFF;

// Rows top-down, `width` pixels each. A monochrome store holds only kBlack and kWhite.
struct PixelStore {
    SHORT width = 0;
    SHORT height = 0;
    bool mono = false;
    std::vector<Pixel> pixels;

    Pixel* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
    const Pixel* Row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }
};

// --- surface.cpp -------------------------------------------------------------------------
// The screen of the booted world (of the default machine with none booted): made white, at
// the world's size, on first use after each Boot.
PixelStore& ScreenStore();
// Counts a change of the screen's pixels (for captures and live views).
void NoteScreenChanged();
// The colour a store can show: black or white on a monochrome store or a two-colour screen
// (by brightness), the nearest of the 16 standard colours on a 16-colour screen, the
// colour itself on a screen of more colours.
Pixel DeviceColour(COLORREF colour, bool mono);
// The display's bits per pixel as GetDeviceCaps reports them: 1, 4, 8 or 24.
SHORT ScreenBitsPerPixel();

// --- objects.cpp -------------------------------------------------------------------------
enum class Kind : std::uint8_t { Free, Dc, Bitmap, Brush, Pen, Font, Icon };

struct DcState {
    POINT viewport{0, 0};
    UINT align = TA_LEFT | TA_TOP;
    COLORREF text = kBlack;
    COLORREF background = kWhite;
    SHORT background_mode = OPAQUE;
    HFONT font = 0;
    HBRUSH brush = 0;
    HPEN pen = 0;
    HBITMAP bitmap = 0; // memory contexts only
    // IntersectClipRect's rectangle in device coordinates, when one was given: drawing is
    // clipped to it as well.
    bool clipped = false;
    RECT clip_rect{0, 0, 0, 0};
};

struct Dc {
    bool memory = false;
    // Screen contexts: where device (0, 0) lies on the screen, and the clip, in screen
    // pixels. A memory context draws on its bitmap, clipped to it.
    POINT origin{0, 0};
    RECT clip{0, 0, 0, 0};
    DcState state;
    std::vector<DcState> saved; // SaveDC's stack; id n is saved[n - 1]
};

struct Object {
    Kind kind = Kind::Free;
    bool stock = false;
    // Selections held by device contexts, in their current and their saved states: an
    // object so held is not deleted.
    unsigned holds = 0;
    HDC holder = 0; // a bitmap: the one memory context that may hold it
    COLORREF colour = 0;
    bool hollow = false;              // NULL_BRUSH, NULL_PEN
    const FontData* font = nullptr;   // fonts
    std::unique_ptr<PixelStore> bits; // bitmaps
    std::unique_ptr<Dc> dc;           // device contexts
    const COLORREF* icon = nullptr;   // icons: 32 x 32 colours, 0xFFFFFFFF where masked
};

// A new entry of the table (0 when the table is full).
HANDLE NewObject(Kind kind, Object** out);
// The live entry of that kind, or nullptr.
Object* Find(HANDLE handle, Kind kind);
Object* FindAny(HANDLE handle);
void FreeObject(HANDLE handle);
Dc* FindDc(HDC dc);

// The stock objects, made first in each machine's table (gdi_state.h); never deleted.
HGDIOBJ Stock(SHORT index);
HBITMAP DefaultBitmap(); // the 1 x 1 monochrome bitmap of a new memory context
HFONT SystemFont();

// Selection bookkeeping shared by SelectObject, SaveDC and RestoreDC.
void Hold(HGDIOBJ object, HDC dc);
void Release(HGDIOBJ object);
void HoldState(const DcState& state, HDC dc);
void ReleaseState(const DcState& state);

// --- dc.cpp -----------------------------------------------------------------------------
// What a device context draws on: the pixel store, where device (0, 0) lies on it, the
// clip on it, and whether it is the screen. Logical point p lies at p + viewport + origin.
struct Target {
    PixelStore* store = nullptr;
    bool screen = false;
    POINT origin{0, 0};
    RECT clip{0, 0, 0, 0}; // empty when nothing can be drawn
    POINT viewport{0, 0};

    int X(SHORT logical_x) const { return logical_x + viewport.x + origin.x; }
    int Y(SHORT logical_y) const { return logical_y + viewport.y + origin.y; }
    bool Inside(int x, int y) const {
        return x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
    }
};
bool TargetOf(HDC dc, Target* out);
// Marks the screen changed when `target` is the screen.
void Drawn(const Target& target);

// Intersection of two rectangles in int arithmetic; empty gives left >= right or top >=
// bottom.
struct Box {
    int left, top, right, bottom;
    bool Empty() const { return left >= right || top >= bottom; }
};
Box Intersect(const Box& a, const Box& b);
inline Box BoxOf(const RECT& r) {
    return {r.left, r.top, r.right, r.bottom};
}
// Fills the box (already clipped) of the store with one device colour.
void FillBox(PixelStore& store, const Box& box, Pixel pixel);

// --- bitmap.cpp -------------------------------------------------------------------------
// A new bitmap filled with `fill`; 0 for a size that is not positive or too large.
HBITMAP NewBitmap(SHORT width, SHORT height, bool mono, Pixel fill);

// --- dib.cpp ----------------------------------------------------------------------------
// A DIB's header as checked: its size, depth, colour table and row length.
struct DibHeader {
    int width = 0;
    int height = 0; // rows bottom-up
    WORD bits_per_pixel = 0;
    bool core = false; // a 12-byte header with 3-byte table entries
    DWORD header_size = 0;
    std::size_t table_entries = 0;
    std::size_t entry_size = 4;
    std::size_t stride = 0;     // bytes a row, padded to 4
    COLORREF colours[256] = {}; // the table; entries past it are black

    std::size_t TableBytes() const { return table_entries * entry_size; }
};
// Checks the header and reads the colour table; `available` bounds the bytes that may be
// read from `info` (the header and its table). False when the header fails the checks.
bool ReadDibHeader(const void* info, std::size_t available, DibHeader* out);
// The colour of pixel x of a row.
COLORREF DibPixel(const DibHeader& header, const BYTE* row, int x);
// A display bitmap from a packed DIB of `size` bytes, or 0 when it does not hold one.
HBITMAP BitmapFromPackedDib(const void* dib, std::size_t size);

// --- font.cpp ---------------------------------------------------------------------------
const FontData& FontOfDc(const Dc& dc);
// The glyph of text[i]; a double-byte character of code page 932 is one default glyph
// as wide as two, and *consumed tells how many bytes it took.
const Glyph& GlyphAt(const FontData& font, const char* text, int count, int i, int* consumed,
                     int* advance);
int TextWidth(const FontData& font, const char* text, int count);

} // namespace win16::gdi

#endif
