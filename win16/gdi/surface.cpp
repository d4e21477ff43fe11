// surface.cpp - the screen surface of the booted world, the colours the display can show,
// GetDeviceCaps (GDI.80) and the screen captures of screen.h.
#include "gdi/gdi_state.h"
#include "kernel/world_state.h"

#include <win16/screen.h>
#include <win16/world.h>

#include <algorithm>

namespace win16::gdi {
namespace {

// The process's, not a machine's: a live view compares it across Shutdown and Boot, and a
// count made afresh could give an old value again.
std::uint64_t& Changes() {
    static std::uint64_t changes = 0;
    return changes;
}

// The 16 colours of a VGA display, in the order of its palette.
constexpr COLORREF kVgaColours[16] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};

DWORD ScreenColours() {
    return world::ScreenOf().colors;
}

} // namespace

PixelStore& ScreenStore() {
    GdiState& state = TheGdiState();
    if (!state.screen_made) {
        world::Screen screen = world::ScreenOf();
        state.screen.width = std::max<SHORT>(screen.width, 1);
        state.screen.height = std::max<SHORT>(screen.height, 1);
        state.screen.mono = false;
        state.screen.pixels.assign(
            static_cast<std::size_t>(state.screen.width) * state.screen.height, kWhite);
        state.screen_made = true;
        ++Changes();
    }
    return state.screen;
}

void NoteScreenChanged() {
    ++Changes();
}

Pixel DeviceColour(COLORREF colour, bool mono) {
    colour &= 0xFFFFFF;
    DWORD colours = mono ? 2 : ScreenColours();
    int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    if (colours <= 2) return (r * 299 + g * 587 + b * 114) / 1000 >= 128 ? kWhite : kBlack;
    if (colours <= 16) {
        COLORREF best = kVgaColours[0];
        int best_distance = 1 << 30;
        for (COLORREF c : kVgaColours) {
            int dr = r - GetRValue(c), dg = g - GetGValue(c), db = b - GetBValue(c);
            int distance = dr * dr + dg * dg + db * db;
            if (distance < best_distance) {
                best_distance = distance;
                best = c;
            }
        }
        return best;
    }
    return colour;
}

SHORT ScreenBitsPerPixel() {
    DWORD colours = ScreenColours();
    return colours <= 2 ? 1 : colours <= 16 ? 4 : colours <= 256 ? 8 : 24;
}

} // namespace win16::gdi

extern "C" {

// GetDeviceCaps (GDI.80). Every context reports the display, a memory context too. 0 for
// an unknown index or a bad context. NUMCOLORS is the display's colours up to 256 and -1
// above, where the display has no colour table.
SHORT GetDeviceCaps(HDC dc, SHORT index) {
    if (win16::gdi::FindDc(dc) == nullptr) return 0;
    win16::world::Screen screen = win16::world::ScreenOf();
    switch (index) {
    case HORZRES:
        return screen.width;
    case VERTRES:
        return screen.height;
    case BITSPIXEL:
        return win16::gdi::ScreenBitsPerPixel();
    case PLANES:
        return 1;
    case NUMCOLORS:
        return screen.colors <= 256 ? static_cast<SHORT>(screen.colors) : -1;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    default:
        return 0;
    }
}

} // extern "C"

namespace win16::screen {

Image Capture() {
    const gdi::PixelStore& store = gdi::ScreenStore();
    return Capture(RECT{0, 0, store.width, store.height});
}

Image Capture(const RECT& area) {
    const gdi::PixelStore& store = gdi::ScreenStore();
    gdi::Box box = gdi::Intersect(gdi::BoxOf(area), {0, 0, store.width, store.height});
    Image image;
    if (box.Empty()) return image;
    image.width = box.right - box.left;
    image.height = box.bottom - box.top;
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    std::uint8_t* out = image.rgb.data();
    for (int y = box.top; y < box.bottom; ++y) {
        const gdi::Pixel* row = store.Row(y);
        for (int x = box.left; x < box.right; ++x) {
            *out++ = GetRValue(row[x]);
            *out++ = GetGValue(row[x]);
            *out++ = GetBValue(row[x]);
        }
    }
    return image;
}

std::uint64_t ChangeCount() {
    return gdi::Changes();
}

} // namespace win16::screen
