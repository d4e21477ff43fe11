// gdi_state.h - GDI's state of the machine in one object: the handle table of device
// contexts and objects, with the stock objects, the default bitmap and the stock icons
// first in it, and the screen surface. The machine builds it at Boot and destroys it at
// Shutdown (machine.cpp), once USER's windows (and the contexts they drew through) are
// gone. With no machine booted GDI keeps a state of no machine, made at its first use and
// afresh whenever a machine comes or goes.
#ifndef WIN16_GDI_GDI_STATE_H
#define WIN16_GDI_GDI_STATE_H

#include "gdi/gdi.h"

#include <cstddef>
#include <deque>

namespace win16::gdi {

// objects.cpp: handles are multiples of 4 from 0x0100, 16-bit as on the platform.
constexpr HANDLE kFirstHandle = 0x0100;
constexpr HANDLE kHandleStep = 4;
constexpr std::size_t kTableSize = (0x10000 - kFirstHandle) / kHandleStep;

// icon.cpp: IDI_APPLICATION, IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK.
constexpr std::size_t kStockIconCount = 5;

struct HandleTable {
    std::deque<Object> slots; // a deque: entries never move
    std::size_t next = 0;     // where the search for a free slot starts
    HGDIOBJ stock[17] = {};
    HBITMAP default_bitmap = 0;
    HICON icons[kStockIconCount] = {}; // in icon.cpp's order
};

struct GdiState {
    // Makes the stock objects, then the default bitmap, then the stock icons: the first
    // handles of the table, the same in every machine (objects.cpp, icon.cpp).
    GdiState();
    // What a program left in the table goes to the census as left at Shutdown
    // (objects.cpp); the table and the screen go with the state.
    ~GdiState();
    GdiState(const GdiState&) = delete;
    GdiState& operator=(const GdiState&) = delete;

    HandleTable objects;
    // The screen: made white, at the machine's size, on first use (ScreenStore).
    bool screen_made = false;
    PixelStore screen;
};

// The booted machine's; with none, GDI's state of no machine (made at its first use).
GdiState& TheGdiState();
// machine.cpp: the booted machine's from now on; nullptr with none (from Shutdown on).
// Either way the state of no machine goes (its leftovers to the census), to be made afresh
// at its next use.
void InstallGdiState(GdiState* state);

// objects.cpp: the stock objects and the default bitmap, in a table with nothing in it yet.
void MakeStockObjects(HandleTable& table);
// objects.cpp: a new entry of that kind marked stock (never deleted, not in the census).
HANDLE NewStockObject(HandleTable& table, Kind kind, Object** out);
// objects.cpp: counts the non-stock entries still live in a table about to go.
void NoteLeftAtShutdown(const HandleTable& table);
// icon.cpp: the stock icons, after the stock objects.
void MakeStockIcons(HandleTable& table);

} // namespace win16::gdi

#endif
