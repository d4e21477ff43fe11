// dib.cpp - device-independent bitmaps: reading a BITMAPINFO (or a 3.0 BITMAPCOREINFO)
// and its pixel rows, SetDIBitsToDevice (GDI.443), and LoadBitmap (USER.175) of a bitmap
// resource, which is a packed DIB.
//
// Headers are checked before a byte of the rows is read: 40-byte info headers and 12-byte
// core headers, one plane, 1, 4, 8 or 24 bits a pixel, uncompressed, a width and height of
// 1 to 32767 (rows bottom-up; the top-down form came after this platform), and no more
// colour-table entries than the depth has colours. Rows are padded to 4 bytes. A pixel
// whose index lies past the colour table is black: the table is never read past its end.
#include "gdi/gdi.h"

#include <algorithm>
#include <cstring>

namespace win16::gdi {
namespace {

DWORD Dword(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 |
           static_cast<DWORD>(p[2]) << 16 | static_cast<DWORD>(p[3]) << 24;
}

WORD Word(const BYTE* p) {
    return static_cast<WORD>(p[0] | p[1] << 8);
}

} // namespace

bool ReadDibHeader(const void* info, std::size_t available, DibHeader* out) {
    if (info == nullptr || available < 12) return false;
    const BYTE* p = static_cast<const BYTE*>(info);
    DibHeader h{};
    DWORD size = Dword(p);
    long width = 0, height = 0;
    WORD planes = 0;
    DWORD used = 0;
    if (size == 12) {
        h.core = true;
        width = Word(p + 4);
        height = Word(p + 6);
        planes = Word(p + 8);
        h.bits_per_pixel = Word(p + 10);
    } else if (size == 40) {
        if (available < 40) return false;
        width = static_cast<LONG>(Dword(p + 4));
        height = static_cast<LONG>(Dword(p + 8));
        planes = Word(p + 12);
        h.bits_per_pixel = Word(p + 14);
        if (Dword(p + 16) != BI_RGB) return false;
        used = Dword(p + 32);
    } else {
        return false;
    }
    if (planes != 1) return false;
    if (h.bits_per_pixel != 1 && h.bits_per_pixel != 4 && h.bits_per_pixel != 8 &&
        h.bits_per_pixel != 24)
        return false;
    if (width < 1 || width > 32767 || height < 1 || height > 32767) return false;
    h.width = static_cast<int>(width);
    h.height = static_cast<int>(height);
    h.header_size = size;
    if (h.bits_per_pixel <= 8) {
        DWORD colours = 1u << h.bits_per_pixel;
        if (used > colours) return false;
        h.table_entries = used != 0 ? used : colours;
    } else {
        // A true-colour DIB may carry a table for palette devices; its pixels never use it.
        if (used > 256) return false;
        h.table_entries = used;
    }
    h.entry_size = h.core ? 3 : 4;
    h.stride = (static_cast<std::size_t>(h.width) * h.bits_per_pixel + 31) / 32 * 4;
    if (available < h.header_size + h.TableBytes()) return false;
    const BYTE* table = p + h.header_size;
    for (std::size_t i = 0; i < 256; ++i)
        h.colours[i] = RGB(0, 0, 0);
    if (h.bits_per_pixel <= 8)
        for (std::size_t i = 0; i < h.table_entries; ++i) {
            const BYTE* e = table + i * h.entry_size;
            h.colours[i] = RGB(e[2], e[1], e[0]); // stored blue, green, red
        }
    *out = h;
    return true;
}

COLORREF DibPixel(const DibHeader& header, const BYTE* row, int x) {
    switch (header.bits_per_pixel) {
    case 1:
        return header.colours[(row[x >> 3] >> (7 - (x & 7))) & 1];
    case 4:
        return header.colours[(x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4];
    case 8:
        return header.colours[row[x]];
    default: {
        const BYTE* p = row + static_cast<std::size_t>(x) * 3;
        return RGB(p[2], p[1], p[0]);
    }
    }
}

namespace {

// The device colours of a DIB's table on a store, and a one-entry memo for true colour.
class DeviceColours {
public:
    DeviceColours(const DibHeader& header, bool mono) : header_(header), mono_(mono) {
        if (header.bits_per_pixel <= 8)
            for (std::size_t i = 0; i < (std::size_t{1} << header.bits_per_pixel); ++i)
                table_[i] = DeviceColour(header.colours[i], mono);
    }
    Pixel At(const BYTE* row, int x) {
        switch (header_.bits_per_pixel) {
        case 1:
            return table_[(row[x >> 3] >> (7 - (x & 7))) & 1];
        case 4:
            return table_[(x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4];
        case 8:
            return table_[row[x]];
        default: {
            COLORREF c = DibPixel(header_, row, x);
            if (c != last_in_) {
                last_in_ = c;
                last_out_ = DeviceColour(c, mono_);
            }
            return last_out_;
        }
        }
    }

private:
    const DibHeader& header_;
    bool mono_;
    Pixel table_[256] = {};
    COLORREF last_in_ = 0xFFFFFFFF;
    Pixel last_out_ = 0;
};

} // namespace

HBITMAP BitmapFromPackedDib(const void* dib, std::size_t size) {
    DibHeader header;
    if (!ReadDibHeader(dib, size, &header)) return 0;
    std::size_t offset = header.header_size + header.TableBytes();
    if (size < offset || (size - offset) / header.stride < static_cast<std::size_t>(header.height))
        return 0;
    HBITMAP bitmap = NewBitmap(static_cast<SHORT>(header.width), static_cast<SHORT>(header.height),
                               false, kBlack);
    Object* object = Find(bitmap, Kind::Bitmap);
    if (object == nullptr) return 0;
    PixelStore& store = *object->bits;
    DeviceColours colours(header, false);
    const BYTE* bits = static_cast<const BYTE*>(dib) + offset;
    for (int y = 0; y < header.height; ++y) {
        const BYTE* row = bits + static_cast<std::size_t>(header.height - 1 - y) * header.stride;
        Pixel* out = store.Row(y);
        for (int x = 0; x < header.width; ++x)
            out[x] = colours.At(row, x);
    }
    return bitmap;
}

} // namespace win16::gdi

using namespace win16::gdi;

extern "C" {

// SetDIBitsToDevice (GDI.443): `bits` holds `lines` rows of the DIB starting at row
// `startScan` (rows counted from the bottom, as stored). The cx x cy source rectangle has
// its lower left corner at (xSrc, ySrc) of the DIB and lands with its top left at logical
// (x, y), clipped to the context; rows outside the band given are not drawn. Returns the
// rows of the band (`lines`, less any past the DIB's top), 0 on error: a bad context, a
// header that fails the checks, usage other than DIB_RGB_COLORS, a negative size, or a
// band that starts past the top. Only the band's rows are read.
SHORT SetDIBitsToDevice(HDC dc, SHORT x, SHORT y, SHORT cx, SHORT cy, SHORT xSrc, SHORT ySrc,
                        UINT startScan, UINT lines, LPCVOID bits, const BITMAPINFO* info,
                        UINT usage) {
    Target target;
    DibHeader header;
    if (bits == nullptr || usage != DIB_RGB_COLORS || cx < 0 || cy < 0 ||
        !ReadDibHeader(info, static_cast<std::size_t>(-1), &header) || !TargetOf(dc, &target))
        return 0;
    if (startScan >= static_cast<UINT>(header.height) || lines == 0) return 0;
    int band = std::min<int>(lines, header.height - static_cast<int>(startScan));
    PixelStore& store = *target.store;
    Box clip = BoxOf(target.clip);
    DeviceColours colours(header, store.mono);
    const BYTE* rows = static_cast<const BYTE*>(bits);
    for (int j = 0; j < cy; ++j) {
        int dy = target.Y(static_cast<SHORT>(y)) + j;
        if (dy < clip.top || dy >= clip.bottom) continue;
        long scan = static_cast<long>(ySrc) + cy - 1 - j; // from the bottom
        long in_band = scan - static_cast<long>(startScan);
        if (in_band < 0 || in_band >= band) continue;
        const BYTE* row = rows + static_cast<std::size_t>(in_band) * header.stride;
        Pixel* out = store.Row(dy);
        int left = target.X(static_cast<SHORT>(x));
        for (int i = 0; i < cx; ++i) {
            int sx = xSrc + i, dx = left + i;
            if (sx < 0 || sx >= header.width || dx < clip.left || dx >= clip.right) continue;
            out[dx] = colours.At(row, sx);
        }
    }
    Drawn(target);
    return static_cast<SHORT>(band);
}

// LoadBitmap (USER.175): the RT_BITMAP resource `name` of the module as a bitmap in the
// display's format, or 0: no such resource, one that cannot be loaded or locked, or a
// packed DIB whose header fails the checks or whose rows do not fit in the resource. The
// resource is released again either way. Instance 0 (the platform's own bitmaps) gives 0.
HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name) {
    if (instance == 0) return 0;
    HRSRC found = FindResource(instance, name, RT_BITMAP);
    if (found == 0) return 0;
    HGLOBAL loaded = LoadResource(instance, found);
    if (loaded == 0) return 0;
    HBITMAP bitmap = 0;
    if (const void* dib = LockResource(loaded)) {
        bitmap = BitmapFromPackedDib(dib, SizeofResource(instance, found));
        UnlockResource(loaded);
    }
    FreeResource(loaded);
    return bitmap;
}

} // extern "C"
