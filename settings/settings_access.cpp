// settings_access.cpp - reads and writes of the applications' own settings, and the saved
// window rectangles.
//
// Reads look in the per-user file first, then (when it was found at start-up) in the global
// file, and last take the caller's default. The per-user reads cannot ask the platform
// whether a key exists, so they pass a marker default ("NOVALUE", or -1 for integers) and
// take a result equal to it for a missing value. Writes go to the per-user file only.
#include <qzwutil.h>

#include "platform/shared_data.h"
#include "settings/settings.h"

namespace {

const char kMissingValue[] = "NOVALUE";
const SHORT kMissingValueLength = sizeof kMissingValue - 1;
const SHORT kMissingInt = -1;

// "%i" of a 16-bit value: at most 6 characters (-32768) and the NUL.
const SHORT kIntTextSize = 12;

// Copies `text` into the caller's buffer, always terminated: a text of size characters or
// more leaves its first size - 1. Returns the length left in the buffer.
SHORT CopyTerminated(LPSTR buffer, SHORT size, LPCSTR text) {
    LSTRNCPYQZW(buffer, text, static_cast<UINT>(size));
    buffer[size - 1] = '\0';
    return lstrlen(buffer);
}

// The per-user value of section/key read into `buffer` (size bytes, marker default).
// Returns 1 when the file holds a value, which is then in the buffer.
bool ReadUserString(LPCSTR section, LPCSTR key, LPSTR buffer, SHORT size) {
    char path[kSettingsPathBufferSize];
    LSTRNCPYQZW(buffer, kMissingValue, static_cast<UINT>(size));
    if (ResolveUserSettingsPath(path, sizeof path, 0) != 0)
        GetPrivateProfileString(section, key, kMissingValue, buffer, size, path);
    return lstrcmp(buffer, kMissingValue) != 0;
}

} // namespace

extern "C" {

// GETINISTRINGQZW (QZWUTIL.84): the length of the string left in the buffer; with no value
// in either file that is the default, cut to size - 1 characters. A size of 0 or less
// writes nothing and returns 0.
//
// A buffer of 8 bytes or fewer cannot tell the marker from a value that begins with it
// (the platform cuts "NOVALUEX" to "NOVALUE" in 8 bytes), so such a read goes through a
// path-sized buffer of its own and the value is then cut to the caller's size.
SHORT WINAPI GETINISTRINGQZW(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                             SHORT size) {
    if (buffer == nullptr || size <= 0) return 0;
    if (defaultValue == nullptr) defaultValue = "";

    if (size > kMissingValueLength + 1) {
        if (ReadUserString(section, key, buffer, size)) return lstrlen(buffer);
    } else {
        char value[kSettingsPathBufferSize];
        if (ReadUserString(section, key, value, sizeof value))
            return CopyTerminated(buffer, size, value);
    }

    BZEROQZW(buffer, static_cast<UINT>(size));
    if (g_Shared.GlobalSettingsPresent == 1)
        return GETGLOBALINISTRINGQZW(section, key, defaultValue, buffer, size);
    return CopyTerminated(buffer, size, defaultValue);
}

// GETINIINTQZW (QZWUTIL.85): the value; the default when neither file holds one. A stored
// -1 (or 65535) cannot be told from a missing value and reads as missing.
SHORT WINAPI GETINIINTQZW(LPCSTR section, LPCSTR key, SHORT defaultValue) {
    char path[kSettingsPathBufferSize];
    SHORT value = kMissingInt;
    if (ResolveUserSettingsPath(path, sizeof path, 0) != 0)
        value = static_cast<SHORT>(GetPrivateProfileInt(section, key, kMissingInt, path));
    if (value != kMissingInt) return value;
    if (g_Shared.GlobalSettingsPresent == 1) return GETGLOBALINIINTQZW(section, key, defaultValue);
    return defaultValue;
}

// WRITEINISTRINGQZW (QZWUTIL.83): the platform's non-zero result, or -1 when the per-user
// file cannot be resolved (or made) or the platform refused the write. The pointers go to
// the platform unchanged: a null value deletes the key, a null key the section.
SHORT WINAPI WRITEINISTRINGQZW(LPCSTR section, LPCSTR key, LPCSTR value) {
    char path[kSettingsPathBufferSize];
    if (ResolveUserSettingsPath(path, sizeof path, 1) == 0) return -1;
    BOOL written = WritePrivateProfileString(section, key, value, path);
    return written != 0 ? written : -1;
}

// WRITEINIINTQZW (QZWUTIL.82): as WRITEINISTRINGQZW; the value is stored as "%i" text.
SHORT WINAPI WRITEINIINTQZW(LPCSTR section, LPCSTR key, SHORT value) {
    char path[kSettingsPathBufferSize];
    if (ResolveUserSettingsPath(path, sizeof path, 1) == 0) return -1;
    char text[kIntTextSize];
    wsprintf(text, "%i", static_cast<int>(value));
    BOOL written = WritePrivateProfileString(section, key, text, path);
    return written != 0 ? written : -1;
}

// GETPROFILESTRINGQZW (QZWUTIL.34): GETINISTRINGQZW; the two further pointers are not read.
SHORT WINAPI GETPROFILESTRINGQZW(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                                 SHORT size, LPCSTR unused1, LPCSTR unused2) {
    return GETINISTRINGQZW(section, key, defaultValue, buffer, size);
}

// GETPROFILEINTQZW (QZWUTIL.28): GETINIINTQZW; the two further pointers are not read.
SHORT WINAPI GETPROFILEINTQZW(LPCSTR section, LPCSTR key, SHORT defaultValue, LPCSTR unused1,
                              LPCSTR unused2) {
    return GETINIINTQZW(section, key, defaultValue);
}

// WRITEPROFILESTRINGQZW (QZWUTIL.11): WRITEINISTRINGQZW, -1 on failure.
SHORT WINAPI WRITEPROFILESTRINGQZW(LPCSTR section, LPCSTR key, LPCSTR value) {
    return WRITEINISTRINGQZW(section, key, value);
}

// WRITEPROFILEINTQZW (QZWUTIL.23): WRITEINIINTQZW, -1 on failure (never 0).
SHORT WINAPI WRITEPROFILEINTQZW(LPCSTR section, LPCSTR key, SHORT value) {
    return WRITEINIINTQZW(section, key, value);
}

// LWRITEPROFILEINTQZW (QZWUTIL.41): WRITEINIINTQZW; the further argument is not read.
SHORT WINAPI LWRITEPROFILEINTQZW(LPCSTR section, LPCSTR key, SHORT value, LONG unused) {
    return WRITEINIINTQZW(section, key, value);
}

// GETAPPWINDOWSIZEQZW (QZWUTIL.22): the value stored into the bottom field, or 0 when the
// per-user file cannot be resolved (the rectangle is then unchanged) or the rectangle
// pointer is null. Each field keeps its old value when its key is missing; the global file
// is not read for rectangles.
SHORT WINAPI GETAPPWINDOWSIZEQZW(LPCSTR section, LPRECT rect) {
    if (rect == nullptr) return 0;
    char path[kSettingsPathBufferSize];
    if (ResolveUserSettingsPath(path, sizeof path, 0) == 0) return 0;
    rect->left = static_cast<SHORT>(GetPrivateProfileInt(section, "Left", rect->left, path));
    rect->top = static_cast<SHORT>(GetPrivateProfileInt(section, "Top", rect->top, path));
    rect->right = static_cast<SHORT>(GetPrivateProfileInt(section, "Right", rect->right, path));
    rect->bottom = static_cast<SHORT>(GetPrivateProfileInt(section, "Bottom", rect->bottom, path));
    return rect->bottom;
}

// LGETWINDOWSIZEQZW (QZWUTIL.21): GETAPPWINDOWSIZEQZW; the further argument is not read.
SHORT WINAPI LGETWINDOWSIZEQZW(LPCSTR section, LPRECT rect, LONG unused) {
    return GETAPPWINDOWSIZEQZW(section, rect);
}

// WRITEAPPWINDOWSIZEQZW (QZWUTIL.12): the result of the Bottom write, -1 when it failed.
// The integer writes report failure as -1, never 0, so all four are always attempted; the
// test for 0 only guards against a writer that did report 0.
SHORT WINAPI WRITEAPPWINDOWSIZEQZW(LPCSTR section, RECT rect) {
    if (WRITEPROFILEINTQZW(section, "Left", rect.left) == 0) return 0;
    if (WRITEPROFILEINTQZW(section, "Top", rect.top) == 0) return 0;
    if (WRITEPROFILEINTQZW(section, "Right", rect.right) == 0) return 0;
    return WRITEPROFILEINTQZW(section, "Bottom", rect.bottom);
}

// LWRITEWINDOWSIZEQZW (QZWUTIL.32): WRITEAPPWINDOWSIZEQZW; the further argument is not
// read.
SHORT WINAPI LWRITEWINDOWSIZEQZW(LPCSTR section, RECT rect, LONG unused) {
    return WRITEAPPWINDOWSIZEQZW(section, rect);
}

} // extern "C"
