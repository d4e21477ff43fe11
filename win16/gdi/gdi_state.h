// gdi_state.h - GDI's state of the machine in one object: the screen surface. The machine
// builds it at Boot and destroys it at Shutdown (machine.cpp). The handle table of device
// contexts and objects, with the stock objects and icons in it, is the process's
// (objects.cpp, icon.cpp): the census counts the objects a program leaks across Shutdown.
#ifndef WIN16_GDI_GDI_STATE_H
#define WIN16_GDI_GDI_STATE_H

#include "gdi/gdi.h"

namespace win16::gdi {

struct GdiState {
    // The screen: made white, at the machine's size, on first use (ScreenStore).
    bool screen_made = false;
    PixelStore screen;
};

// machine.cpp: the booted machine's from now on; nullptr with none (from Shutdown on). Either
// way the screen of no machine is made afresh at its next use.
void InstallGdiState(GdiState* state);

} // namespace win16::gdi

#endif
