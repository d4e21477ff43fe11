// ctl3d.h - the table of the 3-D controls library, ctl3dv2.dll, internal to ui/.
#ifndef QZW_UI_CTL3D_H
#define QZW_UI_CTL3D_H

#include <win16/win16.h>

typedef BOOL (*CTL3DSUBCLASSDLGEXPROC)(HWND dialog, DWORD flags);
typedef BOOL (*CTL3DCOLORCHANGEPROC)(void);
typedef BOOL (*CTL3DSUBCLASSCTLPROC)(HWND control);
typedef BOOL (*CTL3DINSTANCEPROC)(HINSTANCE instance);
typedef LONG (*CTL3DDLGFRAMEPAINTPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The table block: the reserved word, the reference count, then the seven entries in slot
// order. On the 16-bit platform that is 32 bytes; here the slots are native pointers, so
// the block is sized by this struct, packed so that the slots follow the two words.
#pragma pack(push, 1)
struct Ctl3dTableLayout {
    WORD reserved;                        // zero from allocation; never used
    WORD referenceCount;                  // LOADCTL3DV2DLL calls not yet unloaded
    CTL3DSUBCLASSDLGEXPROC SubclassDlgEx; // slot 1, ordinal 21
    CTL3DCOLORCHANGEPROC ColorChange;     // slot 2, ordinal 6
    CTL3DSUBCLASSCTLPROC SubclassCtl;     // slot 3, ordinal 3
    CTL3DINSTANCEPROC AutoSubclass;       // slot 4, ordinal 16
    CTL3DINSTANCEPROC Register;           // slot 5, ordinal 12
    CTL3DINSTANCEPROC Unregister;         // slot 6, ordinal 13
    CTL3DDLGFRAMEPAINTPROC DlgFramePaint; // slot 7, ordinal 20
};
#pragma pack(pop)

#endif
