// Fuzz target: bitmap resources. Any bytes as a module's RT_BITMAP resource: LoadBitmap
// either refuses them or gives a bitmap of the header's size that draws (copied, inverted,
// and copied into a monochrome bitmap and back); an accepted DIB also goes through
// SetDIBitsToDevice with a band and a source rectangle taken from the input's first bytes.
// Nothing is read past the resource (the sanitizer watches), and no block, context or
// object stays behind.
// Input: two bytes of band and offsets, then the packed DIB.
#include "win16/gdi/screen_dc.h"

#include <win16/testing.h>
#include <win16/win16.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

DWORD Dword(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::uint8_t knobs[2] = {data[0], data[1]};
    std::string dib(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::size_t blocks = win16::testing::LiveBlockCount();
    std::size_t objects = win16::testing::LiveGdiObjectCount();

    HINSTANCE module = win16::testing::CreateStringModule("FUZZDIB", {});
    Check(module >= HINSTANCE_ERROR);
    Check(win16::testing::AddModuleResource(module, RT_BITMAP, MAKEINTRESOURCE(1), dib));
    HBITMAP bitmap = LoadBitmap(module, MAKEINTRESOURCE(1));
    HDC screen = win16::gdi::OpenScreenDc(POINT{0, 0}, RECT{0, 0, 640, 480});
    if (bitmap != 0) {
        BITMAP bm;
        Check(GetObject(bitmap, sizeof bm, &bm) == 14);
        HDC memory = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(memory, bitmap);
        Check(old != 0);
        Check(BitBlt(screen, -3, -3, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY));
        // The blit's general path too: an inverting blit from an offset in the bitmap, and
        // copies into a monochrome bitmap of at most 64 by 64 and back, colours converted.
        constexpr DWORD kSrcInvert = 0x00660046;
        Check(BitBlt(screen, 7, 5, bm.bmWidth, bm.bmHeight, memory, knobs[1] % 4, knobs[0] % 4,
                     kSrcInvert));
        HDC mono = CreateCompatibleDC(memory);
        HBITMAP small = CreateCompatibleBitmap(mono, std::min<SHORT>(bm.bmWidth, 64),
                                               std::min<SHORT>(bm.bmHeight, 64));
        Check(small != 0);
        HGDIOBJ before = SelectObject(mono, small);
        Check(BitBlt(mono, -1, -1, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY));
        Check(BitBlt(screen, 0, 0, 64, 64, mono, 0, 0, SRCCOPY));
        SelectObject(mono, before);
        Check(DeleteObject(small));
        DeleteDC(mono);
        SelectObject(memory, old);
        DeleteDC(memory);
        Check(DeleteObject(bitmap));

        // Accepted: the header and its table and all rows lie inside the bytes.
        const auto* p = reinterpret_cast<const std::uint8_t*>(dib.data());
        DWORD header = Dword(p);
        WORD bpp = header == 12 ? p[10] : p[14];
        DWORD used = header == 12 ? 0 : Dword(p + 32);
        std::size_t entries = used != 0 ? used : bpp <= 8 ? (1u << bpp) : 0;
        std::size_t offset = header + entries * (header == 12 ? 3 : 4);
        Check(offset <= dib.size());
        std::vector<std::uint8_t> info(p, p + offset);
        std::vector<std::uint8_t> rows(p + offset, p + dib.size());
        UINT start = knobs[0] % (bm.bmHeight + 1);
        UINT lines = static_cast<UINT>(bm.bmHeight) - start;
        SHORT set =
            SetDIBitsToDevice(screen, knobs[1] % 16 - 8, 0, bm.bmWidth, bm.bmHeight, knobs[1] / 16,
                              0, start, lines, rows.empty() ? nullptr : rows.data(),
                              reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
        Check(set == static_cast<SHORT>(lines) || (lines == 0 && set == 0) || rows.empty());
    }
    win16::gdi::CloseScreenDc(screen);
    win16::testing::DestroyModule(module);
    Check(win16::testing::LiveBlockCount() == blocks);
    Check(win16::testing::LiveGdiObjectCount() == objects);
    return 0;
}
