// screen_dc.h - what USER asks of GDI, internal to the platform: device contexts onto the
// screen surface for windows, and the surface operations that window management needs.
// All coordinates here are screen pixels.
#ifndef WIN16_GDI_SCREEN_DC_H
#define WIN16_GDI_SCREEN_DC_H

#include <win16/win16.h>

namespace win16::gdi {

// A device context onto the screen whose device origin (0, 0) lies at `origin` and whose
// drawing is clipped to `clip` (and to the screen), with the default state: the system
// font, black text on a white background, opaque, TA_LEFT | TA_TOP, viewport origin 0, 0.
// 0 when none is free.
HDC OpenScreenDc(POINT origin, RECT clip);
// Frees a context from OpenScreenDc (whatever is selected into it goes back to its owner);
// false for any other handle.
bool CloseScreenDc(HDC dc);

// Moves the pixels of `area` by (dx, dy); only pixels inside `clip` are written.
void ScrollScreen(const RECT& area, SHORT dx, SHORT dy, const RECT& clip);
// Fills `area` (clipped to the screen) with one colour.
void FillScreen(const RECT& area, COLORREF colour);

} // namespace win16::gdi

#endif
