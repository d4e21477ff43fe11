// startup.cpp - the load entry and exit procedure, the search for a settings file by the
// platform's search order, and the three exports that read the global settings file.
//
// Start-up runs in the context of the task whose load brought the library in; its result
// (the global-settings flag and the location template) is shared by every later caller.
// The finders search again at every call, from the calling task's context.
#include <qzwutil.h>

#include "platform/shared_data.h"
#include "settings/settings.h"
#include "ui/about.h"

namespace {

// The template block: shareable so that its far pointer is valid in every caller's
// context, and locked from start-up to _WEP so that the pointer never moves.
const UINT kTemplateBlockFlags = GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE;
// A QZW_INI value shorter than this is no template.
const SHORT kMinimumTemplateLength = 2;

// Keeps the QZW_INI value of the global settings file, when there is one, as the location
// template. Every failure leaves the library without a template; loading goes on.
void ReadGlobalSettings() {
    char path[kSettingsPathBufferSize];
    if (FindGlobalSettingsFile(path, sizeof path) == 0) return;
    g_Shared.GlobalSettingsPresent = 1;

    char value[kSettingsPathBufferSize];
    SHORT length = GETGLOBALINISTRINGQZW("Paths", "QZW_INI", "", value, sizeof value);
    if (length < kMinimumTemplateLength) return;

    g_Shared.LocationTemplateHandle = GlobalAlloc(kTemplateBlockFlags, (DWORD)length + 2);
    if (g_Shared.LocationTemplateHandle == 0) return;
    LPSTR block = (LPSTR)GlobalLock(g_Shared.LocationTemplateHandle);
    if (block == nullptr) {
        GlobalFree(g_Shared.LocationTemplateHandle);
        g_Shared.LocationTemplateHandle = 0;
        return;
    }
    g_Shared.LocationTemplate = block;
    lstrcpy(block, value);
}

} // namespace

SHORT FindFileOnSearchPath(LPSTR buffer, SHORT size, WORD create, LPCSTR fileName) {
    OFSTRUCT of;
    if (OpenFile(fileName, &of, OF_EXIST) == HFILE_ERROR) {
        if (!create) return 0;
        HFILE file = OpenFile(fileName, &of, OF_CREATE);
        if (file == HFILE_ERROR) return 0;
        _lclose(file);
    }
    // The OFSTRUCT path holds at most 127 characters; the path and its NUL must fit size.
    SHORT length = lstrlen(of.szPathName);
    if (length >= size) return 0;
    lstrcpy(buffer, of.szPathName);
    return length;
}

SHORT FindGlobalSettingsFile(LPSTR buffer, SHORT size) {
    return FindFileOnSearchPath(buffer, size, 0, QZW_GLOBAL_SETTINGS_FILE);
}

extern "C" {

// LibMain (load entry, no ordinal): keeps the instance handle and reads the global settings.
// Always 1: a missing global file or template block does not stop the library loading.
SHORT WINAPI LibMain(HINSTANCE instance, WORD dataSegment, WORD heapSize, LPSTR commandLine) {
    g_Shared.ModuleInstance = instance;
    ReadGlobalSettings();
    return 1;
}

// _WEP (QZWUTIL.1): frees the location template's block and the About box's credits
// bitmap. Always 1. The pointers and handles are cleared as well, so that a second call
// frees nothing. The bitmap would otherwise outlive the library: the next load zeroes the
// shared data that holds its handle.
SHORT WINAPI _WEP(SHORT exitType) {
    DeleteCreditsBitmap();
    if (g_Shared.LocationTemplate != nullptr) {
        GlobalUnlock(g_Shared.LocationTemplateHandle);
        GlobalFree(g_Shared.LocationTemplateHandle);
        g_Shared.LocationTemplate = nullptr;
        g_Shared.LocationTemplateHandle = 0;
    }
    return 1;
}

// GETGLOBALPATHQZW (QZWUTIL.15): the full path of the global settings file as found from
// the caller's context. 0 when it is not found or does not fit in size bytes.
SHORT WINAPI GETGLOBALPATHQZW(LPSTR buffer, SHORT size) {
    return FindGlobalSettingsFile(buffer, size);
}

// GETGLOBALINISTRINGQZW (QZWUTIL.87): the value of section/key in the global settings file,
// else the default, in buffer, always terminated. Returns the length left in the buffer:
// that of the default (cut to size - 1) when there is no global file or no such key. A size
// below 1 leaves no room for the NUL: nothing is written and 0 is returned.
SHORT WINAPI GETGLOBALINISTRINGQZW(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                                   SHORT size) {
    if (size < 1) return 0;
    if (defaultValue == nullptr) defaultValue = "";
    // LSTRNCPYQZW leaves no terminator when the default fills the count.
    LSTRNCPYQZW(buffer, defaultValue, (UINT)size);
    buffer[size - 1] = '\0';

    char path[kSettingsPathBufferSize];
    if (g_Shared.GlobalSettingsPresent == 1 && FindGlobalSettingsFile(path, sizeof path) != 0)
        GetPrivateProfileString(section, key, defaultValue, buffer, size, path);
    return lstrlen(buffer);
}

// GETGLOBALINIINTQZW (QZWUTIL.86): the integer of section/key in the global settings file,
// or the default when there is no global file or no such key.
SHORT WINAPI GETGLOBALINIINTQZW(LPCSTR section, LPCSTR key, SHORT defaultValue) {
    char path[kSettingsPathBufferSize];
    if (g_Shared.GlobalSettingsPresent == 1 && FindGlobalSettingsFile(path, sizeof path) != 0)
        return (SHORT)GetPrivateProfileInt(section, key, defaultValue, path);
    return defaultValue;
}

} // extern "C"
