// dc.cpp - device contexts: the screen contexts of screen_dc.h, memory contexts
// (CreateCompatibleDC GDI.52, DeleteDC GDI.68), their state (viewport origin, alignment,
// colours, background mode, clip rectangle), SaveDC (GDI.30) and RestoreDC (GDI.39),
// IntersectClipRect (GDI.22), and the coordinate mapping (MM_TEXT only) of LPtoDP (GDI.99)
// and DPtoLP (GDI.67).
#include "gdi/gdi.h"
#include "gdi/screen_dc.h"

#include <algorithm>

namespace win16::gdi {
namespace {

// Deep enough for any sane nesting; a runaway SaveDC loop gets 0 instead of memory.
constexpr std::size_t kMaxSavedStates = 1024;

HDC NewDc(bool memory, POINT origin, RECT clip) {
    Object* object = nullptr;
    HDC handle = NewObject(Kind::Dc, &object);
    if (handle == 0) return 0;
    object->dc = std::make_unique<Dc>();
    Dc& dc = *object->dc;
    dc.memory = memory;
    dc.origin = origin;
    dc.clip = clip;
    dc.state.font = SystemFont();
    dc.state.brush = Stock(WHITE_BRUSH);
    dc.state.pen = Stock(BLACK_PEN);
    if (memory) dc.state.bitmap = DefaultBitmap();
    HoldState(dc.state, handle);
    return handle;
}

// Gives back everything the context holds and frees it.
void FreeDc(HDC handle, Dc& dc) {
    ReleaseState(dc.state);
    for (const DcState& saved : dc.saved)
        ReleaseState(saved);
    FreeObject(handle);
}

WORD Word(SHORT v) {
    return static_cast<WORD>(v);
}

} // namespace

Box Intersect(const Box& a, const Box& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

void FillBox(PixelStore& store, const Box& box, Pixel pixel) {
    if (box.Empty()) return;
    for (int y = box.top; y < box.bottom; ++y)
        std::fill(store.Row(y) + box.left, store.Row(y) + box.right, pixel);
}

bool TargetOf(HDC handle, Target* out) {
    Dc* dc = FindDc(handle);
    if (dc == nullptr) return false;
    *out = Target();
    out->viewport = dc->state.viewport;
    Box clip;
    if (dc->memory) {
        Object* bitmap = Find(dc->state.bitmap, Kind::Bitmap);
        if (bitmap == nullptr) return false;
        out->store = bitmap->bits.get();
        clip = {0, 0, out->store->width, out->store->height};
    } else {
        out->store = &ScreenStore();
        out->screen = true;
        out->origin = dc->origin;
        clip = Intersect(BoxOf(dc->clip), {0, 0, out->store->width, out->store->height});
    }
    if (dc->state.clipped) {
        const RECT& r = dc->state.clip_rect;
        clip = Intersect(clip, {r.left + out->origin.x, r.top + out->origin.y,
                                r.right + out->origin.x, r.bottom + out->origin.y});
    }
    if (clip.Empty()) clip = {0, 0, 0, 0};
    out->clip = RECT{static_cast<SHORT>(clip.left), static_cast<SHORT>(clip.top),
                     static_cast<SHORT>(clip.right), static_cast<SHORT>(clip.bottom)};
    return true;
}

void Drawn(const Target& target) {
    if (target.screen) NoteScreenChanged();
}

HDC OpenScreenDc(POINT origin, RECT clip) {
    return NewDc(false, origin, clip);
}

bool CloseScreenDc(HDC handle) {
    Dc* dc = FindDc(handle);
    if (dc == nullptr || dc->memory) return false;
    FreeDc(handle, *dc);
    return true;
}

} // namespace win16::gdi

using namespace win16::gdi;

extern "C" {

// CreateCompatibleDC (GDI.52): a memory context compatible with the display (every context
// here is), holding the 1 x 1 monochrome bitmap until another is selected. `dc` is 0 or a
// live context; 0 on failure.
HDC CreateCompatibleDC(HDC dc) {
    if (dc != 0 && FindDc(dc) == nullptr) return 0;
    return NewDc(true, POINT{0, 0}, RECT{0, 0, 0, 0});
}

// DeleteDC (GDI.68): a memory context only (screen contexts go back with ReleaseDC); what
// was selected into it is free to be deleted afterwards.
BOOL DeleteDC(HDC dc) {
    Dc* context = FindDc(dc);
    if (context == nullptr || !context->memory) return FALSE;
    FreeDc(dc, *context);
    return TRUE;
}

// SaveDC (GDI.30): the new state's id (1 for the first), 0 for a bad context.
SHORT SaveDC(HDC dc) {
    Dc* context = FindDc(dc);
    if (context == nullptr || context->saved.size() >= kMaxSavedStates) return 0;
    context->saved.push_back(context->state);
    HoldState(context->state, dc);
    return static_cast<SHORT>(context->saved.size());
}

// RestoreDC (GDI.39): id n restores the state that SaveDC gave n and drops every newer
// one; -n counts back from the newest (-1 = the newest). FALSE for an id not on the stack.
BOOL RestoreDC(HDC dc, SHORT saved) {
    Dc* context = FindDc(dc);
    if (context == nullptr) return FALSE;
    long depth = static_cast<long>(context->saved.size());
    long id = saved < 0 ? depth + 1 + saved : saved;
    if (id < 1 || id > depth) return FALSE;
    ReleaseState(context->state);
    for (long i = id; i < depth; ++i)
        ReleaseState(context->saved[static_cast<std::size_t>(i)]);
    context->state = context->saved[static_cast<std::size_t>(id - 1)];
    context->saved.resize(static_cast<std::size_t>(id - 1));
    return TRUE;
}

// IntersectClipRect (GDI.22): the rectangle is in logical coordinates, right and bottom
// excluded, and stays where it is on the device when the viewport origin changes later; a
// rectangle with left >= right or top >= bottom clips everything away. SaveDC and
// RestoreDC keep it with the rest of the state; a context from GetDC or BeginPaint starts
// without one.
SHORT IntersectClipRect(HDC dc, SHORT left, SHORT top, SHORT right, SHORT bottom) {
    Dc* context = FindDc(dc);
    if (context == nullptr) return 0;
    DcState& state = context->state;
    const auto device = [](SHORT logical, SHORT viewport) {
        return static_cast<SHORT>(logical + viewport);
    };
    Box box = {device(left, state.viewport.x), device(top, state.viewport.y),
               device(right, state.viewport.x), device(bottom, state.viewport.y)};
    if (state.clipped) box = Intersect(box, BoxOf(state.clip_rect));
    if (box.Empty()) box = {0, 0, 0, 0};
    state.clipped = true;
    state.clip_rect = RECT{static_cast<SHORT>(box.left), static_cast<SHORT>(box.top),
                           static_cast<SHORT>(box.right), static_cast<SHORT>(box.bottom)};
    Target target;
    if (!TargetOf(dc, &target)) return 0;
    return BoxOf(target.clip).Empty() ? NULLREGION : SIMPLEREGION;
}

// SetViewportOrg (GDI.13): the old origin, x low, y high; 0 for a bad context.
DWORD SetViewportOrg(HDC dc, SHORT x, SHORT y) {
    Dc* context = FindDc(dc);
    if (context == nullptr) return 0;
    POINT old = context->state.viewport;
    context->state.viewport = POINT{x, y};
    return MAKELONG(Word(old.x), Word(old.y));
}

// GetViewportOrg (GDI.95).
DWORD GetViewportOrg(HDC dc) {
    Dc* context = FindDc(dc);
    if (context == nullptr) return 0;
    return MAKELONG(Word(context->state.viewport.x), Word(context->state.viewport.y));
}

// LPtoDP (GDI.99) and DPtoLP (GDI.67): FALSE for a bad context or a negative count.
BOOL LPtoDP(HDC dc, LPPOINT points, SHORT count) {
    Dc* context = FindDc(dc);
    if (context == nullptr || count < 0 || (points == nullptr && count > 0)) return FALSE;
    for (SHORT i = 0; i < count; ++i) {
        points[i].x = static_cast<SHORT>(points[i].x + context->state.viewport.x);
        points[i].y = static_cast<SHORT>(points[i].y + context->state.viewport.y);
    }
    return TRUE;
}

BOOL DPtoLP(HDC dc, LPPOINT points, SHORT count) {
    Dc* context = FindDc(dc);
    if (context == nullptr || count < 0 || (points == nullptr && count > 0)) return FALSE;
    for (SHORT i = 0; i < count; ++i) {
        points[i].x = static_cast<SHORT>(points[i].x - context->state.viewport.x);
        points[i].y = static_cast<SHORT>(points[i].y - context->state.viewport.y);
    }
    return TRUE;
}

// SetTextAlign (GDI.346): the old alignment, 0 for a bad context.
UINT SetTextAlign(HDC dc, UINT align) {
    Dc* context = FindDc(dc);
    if (context == nullptr) return 0;
    UINT old = context->state.align;
    context->state.align = align;
    return old;
}

UINT GetTextAlign(HDC dc) {
    Dc* context = FindDc(dc);
    return context != nullptr ? context->state.align : 0;
}

// SetTextColor (GDI.9) and SetBkColor (GDI.1): the old colour, CLR_INVALID for a bad
// context. The colour is kept as given; drawing shows the nearest the display has.
COLORREF SetTextColor(HDC dc, COLORREF colour) {
    Dc* context = FindDc(dc);
    if (context == nullptr) return CLR_INVALID;
    COLORREF old = context->state.text;
    context->state.text = colour & 0xFFFFFF;
    return old;
}

COLORREF GetTextColor(HDC dc) {
    Dc* context = FindDc(dc);
    return context != nullptr ? context->state.text : CLR_INVALID;
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
    Dc* context = FindDc(dc);
    if (context == nullptr) return CLR_INVALID;
    COLORREF old = context->state.background;
    context->state.background = colour & 0xFFFFFF;
    return old;
}

COLORREF GetBkColor(HDC dc) {
    Dc* context = FindDc(dc);
    return context != nullptr ? context->state.background : CLR_INVALID;
}

// SetBkMode (GDI.2): the old mode; 0 for a bad context or a mode other than TRANSPARENT
// and OPAQUE, which changes nothing.
SHORT SetBkMode(HDC dc, SHORT mode) {
    Dc* context = FindDc(dc);
    if (context == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    SHORT old = context->state.background_mode;
    context->state.background_mode = mode;
    return old;
}

SHORT GetBkMode(HDC dc) {
    Dc* context = FindDc(dc);
    return context != nullptr ? context->state.background_mode : 0;
}

} // extern "C"
