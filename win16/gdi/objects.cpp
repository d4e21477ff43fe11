// objects.cpp - GDI's handle table and its objects: GetStockObject (GDI.87), SelectObject
// (GDI.45), DeleteObject (GDI.69), GetObject (GDI.82), CreateSolidBrush (GDI.66), and the
// census of win16/testing.h.
//
// Device contexts and objects share one table of 16-bit handles, as they share GDI's heap
// on the platform. A freed handle is reused only after the rest of the table has been
// tried, so a stale handle rarely names a new object.
#include "gdi/gdi.h"

#include <win16/testing.h>

#include <cstring>
#include <deque>

namespace win16::gdi {
namespace {

constexpr HANDLE kFirstHandle = 0x0100;
constexpr HANDLE kHandleStep = 4;
constexpr std::size_t kTableSize = (0x10000 - kFirstHandle) / kHandleStep;

struct Table {
    std::deque<Object> slots; // a deque: entries never move
    std::size_t next = 0;     // where the search for a free slot starts
    bool stock_made = false;
    HGDIOBJ stock[17] = {};
    HBITMAP default_bitmap = 0;
};

// The process's, not a machine's: the census counts the objects a program leaks across
// Shutdown, and the stock objects keep the first handles in every machine.
Table& TheTable() {
    static auto* table = new Table;
    return *table;
}

Object* Slot(HANDLE handle) {
    if (handle < kFirstHandle || (handle - kFirstHandle) % kHandleStep != 0) return nullptr;
    std::size_t index = (handle - kFirstHandle) / kHandleStep;
    Table& table = TheTable();
    if (index >= table.slots.size()) return nullptr;
    Object* object = &table.slots[index];
    return object->kind == Kind::Free ? nullptr : object;
}

HANDLE Allocate(Kind kind, Object** out) {
    Table& table = TheTable();
    std::size_t size = table.slots.size();
    for (std::size_t tried = 0; tried < size; ++tried) {
        std::size_t index = (table.next + tried) % size;
        if (table.slots[index].kind == Kind::Free) {
            table.next = index + 1;
            table.slots[index] = Object();
            table.slots[index].kind = kind;
            *out = &table.slots[index];
            return static_cast<HANDLE>(kFirstHandle + index * kHandleStep);
        }
    }
    if (size >= kTableSize) return 0;
    table.slots.emplace_back();
    table.slots.back().kind = kind;
    table.next = size + 1;
    *out = &table.slots.back();
    return static_cast<HANDLE>(kFirstHandle + size * kHandleStep);
}

HANDLE MakeStock(Kind kind, COLORREF colour, bool hollow, const FontData* font) {
    Object* object = nullptr;
    HANDLE handle = Allocate(kind, &object);
    object->stock = true;
    object->colour = colour;
    object->hollow = hollow;
    object->font = font;
    return handle;
}

// The stock objects come first in the table, so their handles are the same in every run.
void EnsureStock() {
    Table& table = TheTable();
    if (table.stock_made) return;
    table.stock_made = true;
    table.stock[WHITE_BRUSH] = MakeStock(Kind::Brush, RGB(255, 255, 255), false, nullptr);
    table.stock[LTGRAY_BRUSH] = MakeStock(Kind::Brush, RGB(192, 192, 192), false, nullptr);
    table.stock[GRAY_BRUSH] = MakeStock(Kind::Brush, RGB(128, 128, 128), false, nullptr);
    table.stock[DKGRAY_BRUSH] = MakeStock(Kind::Brush, RGB(64, 64, 64), false, nullptr);
    table.stock[BLACK_BRUSH] = MakeStock(Kind::Brush, RGB(0, 0, 0), false, nullptr);
    table.stock[NULL_BRUSH] = MakeStock(Kind::Brush, 0, true, nullptr);
    table.stock[WHITE_PEN] = MakeStock(Kind::Pen, RGB(255, 255, 255), false, nullptr);
    table.stock[BLACK_PEN] = MakeStock(Kind::Pen, RGB(0, 0, 0), false, nullptr);
    table.stock[NULL_PEN] = MakeStock(Kind::Pen, 0, true, nullptr);
    table.stock[OEM_FIXED_FONT] = MakeStock(Kind::Font, 0, false, &kSystemFixedFontData);
    table.stock[ANSI_FIXED_FONT] = MakeStock(Kind::Font, 0, false, &kFixedFontData);
    table.stock[ANSI_VAR_FONT] = MakeStock(Kind::Font, 0, false, &kVariableFontData);
    table.stock[SYSTEM_FONT] = MakeStock(Kind::Font, 0, false, &kSystemFontData);
    table.stock[DEVICE_DEFAULT_FONT] = MakeStock(Kind::Font, 0, false, &kSystemFontData);
    table.stock[SYSTEM_FIXED_FONT] = MakeStock(Kind::Font, 0, false, &kSystemFixedFontData);
    Object* bitmap = nullptr;
    table.default_bitmap = Allocate(Kind::Bitmap, &bitmap);
    bitmap->stock = true;
    bitmap->bits = std::make_unique<PixelStore>();
    bitmap->bits->width = 1;
    bitmap->bits->height = 1;
    bitmap->bits->mono = true;
    bitmap->bits->pixels.assign(1, kBlack);
}

const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::Dc:
        return "dc";
    case Kind::Bitmap:
        return "bitmap";
    case Kind::Brush:
        return "brush";
    case Kind::Pen:
        return "pen";
    case Kind::Font:
        return "font";
    case Kind::Icon:
        return "icon";
    default:
        return "free";
    }
}

// Little-endian writers for the platform's structures, byte-packed as on the 16-bit
// machine.
void PutWord(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
void PutDword(BYTE* p, DWORD v) {
    PutWord(p, static_cast<WORD>(v));
    PutWord(p + 2, static_cast<WORD>(v >> 16));
}

} // namespace

HANDLE NewObject(Kind kind, Object** out) {
    EnsureStock();
    return Allocate(kind, out);
}

Object* Find(HANDLE handle, Kind kind) {
    Object* object = Slot(handle);
    return object != nullptr && object->kind == kind ? object : nullptr;
}

Object* FindAny(HANDLE handle) {
    return Slot(handle);
}

void FreeObject(HANDLE handle) {
    Object* object = Slot(handle);
    if (object != nullptr && !object->stock) *object = Object();
}

Dc* FindDc(HDC dc) {
    Object* object = Find(dc, Kind::Dc);
    return object != nullptr ? object->dc.get() : nullptr;
}

HGDIOBJ Stock(SHORT index) {
    EnsureStock();
    if (index < 0 || index >= 17) return 0;
    return TheTable().stock[index];
}

HBITMAP DefaultBitmap() {
    EnsureStock();
    return TheTable().default_bitmap;
}

HFONT SystemFont() {
    return Stock(SYSTEM_FONT);
}

void Hold(HGDIOBJ handle, HDC dc) {
    Object* object = Slot(handle);
    if (object == nullptr) return;
    ++object->holds;
    if (object->kind == Kind::Bitmap && !object->stock) object->holder = dc;
}

void Release(HGDIOBJ handle) {
    Object* object = Slot(handle);
    if (object == nullptr || object->holds == 0) return;
    if (--object->holds == 0) object->holder = 0;
}

void HoldState(const DcState& state, HDC dc) {
    Hold(state.font, dc);
    Hold(state.brush, dc);
    Hold(state.pen, dc);
    Hold(state.bitmap, dc);
}

void ReleaseState(const DcState& state) {
    Release(state.font);
    Release(state.brush);
    Release(state.pen);
    Release(state.bitmap);
}

} // namespace win16::gdi

using namespace win16::gdi;

extern "C" {

// GetStockObject (GDI.87): 0 for an index that names no stock object.
HGDIOBJ GetStockObject(SHORT index) {
    return Stock(index);
}

// SelectObject (GDI.45): the object that was selected before, 0 on failure. A bitmap goes
// only into a memory context, and into one context at a time (the platform's rule); a
// device context is no object to select.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    Dc* context = FindDc(dc);
    Object* selected = FindAny(object);
    if (context == nullptr || selected == nullptr) return 0;
    HANDLE* slot = nullptr;
    switch (selected->kind) {
    case Kind::Font:
        slot = &context->state.font;
        break;
    case Kind::Brush:
        slot = &context->state.brush;
        break;
    case Kind::Pen:
        slot = &context->state.pen;
        break;
    case Kind::Bitmap:
        if (!context->memory) return 0;
        if (!selected->stock && selected->holds > 0 && selected->holder != dc) return 0;
        slot = &context->state.bitmap;
        break;
    default:
        return 0;
    }
    HGDIOBJ previous = *slot;
    if (previous == object) return previous;
    Hold(object, dc);
    *slot = object;
    Release(previous);
    return previous;
}

// DeleteObject (GDI.69): FALSE for a stock object, for an object that a device context
// holds (selected now or in a saved state), and for anything that is not a GDI object (a
// device context goes with DeleteDC).
BOOL DeleteObject(HGDIOBJ object) {
    Object* found = FindAny(object);
    if (found == nullptr || found->stock || found->holds > 0 || found->kind == Kind::Dc ||
        found->kind == Kind::Icon)
        return FALSE;
    FreeObject(object);
    return TRUE;
}

// GetObject (GDI.82): a bitmap gives the 14-byte BITMAP, a brush the 8-byte LOGBRUSH, a pen
// the 10-byte LOGPEN, a font the 50-byte LOGFONT, all as the 16-bit platform lays them
// out. At most `size` bytes are copied; the result is the count, 0 for a bad handle or a
// device context. A null `out` gives the full size.
SHORT GetObject(HGDIOBJ object, SHORT size, LPVOID out) {
    Object* found = FindAny(object);
    if (found == nullptr || size < 0) return 0;
    BYTE bytes[50] = {};
    SHORT length = 0;
    switch (found->kind) {
    case Kind::Bitmap: {
        const PixelStore& bits = *found->bits;
        SHORT bpp = bits.mono ? 1 : ScreenBitsPerPixel();
        long row_bits = static_cast<long>(bits.width) * bpp;
        PutWord(bytes + 0, 0);
        PutWord(bytes + 2, static_cast<WORD>(bits.width));
        PutWord(bytes + 4, static_cast<WORD>(bits.height));
        PutWord(bytes + 6, static_cast<WORD>((row_bits + 15) / 16 * 2));
        bytes[8] = 1;
        bytes[9] = static_cast<BYTE>(bpp);
        PutDword(bytes + 10, 0);
        length = 14;
        break;
    }
    case Kind::Brush:
        PutWord(bytes + 0, found->hollow ? 1 : 0); // BS_HOLLOW or BS_SOLID
        PutDword(bytes + 2, found->colour);
        PutWord(bytes + 6, 0);
        length = 8;
        break;
    case Kind::Pen:
        PutWord(bytes + 0, found->hollow ? 5 : 0); // PS_NULL or PS_SOLID
        PutWord(bytes + 2, 1);
        PutWord(bytes + 4, 0);
        PutDword(bytes + 6, found->colour);
        length = 10;
        break;
    case Kind::Font: {
        const FontData& font = *found->font;
        PutWord(bytes + 0, static_cast<WORD>(font.height));
        PutWord(bytes + 2, static_cast<WORD>(font.average_width));
        PutWord(bytes + 8, 400);                    // FW_NORMAL
        bytes[17] = font.fixed_pitch ? 0x31 : 0x22; // FIXED_PITCH|FF_MODERN, VARIABLE|FF_SWISS
        std::strncpy(reinterpret_cast<char*>(bytes + 18), font.face, 31);
        length = 50;
        break;
    }
    default:
        return 0;
    }
    if (out == nullptr) return length;
    SHORT copied = size < length ? size : length;
    std::memcpy(out, bytes, static_cast<std::size_t>(copied));
    return copied;
}

// CreateSolidBrush (GDI.66): 0 when GDI's table is full.
HBRUSH CreateSolidBrush(COLORREF colour) {
    Object* object = nullptr;
    HBRUSH brush = NewObject(Kind::Brush, &object);
    if (brush != 0) object->colour = colour & 0xFFFFFF;
    return brush;
}

} // extern "C"

namespace win16::testing {

std::size_t LiveGdiObjectCount() {
    std::size_t count = 0;
    for (const Object& object : TheTable().slots)
        if (object.kind != Kind::Free && !object.stock) ++count;
    return count;
}

std::vector<GdiObjectInfo> LiveGdiObjects() {
    std::vector<GdiObjectInfo> live;
    const std::deque<Object>& slots = TheTable().slots;
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].kind != Kind::Free && !slots[i].stock)
            live.push_back(
                {static_cast<HANDLE>(kFirstHandle + i * kHandleStep), KindName(slots[i].kind)});
    return live;
}

} // namespace win16::testing
