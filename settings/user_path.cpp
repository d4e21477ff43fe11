// user_path.cpp - where the per-user settings file is: found by name on the search order,
// or made once from the location template and cached for every caller.
//
// A template may begin with $SERVER (the server of each attached connection in turn) and
// may hold $USER (the login name on the default connection). Both are filled in through
// vrcalls.dll. The state is shared: the first caller that resolves a template with a macro
// decides, from its own context, the path of every application until the library unloads.
//
// Buffer limits: UserSettingsPath and ServerPathBuffer hold 80 bytes each, so every path
// made here is at most 79 characters. A template, an expansion or a final path that would
// not fit fails the resolution (a template that is too long to copy is refused at each call
// like a misplaced $SERVER, as nothing has been asked of the network yet); a candidate on
// one server that would not fit is not tried, as if the file were not there. A login name
// or server name that does not end within its field (48 and 50 bytes) fails the resolution.
//
// Names from the network client fill in one path component each and never decide the
// directory: a login or server name that holds "\", "/" or ":", or that is "..", fails the
// resolution as a missing name does.
#include <qzwutil.h>

#include "platform/shared_data.h"
#include "settings/settings.h"

#include <cstring>

namespace {

const char kServerMacro[] = "$SERVER";
const char kUserMacro[] = "$USER";
const SHORT kServerMacroLength = sizeof kServerMacro - 1;
const SHORT kUserMacroLength = sizeof kUserMacro - 1;
const SHORT kFileNameLength = sizeof QZW_USER_SETTINGS_FILE - 1;
const SHORT kPathLimit = sizeof g_Shared.UserSettingsPath; // 80, with the NUL
static_assert(sizeof g_Shared.ServerPathBuffer == sizeof g_Shared.UserSettingsPath);

bool IsSeparator(char c) {
    return c == '\\' || c == '/' || c == ':';
}

// Whether dir, length bytes long and non-empty, would get a backslash from
// AppendPathSeparator.
bool NeedsSeparator(LPCSTR dir, SHORT length) {
    LPCSTR last = AnsiPrev(dir, dir + length);
    return (dir + length - last) != 1 || !IsSeparator(*last);
}

// Appends the separator and the file name to a directory path held in an 80-byte buffer.
// false, with the buffer unchanged, when the result would not end within the buffer.
bool AppendFileName(LPSTR path) {
    SHORT length = lstrlen(path);
    SHORT total = length + (length > 0 && NeedsSeparator(path, length) ? 1 : 0) + kFileNameLength;
    if (total >= kPathLimit) return false;
    AppendPathSeparator(path);
    lstrcat(path, QZW_USER_SETTINGS_FILE);
    return true;
}

// Length of a name in a fixed field, or -1 when it does not end within the field.
SHORT FieldLength(LPCSTR field, size_t size) {
    const void* nul = std::memchr(field, '\0', size);
    return nul == nullptr ? -1 : (SHORT)((LPCSTR)nul - field);
}

// Whether a name from the network client can stand as one path component: no separator
// (a backslash only where it is a character of its own, not the trail byte of a double-byte
// character; "/" and ":" are never trail bytes) and not the parent directory.
bool IsOneComponent(LPCSTR name, SHORT length) {
    if (length == 2 && name[0] == '.' && name[1] == '.') return false;
    for (SHORT i = 0; i < length; ++i)
        if (name[i] == '/' || name[i] == ':') return false;
    for (LPCSTR p = name; p < name + length; p = AnsiNext(p))
        if (*p == '\\') return false;
    return true;
}

const NetClientTableLayout* NetClient() {
    return (const NetClientTableLayout*)g_Shared.NetClientTable;
}

// Steps of the expansion that follow a successful load of the network client. Each
// returns false on failure; the caller releases the table, and the state stays failed.

// Replaces the first $USER (at offset user of the template) by the login name on the default
// connection.
bool ExpandUser(SHORT user) {
    WORD connection = 0;
    if (NetClient()->NetGetDefaultConnection(&connection) != 0) return false;
    BYTE info[kConnectionInfoSize] = {};
    if (NetClient()->NetGetConnectionInfo(connection, info, kConnectionInfoSize) != 0) return false;
    if ((info[kConnectionInfoStatusOffset] & kConnectionStatusLoggedIn) == 0) return false;
    LPCSTR login = (LPCSTR)info + kConnectionInfoLoginOffset;
    SHORT loginLength = FieldLength(login, kConnectionInfoLoginSize);
    if (loginLength <= 0 || !IsOneComponent(login, loginLength)) return false;

    // Rebuilt from the template itself, which is not changed, so nothing overlaps.
    LPCSTR tmpl = g_Shared.LocationTemplate;
    LPCSTR rest = tmpl + user + kUserMacroLength;
    SHORT restLength = lstrlen(rest);
    if (user + loginLength + restLength >= kPathLimit) return false;
    LPSTR out = g_Shared.UserSettingsPath;
    std::memcpy(out, tmpl, user);
    std::memcpy(out + user, login, loginLength);
    std::memcpy(out + user + loginLength, rest, restLength + 1);
    return true;
}

// Builds the candidate for one server in ServerPathBuffer: two backslashes, the server, what
// followed $SERVER in UserSettingsPath, the separator and the file name. false when it would
// not fit.
bool BuildServerCandidate(LPCSTR server, SHORT serverLength) {
    LPCSTR rest = g_Shared.UserSettingsPath + kServerMacroLength;
    SHORT restLength = lstrlen(rest);
    SHORT dirLength = 2 + serverLength + restLength;
    if (dirLength >= kPathLimit) return false;
    LPSTR out = g_Shared.ServerPathBuffer;
    // The two backslashes were stored once before the passes.
    std::memcpy(out + 2, server, serverLength);
    std::memcpy(out + 2 + serverLength, rest, restLength + 1);
    return AppendFileName(out);
}

enum ServerSearch { kServerFound, kServerNotFound, kServerFailed };

// The two passes over the attached servers: first where the file exists, then where it can
// be created. A failing NetGetServerName ends the whole search.
ServerSearch SearchServers(const WORD* handles, WORD count) {
    static const UINT kPassModes[2] = {OF_EXIST, OF_CREATE};
    for (UINT mode : kPassModes) {
        for (WORD i = 0; i < count; ++i) {
            char server[kServerNameSize] = {};
            if (NetClient()->NetGetServerName(handles[i], server) != 0) return kServerFailed;
            SHORT serverLength = FieldLength(server, sizeof server);
            if (serverLength < 0 || !IsOneComponent(server, serverLength)) return kServerFailed;
            if (!BuildServerCandidate(server, serverLength)) continue;
            OFSTRUCT of;
            HFILE file = OpenFile(g_Shared.ServerPathBuffer, &of, mode);
            if (file == HFILE_ERROR) continue;
            if (mode == OF_CREATE) _lclose(file);
            return kServerFound;
        }
    }
    return kServerNotFound;
}

// Collects the attached connections and finds or creates the file on one of their servers,
// leaving its path in ServerPathBuffer. The list block is released on every path.
bool ExpandServer() {
    // The status is not tested; a call that fails and leaves the count alone leaves 0, and
    // with no room for a connection there is no server to try.
    WORD capacity = 0;
    NetClient()->NetGetMaxConnections(&capacity);
    if (capacity == 0) return false;

    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (DWORD)capacity * sizeof(WORD));
    if (block == 0) return false;
    WORD* handles = (WORD*)GlobalLock(block);
    if (handles == nullptr) {
        GlobalFree(block);
        return false;
    }
    WORD count = 0;
    ServerSearch found = kServerFailed;
    if (NetClient()->NetGetConnectionList(0, handles, capacity, &count) == 0) {
        // A client that reports more connections than it was given room for stored no more
        // than the capacity; nothing past the block is read.
        if (count > capacity) count = capacity;
        g_Shared.ServerPathBuffer[0] = '\\';
        g_Shared.ServerPathBuffer[1] = '\\';
        found = SearchServers(handles, count);
    }
    GlobalUnlock(block);
    GlobalFree(block);
    return found == kServerFound;
}

// The macro-bearing part of the resolution, after the state was set to failed: load the
// client, fill the macros, release the client. true when UserSettingsPath holds the final
// path (with $SERVER) or the directory to which the file name is still to be added.
bool ExpandMacros(bool server, SHORT user) {
    if (LoadNetClientTable() == 0) return false;
    bool ok = NetClient()->NetClientInit(0, 0, 0, 0) == 0;
    if (ok && user >= 0) ok = ExpandUser(user);
    if (ok && server) ok = ExpandServer();
    FreeNetClientTable();
    if (ok && server) lstrcpy(g_Shared.UserSettingsPath, g_Shared.ServerPathBuffer);
    return ok;
}

} // namespace

WORD AppendPathSeparator(LPSTR path) {
    SHORT length = lstrlen(path);
    // The last character, not the last byte: in a double-byte code page a trail byte may
    // have the value of a backslash and must not be taken for one.
    if (length == 0 || !NeedsSeparator(path, length)) return 0;
    path[length] = '\\';
    path[length + 1] = '\0';
    return 1;
}

SHORT ResolveUserSettingsPath(LPSTR buffer, SHORT size, WORD create) {
    if (g_Shared.LocationTemplate == nullptr)
        return FindFileOnSearchPath(buffer, size, create, QZW_USER_SETTINGS_FILE);
    if (g_Shared.UserSettingsState == kUserSettingsFailed) return 0;

    if (g_Shared.UserSettingsState != kUserSettingsResolved) {
        LPCSTR tmpl = g_Shared.LocationTemplate;
        if (lstrlen(tmpl) >= kPathLimit) return 0;
        lstrcpy(g_Shared.UserSettingsPath, tmpl);

        // $SERVER counts only at the very start; anywhere else the template is unusable.
        LPCSTR server = LSTRSTRQZW(tmpl, kServerMacro);
        if (server != nullptr && server != tmpl) return 0;
        LPCSTR searchFrom = server != nullptr ? tmpl + kServerMacroLength : tmpl;
        LPCSTR user = LSTRSTRQZW(searchFrom, kUserMacro);

        if (server != nullptr || user != nullptr) {
            // From here every failure is final, and a call that arrives while this one is
            // under way (another task running while the client yields) gets 0 at once.
            g_Shared.UserSettingsState = kUserSettingsFailed;
            if (!ExpandMacros(server != nullptr, user != nullptr ? (SHORT)(user - tmpl) : -1))
                return 0;
        }
        if (server == nullptr && !AppendFileName(g_Shared.UserSettingsPath)) return 0;
        g_Shared.UserSettingsState = kUserSettingsResolved;
    }

    SHORT length = lstrlen(g_Shared.UserSettingsPath);
    if (length >= size) return 0;
    lstrcpy(buffer, g_Shared.UserSettingsPath);
    return length;
}

extern "C" {

// GETLOCALPATHQZW (QZWUTIL.44): the per-user settings path, created by the search order
// when there is no template and no file. 0 when it cannot be found, made or resolved, or
// when it does not fit in size bytes.
SHORT WINAPI GETLOCALPATHQZW(LPSTR buffer, SHORT size) {
    return ResolveUserSettingsPath(buffer, size, 1);
}

} // extern "C"
