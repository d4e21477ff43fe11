// blit.cpp - moving and filling pixels: BitBlt (GDI.34), PatBlt (GDI.29), FillRect
// (USER.81), GetPixel (GDI.83), SetPixel (GDI.31), and the surface operations of
// screen_dc.h that window management uses.
//
// Raster operations are the platform's ternary codes: bit (P << 2 | S << 1 | D) of the
// code's third byte is the result for pattern P, source S and destination D, applied to
// every bit of the colour and then shown in the nearest colour the destination has.
// Between a monochrome and a colour store a copy converts as the platform does: source
// pixels in the source context's background colour become white on a monochrome
// destination and all others black; white monochrome pixels become the destination's
// background colour on a colour destination and black ones its text colour.
#include "gdi/gdi.h"
#include "gdi/screen_dc.h"

#include <cstring>

namespace win16::gdi {
namespace {

BYTE Rop3(DWORD rop) {
    return static_cast<BYTE>(rop >> 16);
}

bool UsesSource(BYTE rop3) {
    return ((rop3 >> 2) & 0x33) != (rop3 & 0x33);
}

bool UsesPattern(BYTE rop3) {
    return ((rop3 >> 4) & 0x0F) != (rop3 & 0x0F);
}

Pixel ApplyRop(BYTE rop3, Pixel p, Pixel s, Pixel d) {
    Pixel result = 0;
    for (int i = 0; i < 8; ++i)
        if (rop3 & (1 << i)) result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return result & 0xFFFFFF;
}

// The pattern colour of the context's brush on `store`; false for a hollow brush.
bool PatternOf(const Dc& dc, const PixelStore& store, Pixel* pattern) {
    Object* brush = Find(dc.state.brush, Kind::Brush);
    if (brush == nullptr || brush->hollow) return false;
    *pattern = DeviceColour(brush->colour, store.mono);
    return true;
}

// A raster operation without a source over a clipped box.
void PatternBox(PixelStore& store, const Box& box, BYTE rop3, Pixel pattern) {
    if (box.Empty()) return;
    switch (rop3) {
    case 0x00: // BLACKNESS
        FillBox(store, box, kBlack);
        return;
    case 0xFF: // WHITENESS
        FillBox(store, box, kWhite);
        return;
    case 0xF0: // PATCOPY
        FillBox(store, box, pattern);
        return;
    case 0xAA: // the destination as it is
        return;
    default:
        break;
    }
    for (int y = box.top; y < box.bottom; ++y) {
        Pixel* row = store.Row(y);
        for (int x = box.left; x < box.right; ++x)
            row[x] = DeviceColour(ApplyRop(rop3, pattern, 0, row[x]), store.mono);
    }
}

Box DeviceBox(const Target& target, SHORT x, SHORT y, int cx, int cy) {
    int left = target.X(x), top = target.Y(y);
    return {left, top, left + cx, top + cy};
}

} // namespace

void ScrollScreen(const RECT& area, SHORT dx, SHORT dy, const RECT& clip) {
    PixelStore& screen = ScreenStore();
    Box bounds{0, 0, screen.width, screen.height};
    Box source = Intersect(BoxOf(area), bounds);
    Box dest = Intersect({source.left + dx, source.top + dy, source.right + dx, source.bottom + dy},
                         Intersect(BoxOf(clip), bounds));
    if (dest.Empty() || (dx == 0 && dy == 0)) return;
    int width = dest.right - dest.left;
    auto move_row = [&](int y) {
        std::memmove(screen.Row(y) + dest.left, screen.Row(y - dy) + dest.left - dx,
                     static_cast<std::size_t>(width) * sizeof(Pixel));
    };
    if (dy > 0)
        for (int y = dest.bottom - 1; y >= dest.top; --y)
            move_row(y);
    else
        for (int y = dest.top; y < dest.bottom; ++y)
            move_row(y);
    NoteScreenChanged();
}

void FillScreen(const RECT& area, COLORREF colour) {
    PixelStore& screen = ScreenStore();
    Box box = Intersect(BoxOf(area), {0, 0, screen.width, screen.height});
    if (box.Empty()) return;
    FillBox(screen, box, DeviceColour(colour, false));
    NoteScreenChanged();
}

} // namespace win16::gdi

using namespace win16::gdi;

extern "C" {

// BitBlt (GDI.34): the cx x cy pixels at logical (xSrc, ySrc) of `src` onto logical (x, y)
// of `dst` by the raster operation, clipped to the destination and to the source's
// pixels. `src` may be 0 for an operation without a source; the two contexts may share
// their pixels (overlapping copies come out right). FALSE for a bad context or a negative
// size.
BOOL BitBlt(HDC dst, SHORT x, SHORT y, SHORT cx, SHORT cy, HDC src, SHORT xSrc, SHORT ySrc,
            DWORD rop) {
    Dc* to = FindDc(dst);
    Target target;
    if (to == nullptr || cx < 0 || cy < 0 || !TargetOf(dst, &target)) return FALSE;
    BYTE rop3 = Rop3(rop);
    PixelStore& store = *target.store;
    Box box = Intersect(DeviceBox(target, x, y, cx, cy), BoxOf(target.clip));
    Pixel pattern = 0;
    bool has_pattern = PatternOf(*to, store, &pattern);
    if (UsesPattern(rop3) && !has_pattern) return TRUE; // a hollow brush paints nothing
    if (!UsesSource(rop3)) {
        PatternBox(store, box, rop3, pattern);
        Drawn(target);
        return TRUE;
    }
    Dc* from = FindDc(src);
    Target source;
    if (from == nullptr || !TargetOf(src, &source)) return FALSE;
    const PixelStore& pixels = *source.store;
    // Source pixel = destination pixel + shift; keep the source inside its store.
    int shift_x = source.X(xSrc) - target.X(x), shift_y = source.Y(ySrc) - target.Y(y);
    box = Intersect(box, {-shift_x, -shift_y, pixels.width - shift_x, pixels.height - shift_y});
    if (box.Empty()) return TRUE;
    int width = box.right - box.left;
    bool same = &pixels == &store;
    bool convert = pixels.mono != store.mono;
    if (rop3 == 0xCC && !convert) { // SRCCOPY
        auto copy_row = [&](int row) {
            std::memmove(store.Row(row) + box.left, pixels.Row(row + shift_y) + box.left + shift_x,
                         static_cast<std::size_t>(width) * sizeof(Pixel));
        };
        if (same && shift_y < 0)
            for (int row = box.bottom - 1; row >= box.top; --row)
                copy_row(row);
        else
            for (int row = box.top; row < box.bottom; ++row)
                copy_row(row);
        Drawn(target);
        return TRUE;
    }
    // The general case reads each source row through a copy of it.
    Pixel mono_white = DeviceColour(to->state.background, store.mono);
    Pixel mono_black = DeviceColour(to->state.text, store.mono);
    Pixel source_background = DeviceColour(from->state.background, pixels.mono);
    // Rows go in the order that reads every source row before it is written.
    std::vector<Pixel> line(static_cast<std::size_t>(width));
    bool upward = same && shift_y < 0;
    for (int n = 0; n < box.bottom - box.top; ++n) {
        int row = upward ? box.bottom - 1 - n : box.top + n;
        const Pixel* in = pixels.Row(row + shift_y) + box.left + shift_x;
        for (int i = 0; i < width; ++i) {
            Pixel s = in[i];
            if (convert && pixels.mono)
                s = s == kWhite ? mono_white : mono_black;
            else if (convert)
                s = s == source_background ? kWhite : kBlack;
            line[static_cast<std::size_t>(i)] = s;
        }
        Pixel* out = store.Row(row) + box.left;
        for (int i = 0; i < width; ++i) {
            Pixel s = line[static_cast<std::size_t>(i)];
            out[i] =
                rop3 == 0xCC ? s : DeviceColour(ApplyRop(rop3, pattern, s, out[i]), store.mono);
        }
    }
    Drawn(target);
    return TRUE;
}

// PatBlt (GDI.29): a raster operation without a source (PATCOPY, PATINVERT, DSTINVERT,
// BLACKNESS, WHITENESS, ...); FALSE for one that needs a source, a bad context or a
// negative size.
BOOL PatBlt(HDC dc, SHORT x, SHORT y, SHORT cx, SHORT cy, DWORD rop) {
    if (UsesSource(Rop3(rop))) return FALSE;
    return BitBlt(dc, x, y, cx, cy, 0, 0, 0, rop);
}

SHORT FillRect(HDC dc, LPCRECT rect, HBRUSH brush) {
    Target target;
    Object* fill = Find(brush, Kind::Brush);
    if (rect == nullptr || fill == nullptr || !TargetOf(dc, &target)) return 0;
    if (fill->hollow) return 1;
    Box box = Intersect(
        {target.X(rect->left), target.Y(rect->top), target.X(rect->right), target.Y(rect->bottom)},
        BoxOf(target.clip));
    FillBox(*target.store, box, DeviceColour(fill->colour, target.store->mono));
    if (!box.Empty()) Drawn(target);
    return 1;
}

// GetPixel (GDI.83): the colour at logical (x, y); CLR_INVALID outside the clip.
COLORREF GetPixel(HDC dc, SHORT x, SHORT y) {
    Target target;
    if (!TargetOf(dc, &target)) return CLR_INVALID;
    int px = target.X(x), py = target.Y(y);
    if (!target.Inside(px, py)) return CLR_INVALID;
    return target.store->Row(py)[px];
}

// SetPixel (GDI.31): the colour actually set; CLR_INVALID outside the clip.
COLORREF SetPixel(HDC dc, SHORT x, SHORT y, COLORREF colour) {
    Target target;
    if (!TargetOf(dc, &target)) return CLR_INVALID;
    int px = target.X(x), py = target.Y(y);
    if (!target.Inside(px, py)) return CLR_INVALID;
    Pixel pixel = DeviceColour(colour, target.store->mono);
    target.store->Row(py)[px] = pixel;
    Drawn(target);
    return pixel;
}

} // extern "C"
