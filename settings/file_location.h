// file_location.h - internal interface of file location on the "Paths" lists: the
// server-and-volume conversion, finding and opening a file on a list, and the existence
// probe. The resource-library search uses LocateFileInKeyPaths too.
#ifndef QZW_SETTINGS_FILE_LOCATION_H
#define QZW_SETTINGS_FILE_LOCATION_H

#include <win16/win16.h>

// The path itself, or g_Shared.UncResultBuffer holding the UNC form of a server-and-volume
// entry (HOST/VOL:PATH gives \\HOST/VOL\PATH). Each call overwrites the buffer, so callers
// copy the result before the next call. A path whose UNC form would not fit the 256-byte
// buffer, and any path when memory runs out, comes back unchanged.
LPCSTR NetworkPathToUnc(LPCSTR path);

// The directory of the first entry of list `key` (";"-separated) that holds fileName,
// copied into buffer; returns its length (1 or more), or -1: no list, the file is on no
// directory (the first size - 1 bytes of the buffer are then NUL), or an entry whose probe
// path (directory, "\", file name, NUL) would not fit in size bytes, which ends the search.
SHORT LocateFileInKeyPaths(LPCSTR fileName, LPCSTR key, LPSTR buffer, SHORT size);

// Opens fileName with OpenFile style `mode` in the directory that LocateFileInKeyPaths finds
// for it on list `key`. The open file's handle, to be closed by the caller, or -1.
HFILE OpenFileInKeyPaths(LPCSTR key, LPCSTR fileName, UINT mode);

// OpenFile (path, OF_EXIST): -1 when the file cannot be found.
HFILE ProbeFileExists(LPCSTR path);

#endif
