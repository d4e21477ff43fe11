// metrics.cpp - GetSystemMetrics (USER.179) for the metrics win16 knows; the screen is the
// world's (640x480 with none booted).
#include "kernel/charset.h"
#include "user/user.h"

#include <win16/world.h>

extern "C" {

// Unknown indexes give 0, as on the platform. SM_DBCSENABLED is asked on the library's
// fast paths: one load.
SHORT GetSystemMetrics(SHORT index) {
    switch (index) {
    case SM_DBCSENABLED:
        return win16::CurrentCharSet().dbcs ? 1 : 0;
    case SM_CXSCREEN:
        return win16::world::ScreenOf().width;
    case SM_CYSCREEN:
        return win16::world::ScreenOf().height;
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CYCAPTION:
        return win16::user::kCaption + win16::user::kBorder;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return win16::user::kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return win16::user::kDialogFrame;
    default:
        return 0;
    }
}

} // extern "C"

extern "C" {

// GetDialogBaseUnits (USER.243): the system font's average width (low word) and height
// (high word), 8 x 16.
LONG GetDialogBaseUnits(void) {
    return MAKELONG(8, 16);
}

} // extern "C"
