// objects.cpp - GDI's handle table and its objects: GetStockObject (GDI.87), SelectObject
// (GDI.45), DeleteObject (GDI.69), GetObject (GDI.82), CreateSolidBrush (GDI.66), and the
// census of win16/testing.h.
//
// Device contexts and objects share one table of 16-bit handles, as they share GDI's heap
// on the platform; the table is the machine's (gdi_state.h). A freed handle is reused only
// after the rest of the table has been tried, so a stale handle rarely names a new object.
//
// Each machine starts a table of its own, as a rebooted platform does: the stock objects
// first, at the same handles, then the rest handed out from the start again, so the last
// machine's numbers come round once more. A handle kept from the last machine is only a
// number here: it names nothing (the calls fail as for any bad handle), or whatever this
// machine gave that number, checked as any handle is: of the kind the call takes, never a
// stock object deleted, never an object a context holds deleted, never a bitmap taken from
// the context it is selected into, never a screen context deleted by DeleteDC. Nothing of
// the last machine's objects is reached: they went with its table. What a program left in
// that table stays in the census, as left at Shutdown.
#include "gdi/gdi_state.h"

#include <win16/testing.h>

#include <cstring>
#include <vector>

namespace win16::gdi {
namespace {

HandleTable& Table() {
    return TheGdiState().objects;
}

Object* Slot(HANDLE handle) {
    if (handle < kFirstHandle || (handle - kFirstHandle) % kHandleStep != 0) return nullptr;
    std::size_t index = (handle - kFirstHandle) / kHandleStep;
    HandleTable& table = Table();
    if (index >= table.slots.size()) return nullptr;
    Object* object = &table.slots[index];
    return object->kind == Kind::Free ? nullptr : object;
}

HANDLE Allocate(HandleTable& table, Kind kind, Object** out) {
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

HANDLE MakeStock(HandleTable& table, Kind kind, COLORREF colour, bool hollow,
                 const FontData* font) {
    Object* object = nullptr;
    HANDLE handle = NewStockObject(table, kind, &object);
    object->colour = colour;
    object->hollow = hollow;
    object->font = font;
    return handle;
}

// What the tables of machines gone (and of no machine) still held that was not stock: the
// process's, so that the census still counts what a program leaked across Shutdown.
std::vector<testing::GdiObjectInfo>& LeftAtShutdown() {
    static auto* left = new std::vector<testing::GdiObjectInfo>;
    return *left;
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

// The stock objects come first in the table, so their handles are the same in every machine.
void MakeStockObjects(HandleTable& table) {
    table.stock[WHITE_BRUSH] = MakeStock(table, Kind::Brush, RGB(255, 255, 255), false, nullptr);
    table.stock[LTGRAY_BRUSH] = MakeStock(table, Kind::Brush, RGB(192, 192, 192), false, nullptr);
    table.stock[GRAY_BRUSH] = MakeStock(table, Kind::Brush, RGB(128, 128, 128), false, nullptr);
    table.stock[DKGRAY_BRUSH] = MakeStock(table, Kind::Brush, RGB(64, 64, 64), false, nullptr);
    table.stock[BLACK_BRUSH] = MakeStock(table, Kind::Brush, RGB(0, 0, 0), false, nullptr);
    table.stock[NULL_BRUSH] = MakeStock(table, Kind::Brush, 0, true, nullptr);
    table.stock[WHITE_PEN] = MakeStock(table, Kind::Pen, RGB(255, 255, 255), false, nullptr);
    table.stock[BLACK_PEN] = MakeStock(table, Kind::Pen, RGB(0, 0, 0), false, nullptr);
    table.stock[NULL_PEN] = MakeStock(table, Kind::Pen, 0, true, nullptr);
    table.stock[OEM_FIXED_FONT] = MakeStock(table, Kind::Font, 0, false, &kSystemFixedFontData);
    table.stock[ANSI_FIXED_FONT] = MakeStock(table, Kind::Font, 0, false, &kFixedFontData);
    table.stock[ANSI_VAR_FONT] = MakeStock(table, Kind::Font, 0, false, &kVariableFontData);
    table.stock[SYSTEM_FONT] = MakeStock(table, Kind::Font, 0, false, &kSystemFontData);
    table.stock[DEVICE_DEFAULT_FONT] = MakeStock(table, Kind::Font, 0, false, &kSystemFontData);
    table.stock[SYSTEM_FIXED_FONT] = MakeStock(table, Kind::Font, 0, false, &kSystemFixedFontData);
    Object* bitmap = nullptr;
    table.default_bitmap = NewStockObject(table, Kind::Bitmap, &bitmap);
    bitmap->bits = std::make_unique<PixelStore>();
    bitmap->bits->width = 1;
    bitmap->bits->height = 1;
    bitmap->bits->mono = true;
    bitmap->bits->pixels.assign(1, kBlack);
}

HANDLE NewStockObject(HandleTable& table, Kind kind, Object** out) {
    HANDLE handle = Allocate(table, kind, out);
    (*out)->stock = true;
    return handle;
}

void NoteLeftAtShutdown(const HandleTable& table) {
    for (std::size_t i = 0; i < table.slots.size(); ++i)
        if (table.slots[i].kind != Kind::Free && !table.slots[i].stock)
            LeftAtShutdown().push_back({static_cast<HANDLE>(kFirstHandle + i * kHandleStep),
                                        KindName(table.slots[i].kind), true});
}

HANDLE NewObject(Kind kind, Object** out) {
    return Allocate(Table(), kind, out);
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
    if (index < 0 || index >= 17) return 0;
    return Table().stock[index];
}

HBITMAP DefaultBitmap() {
    return Table().default_bitmap;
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
    std::size_t count = LeftAtShutdown().size();
    for (const Object& object : Table().slots)
        if (object.kind != Kind::Free && !object.stock) ++count;
    return count;
}

std::vector<GdiObjectInfo> LiveGdiObjects() {
    std::vector<GdiObjectInfo> live = LeftAtShutdown();
    const std::deque<Object>& slots = Table().slots;
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].kind != Kind::Free && !slots[i].stock)
            live.push_back({static_cast<HANDLE>(kFirstHandle + i * kHandleStep),
                            KindName(slots[i].kind), false});
    return live;
}

} // namespace win16::testing
