// settings.h - internal interface of the settings subsystem: finding the two settings files,
// the per-user path resolver, and the network client binding that fills the location
// template's macros. The shared state these work on is in platform/shared_data.h.
#ifndef QZW_SETTINGS_SETTINGS_H
#define QZW_SETTINGS_SETTINGS_H

#include <win16/win16.h>

// File names of the two settings files.
#define QZW_GLOBAL_SETTINGS_FILE "QZW_GLBL.INI"
#define QZW_USER_SETTINGS_FILE "QZW.INI"

// Internal paths are built in buffers of this size and refused, not cut, when too long.
enum : SHORT { kSettingsPathBufferSize = 256 };

// Finds fileName by the platform's search order for the calling task (OpenFile OF_EXIST)
// and, when it is not there and create is non-zero, creates it empty (OpenFile OF_CREATE,
// in the current directory for a bare name). Returns the length of the full path copied to
// buffer, or 0 when the file is neither found nor created, or when the path and its NUL do
// not fit in size bytes; the buffer is then untouched. Nothing is cached.
SHORT FindFileOnSearchPath(LPSTR buffer, SHORT size, WORD create, LPCSTR fileName);

// FindFileOnSearchPath (buffer, size, 0, "QZW_GLBL.INI"): the global file is never created.
SHORT FindGlobalSettingsFile(LPSTR buffer, SHORT size);

// The full path of the per-user settings file, or 0 with the buffer untouched. Without a
// location template the file is found (and, with create, made) by the search order at each
// call; with one, the path is made once from the template and cached for every caller, and
// so is a failure once the network client was needed. create is not read on template paths.
// The login and server names that fill $USER and $SERVER are refused, as missing names are,
// when they hold "\", "/" or ":" or are "..": a name never chooses a directory of its own.
SHORT ResolveUserSettingsPath(LPSTR buffer, SHORT size, WORD create);

// Appends "\" to a non-empty path unless its last byte is a backslash, a slash or a colon.
// The buffer must have room for one more byte. Returns 1 when a backslash was appended.
WORD AppendPathSeparator(LPSTR path);

// --- Network client binding (vrcalls.dll) -------------------------------------------------
//
// The entries, all returning a 16-bit status in which 0 is success.
typedef WORD (*NetClientInitProc)(WORD, WORD, WORD, WORD);                         // ordinal 377
typedef WORD (*NetGetDefaultConnectionProc)(WORD* connection);                     // ordinal 9
typedef WORD (*NetGetServerNameProc)(WORD connection, LPSTR name50);               // ordinal 7
typedef WORD (*NetGetConnectionInfoProc)(WORD connection, LPVOID info, WORD size); // ordinal 6
typedef WORD (*NetGetConnectionListProc)(WORD mode, WORD* handles, WORD capacity,
                                         WORD* count); // ordinal 5
typedef WORD (*NetGetMaxConnectionsProc)(WORD* count); // ordinal 1

// The table block: a reserved word, then the six entries in slot order. On the 16-bit
// platform that is 26 bytes; here the slots are native pointers, so the block is sized by
// this struct. The struct is packed so that the reserved word is followed directly by the
// slots, as in the original layout.
#pragma pack(push, 1)
struct NetClientTableLayout {
    WORD reserved; // zero from allocation; never read or written
    NetClientInitProc NetClientInit;
    NetGetDefaultConnectionProc NetGetDefaultConnection;
    NetGetServerNameProc NetGetServerName;
    NetGetConnectionInfoProc NetGetConnectionInfo;
    NetGetConnectionListProc NetGetConnectionList;
    NetGetMaxConnectionsProc NetGetMaxConnections;
};
#pragma pack(pop)

// The record that NetGetConnectionInfo fills; only the status bits and the login name are
// read.
enum : WORD {
    kConnectionInfoSize = 120,
    kConnectionInfoStatusOffset = 2,
    kConnectionInfoLoginOffset = 72,
    kConnectionInfoLoginSize = 48,
    kConnectionStatusLoggedIn = 0x04, // the login name may be used
    kServerNameSize = 50,
};

// Loads vrcalls.dll and fills all six slots of g_Shared.NetClientTable. 1 = loaded (also
// when it already was); 0 = not available, and nothing is held.
WORD LoadNetClientTable();
// Releases the table and vrcalls.dll; nothing when nothing is loaded.
void FreeNetClientTable();

#endif
