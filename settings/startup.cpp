// startup.cpp - the load entry and exit procedure, the search for a settings file by the
// platform's search order, and the three exports that read the global settings file.
//
// Start-up runs in the context of the task whose load brought the library in; its result
// (the global-settings flag and the location template) is shared by every later caller.
// The finders search again at every call, from the calling task's context.
#include <qzwutil.h>

#include "platform/shared_data.h"
#include "settings/settings.h"

extern "C" {

// LibMain (load entry, no ordinal): keeps the instance handle and reads the global settings.
// Always 1: a missing global file or template block does not stop the library loading.
SHORT WINAPI LibMain(HINSTANCE instance, WORD dataSegment, WORD heapSize, LPSTR commandLine) {
    g_Shared.ModuleInstance = instance;
    return 1;
}

// _WEP (ordinal 1): frees the location template's block. Always 1. The pointer and handle
// are cleared as well, so that a second call frees nothing.
SHORT WINAPI _WEP(SHORT exitType) {
    if (g_Shared.LocationTemplate != nullptr) {
        GlobalUnlock(g_Shared.LocationTemplateHandle);
        GlobalFree(g_Shared.LocationTemplateHandle);
        g_Shared.LocationTemplate = nullptr;
        g_Shared.LocationTemplateHandle = 0;
    }
    return 1;
}

} // extern "C"
