// ctl3d.cpp - the binding of the 3-D controls library, ctl3dv2.dll, and the seven
// forwarders through which the suite's programs call it.
//
// Unlike the per-operation tables of the network client and the sockets library, this
// table is one shareable block for all callers: the first LOADCTL3DV2DLL of any program
// loads it, each further one takes a reference (a count in the block and one more lock of
// it), and the UNLOADCTL3DV2DLL that drops the last reference releases the block and the
// library, whichever program made them.
#include "ui/ctl3d.h"

#include "platform/late_bound.h"
#include "platform/shared_data.h"

#include <qzwutil.h>

#include <cstddef>

namespace {

// Fetched in slot order.
const LateBoundEntry kCtl3dEntries[] = {
    {21, 1}, {6, 2}, {3, 3}, {16, 4}, {12, 5}, {13, 6}, {20, 7},
};
const WORD kCtl3dSlots = sizeof kCtl3dEntries / sizeof kCtl3dEntries[0];
const DWORD kCtl3dHeaderSize = 2 * sizeof(WORD); // the reserved word and the count

const LateBoundLibrary kCtl3dLibrary = {
    "ctl3dv2.dll",    GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, kCtl3dSlots, kCtl3dEntries,
    kCtl3dHeaderSize,
};

static_assert(sizeof(Ctl3dTableLayout) == LateBoundTableSize(kCtl3dSlots, kCtl3dHeaderSize),
              "the table struct is the loader's block: two words and seven slots");
static_assert(offsetof(Ctl3dTableLayout, referenceCount) == kLateBoundReservedSize);
static_assert(offsetof(Ctl3dTableLayout, SubclassDlgEx) == kCtl3dHeaderSize);
static_assert(offsetof(Ctl3dTableLayout, DlgFramePaint) == kCtl3dHeaderSize + 6 * sizeof(FARPROC));

const LateBoundBinding kCtl3dBinding = {
    &g_Shared.Ctl3dTableHandle,
    &g_Shared.Ctl3dTable,
    &g_Shared.Ctl3dLibrary,
};

Ctl3dTableLayout* Table() {
    return (Ctl3dTableLayout*)g_Shared.Ctl3dTable;
}

} // namespace

// LOADCTL3DV2DLL (QZWUTIL.89): 1 = loaded, the caller holds one more reference; 0 = the 3-D
// controls are not available and nothing more is held.
SHORT WINAPI LOADCTL3DV2DLL(void) {
    // Looked for at every call: a program that cannot find the file from its own context
    // gets 0 even while another holds the table.
    if (!LateBoundFileExists(kCtl3dLibrary.fileName)) return 0;
    if (g_Shared.Ctl3dTableHandle != 0) {
        // One lock per reference; every caller keeps using the address of the first lock.
        // A lock that fails takes no reference, so the locks and the count stay in step.
        if (GlobalLock(g_Shared.Ctl3dTableHandle) == nullptr) return 0;
        ++Table()->referenceCount;
        return 1;
    }
    if (BindLateBoundTable(kCtl3dLibrary, kCtl3dBinding) == 0) return 0;
    Table()->referenceCount = 1;
    return 1;
}

// UNLOADCTL3DV2DLL (QZWUTIL.88): releases one reference; nothing when nothing is loaded.
void WINAPI UNLOADCTL3DV2DLL(void) {
    if (g_Shared.Ctl3dTableHandle == 0) return;
    if (--Table()->referenceCount != 0) {
        GlobalUnlock(g_Shared.Ctl3dTableHandle);
        return;
    }
    ReleaseLateBoundTable(kCtl3dBinding);
}

// The forwarders pass their arguments on unchanged and return the entry's result; with
// nothing loaded they call nothing and return 0.

// CTL3D_SUBCLASSDLGEX (QZWUTIL.90).
BOOL WINAPI CTL3D_SUBCLASSDLGEX(HWND dialog, DWORD flags) {
    return Table() ? Table()->SubclassDlgEx(dialog, flags) : 0;
}

// CTL3D_COLORCHANGE (QZWUTIL.91).
BOOL WINAPI CTL3D_COLORCHANGE(void) {
    return Table() ? Table()->ColorChange() : 0;
}

// CTL3D_SUBCLASSCTL (QZWUTIL.92).
BOOL WINAPI CTL3D_SUBCLASSCTL(HWND control) {
    return Table() ? Table()->SubclassCtl(control) : 0;
}

// CTL3D_AUTOSUBCLASS (QZWUTIL.93).
BOOL WINAPI CTL3D_AUTOSUBCLASS(HINSTANCE instance) {
    return Table() ? Table()->AutoSubclass(instance) : 0;
}

// CTL3D_REGISTER (QZWUTIL.94).
BOOL WINAPI CTL3D_REGISTER(HINSTANCE instance) {
    return Table() ? Table()->Register(instance) : 0;
}

// CTL3D_UNREGISTER (QZWUTIL.95).
BOOL WINAPI CTL3D_UNREGISTER(HINSTANCE instance) {
    return Table() ? Table()->Unregister(instance) : 0;
}

// CTL3D_DLGFRAMEPAINT (QZWUTIL.96): the whole 32-bit result.
LONG WINAPI CTL3D_DLGFRAMEPAINT(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Table() ? Table()->DlgFramePaint(window, message, wParam, lParam) : 0;
}
