// file_location.cpp - finding files on the "Paths" lists, opening them, and finding the first
// directory of a list in which a file can be created (on any drive, or on a remote one).
//
// List entries may be written in the network operating system's server-and-volume form
// (HOST/VOL:PUBLIC\DATA); they are turned into UNC paths before use. Lists are read into
// 256-byte buffers, so an entry has at most 255 characters; every path built from one is
// checked against its buffer before it is written, and refused rather than cut.
#include <qzwutil.h>

#include "platform/shared_data.h"
#include "settings/file_location.h"
#include "settings/settings.h"

namespace {

const char kLocateDelimiters[] = ";";
// The writable-directory routines split at blanks too: an entry with a space in it is two
// directories for them.
const char kWritableDelimiters[] = " ;";

const char kProbeFileName[] = "Tarsk001.999";
const SHORT kProbeFileNameLength = sizeof kProbeFileName - 1;

// Only the writable-directory routines report a found directory that the caller's buffer
// cannot hold.
const SHORT kDirectoryTooLong = -63;

const UINT kWorkCopyFlags = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Whether a file can be created in the directory of `probe` (a full probe path). A file of
// the probe's name that is already there is someone's: it is tested by opening it for
// writing, which keeps its content, and left in place, where creating it would empty it and
// the clean-up delete it. Otherwise the probe file is created, closed and deleted again.
bool ProbeDirectoryWritable(LPCSTR probe) {
    OFSTRUCT of;
    if (ProbeFileExists(probe) != HFILE_ERROR) {
        HFILE file = OpenFile(probe, &of, OF_WRITE);
        if (file == HFILE_ERROR) return false;
        _lclose(file);
        return true;
    }
    HFILE file = OpenFile(probe, &of, OF_CREATE | OF_WRITE);
    if (file == HFILE_ERROR) return false;
    _lclose(file);
    OpenFile(probe, &of, OF_DELETE); // the deletion's result does not change the answer
    return true;
}

// GETFIRSTWRITEABLEPATHQZW and GET1STWRTNETPATHQZW, the latter with remoteOnly.
SHORT FindFirstWritableDirectory(LPCSTR key, LPSTR buffer, SHORT size, bool remoteOnly) {
    char list[kSettingsPathBufferSize];
    if (key == nullptr || GETALLPATHSQZW(key, list, sizeof list) <= 0) return -1;

    LPSTR position = list;
    for (LPSTR entry; (entry = LSTRTOKQZW(&position, kWritableDelimiters)) != nullptr;) {
        LPCSTR directory = NetworkPathToUnc(entry);
        SHORT length = lstrlen(directory);
        // The directory, a backslash, the probe name and the NUL in 256 bytes; an entry too
        // long for that cannot be probed and is passed over.
        if (length + 1 + kProbeFileNameLength >= kSettingsPathBufferSize) continue;

        char probe[kSettingsPathBufferSize];
        lstrcpy(probe, directory);
        if (remoteOnly) {
            // The drive letter of the lower-cased probe; a UNC path or anything else that
            // starts with no letter gives no drive, which is not remote.
            AnsiLower(probe);
            SHORT drive = static_cast<SHORT>(static_cast<signed char>(probe[0]) - 0x61);
            if (GetDriveType(drive) != DRIVE_REMOTE) continue;
        }
        // A backslash goes in unless the directory ends in one; the search steps over
        // double-byte characters, whose trail byte may be a backslash's value.
        LPSTR lastBackslash = LSTRRCHRQZW(probe, '\\');
        if (lastBackslash == nullptr || lastBackslash[1] != '\0') lstrcat(probe, "\\");
        lstrcat(probe, kProbeFileName);

        if (!ProbeDirectoryWritable(probe)) continue;
        if (length >= size) return kDirectoryTooLong;
        lstrcpy(buffer, directory);
        return length;
    }
    return -1;
}

} // namespace

// Returns the path itself when it does not start with a letter, has no colon past a drive
// letter's, or its UNC form (at most two characters longer) would not fit the 256-byte
// buffer; also when the work copy cannot be had, so the entry is then used as written.
LPCSTR NetworkPathToUnc(LPCSTR path) {
    if (path == nullptr || !IsCharAlpha(path[0])) return path;

    SHORT length = lstrlen(path);
    HGLOBAL handle = GlobalAlloc(kWorkCopyFlags, static_cast<DWORD>(length) + 2);
    if (handle == 0) return path;
    LPSTR copy = static_cast<LPSTR>(GlobalLock(handle));
    if (copy == nullptr) {
        GlobalFree(handle);
        return path;
    }
    lstrcpy(copy, path);

    LPCSTR result = path;
    LPSTR colon = LSTRRCHRQZW(copy, ':');
    if (colon != nullptr && colon != copy + 1) {
        *colon = '\0';
        LPSTR remainder = colon + 1;
        SHORT serverLength = static_cast<SHORT>(colon - copy);
        SHORT remainderLength = lstrlen(remainder);
        // No backslash before a remainder that starts with its first backslash or, when
        // it has none, with its first slash. An empty remainder gets none either: callers
        // add one before a file name themselves.
        LPSTR separator = LSTRCHRQZW(remainder, '\\');
        if (separator == nullptr) separator = LSTRCHRQZW(remainder, '/');
        bool addBackslash = remainderLength > 0 && separator != remainder;

        if (2 + serverLength + (addBackslash ? 1 : 0) + remainderLength <
            static_cast<SHORT>(sizeof g_Shared.UncResultBuffer)) {
            LPSTR out = g_Shared.UncResultBuffer;
            lstrcpy(out, "\\\\");
            lstrcat(out, copy);
            if (addBackslash) lstrcat(out, "\\");
            lstrcat(out, remainder);
            result = out;
        }
    }
    GlobalUnlock(handle);
    GlobalFree(handle);
    return result;
}

HFILE ProbeFileExists(LPCSTR path) {
    OFSTRUCT of;
    return OpenFile(path, &of, OF_EXIST);
}

// -1 when there is no list or no directory holds the file, and for a size of 0 or less
// (nothing is written then). The probe path is built in the caller's buffer; the search
// stops at the first entry for which it would not fit, leaving the previous probe there.
SHORT LocateFileInKeyPaths(LPCSTR fileName, LPCSTR key, LPSTR buffer, SHORT size) {
    if (fileName == nullptr || key == nullptr || buffer == nullptr || size <= 0) return -1;
    char list[kSettingsPathBufferSize];
    if (GETALLPATHSQZW(key, list, sizeof list) <= 0) return -1;

    SHORT nameLength = lstrlen(fileName);
    LPSTR position = list;
    for (LPSTR entry; (entry = LSTRTOKQZW(&position, kLocateDelimiters)) != nullptr;) {
        LPCSTR directory = NetworkPathToUnc(entry);
        SHORT length = lstrlen(directory);
        if (length + 1 + nameLength > size - 1) return -1;
        // Always a backslash here, even after a directory that ends in one.
        lstrcpy(buffer, directory);
        buffer[length] = '\\';
        lstrcpy(buffer + length + 1, fileName);
        if (ProbeFileExists(buffer) != HFILE_ERROR) {
            buffer[length] = '\0';
            return length;
        }
    }
    BSETQZW(buffer, 0, static_cast<UINT>(size - 1));
    return -1;
}

// -1 when the file is on no directory of the list, or OpenFile refuses it with `mode` (no
// other directory is tried then).
HFILE OpenFileInKeyPaths(LPCSTR key, LPCSTR fileName, UINT mode) {
    char path[kSettingsPathBufferSize];
    SHORT found = LocateFileInKeyPaths(fileName, key, path, sizeof path);
    if (found <= 0) return HFILE_ERROR;
    // The locate step fitted the directory, a backslash and the name in this buffer, and
    // the open path has at most that backslash.
    AppendPathSeparator(path);
    lstrcat(path, fileName);
    OFSTRUCT of;
    return OpenFile(path, &of, mode);
}

extern "C" {

// GETFILELOCATIONQZW (QZWUTIL.26): the length of the directory that holds the file, or -1
// (see LocateFileInKeyPaths).
SHORT WINAPI GETFILELOCATIONQZW(LPCSTR fileName, LPCSTR key, LPSTR buffer, SHORT size) {
    return LocateFileInKeyPaths(fileName, key, buffer, size);
}

// OPENPROFILEQZW (QZWUTIL.25): the handle of the file opened from the PROFILE list, or -1.
HFILE WINAPI OPENPROFILEQZW(LPCSTR fileName, UINT mode) {
    return OpenFileInKeyPaths("PROFILE", fileName, mode);
}

// OPENSCRIPTQZW (QZWUTIL.6): the handle of the file opened from the SCRIPTS list, or -1.
HFILE WINAPI OPENSCRIPTQZW(LPCSTR fileName, UINT mode) {
    return OpenFileInKeyPaths("SCRIPTS", fileName, mode);
}

// GETFIRSTWRITEABLEPATHQZW (QZWUTIL.46): the length of the first directory of the list (split
// at blanks and ";") in which a file can be created, copied into the buffer; -1 when there
// is none or no list; -63 when it is found but it and its NUL do not fit in size bytes.
SHORT WINAPI GETFIRSTWRITEABLEPATHQZW(LPCSTR key, LPSTR buffer, SHORT size) {
    return FindFirstWritableDirectory(key, buffer, size, false);
}

// GET1STWRTNETPATHQZW (QZWUTIL.75): as GETFIRSTWRITEABLEPATHQZW, for directories on a drive
// letter that the platform reports as remote; UNC entries are not taken. The directory is
// handed back in the case of the list.
SHORT WINAPI GET1STWRTNETPATHQZW(LPCSTR key, LPSTR buffer, SHORT size) {
    return FindFirstWritableDirectory(key, buffer, size, true);
}

} // extern "C"
