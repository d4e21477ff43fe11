// bitmap.cpp - device-dependent bitmaps: CreateCompatibleBitmap (GDI.51) and the bitmaps
// that other units make (LoadBitmap's).
#include "gdi/gdi.h"

#include <new>

namespace win16::gdi {

// Bitmaps beyond this many pixels are refused: the platform's bitmaps live in 16-bit
// coordinates, and one larger than a few screens is a mistake, not a picture.
constexpr long kMaxBitmapPixels = 16L * 1024 * 1024;

HBITMAP NewBitmap(SHORT width, SHORT height, bool mono, Pixel fill) {
    if (width <= 0 || height <= 0 || static_cast<long>(width) * height > kMaxBitmapPixels) return 0;
    auto bits = std::unique_ptr<PixelStore>(new (std::nothrow) PixelStore);
    if (!bits) return 0;
    bits->width = width;
    bits->height = height;
    bits->mono = mono;
    try {
        bits->pixels.assign(static_cast<std::size_t>(width) * height, fill);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    Object* object = nullptr;
    HBITMAP handle = NewObject(Kind::Bitmap, &object);
    if (handle != 0) object->bits = std::move(bits);
    return handle;
}

} // namespace win16::gdi

using namespace win16::gdi;

extern "C" {

// CreateCompatibleBitmap (GDI.51): a black bitmap in the format of what the context draws
// on: a colour bitmap for a screen context, and for a memory context one like its selected
// bitmap (so a monochrome one for a new memory context, as on the platform). 0 for a bad
// context, a size that is not positive, or one too large.
HBITMAP CreateCompatibleBitmap(HDC dc, SHORT cx, SHORT cy) {
    Target target;
    if (!TargetOf(dc, &target)) return 0;
    return NewBitmap(cx, cy, target.store->mono, kBlack);
}

} // extern "C"
