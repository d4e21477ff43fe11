// resource_library.cpp - the suite's resource libraries: a library holding only resources
// (a language's strings), found through the LANG_CFG list of the settings, in place of the
// caller's own module.
//
// The caller always gets a handle it can load resources from: the library's, or its own
// default instance when the library cannot be had. Each library handle returned holds one
// use of the platform's loader until it is passed to a freeing routine. A program that
// is done with its languages may end its use of the sockets library in the same call.
#include "net/net.h"
#include "settings/file_location.h"

#include <qzwutil.h>

namespace {

// The directory found, then the full path of the library; a path that would need more than
// 255 bytes before its NUL is not tried.
const SHORT kLibraryPathSize = 256;

HINSTANCE LoadResourceLibrary(LPCSTR path, HINSTANCE defaultInstance) {
    HINSTANCE library = LoadLibrary(path);
    return library < HINSTANCE_ERROR ? defaultInstance : library;
}

} // namespace

extern "C" {

// GETRESOURCESQZW (QZWUTIL.17): the instance of the resource library fileName, loaded.
// Returns defaultInstance when the library is not found on LANG_CFG nor by the platform's
// own search, its path would not fit 255 bytes, or it does not load; nothing stays loaded
// then. A name with a backslash or a colon is a path and is loaded as it is, without the
// list being read. A null name gives defaultInstance.
HINSTANCE WINAPI GETRESOURCESQZW(LPCSTR fileName, HINSTANCE defaultInstance) {
    if (fileName == nullptr) return defaultInstance;
    // The searches step over double-byte characters, whose trail byte may be 0x5C.
    if (LSTRCHRQZW(fileName, '\\') != nullptr || LSTRCHRQZW(fileName, ':') != nullptr)
        return LoadResourceLibrary(fileName, defaultInstance);

    char path[kLibraryPathSize];
    if (LocateFileInKeyPaths(fileName, "LANG_CFG", path, kLibraryPathSize) < 0) {
        // Not on the list: the platform's search may still find it, and LoadLibrary then
        // searches the same way for the bare name.
        OFSTRUCT found;
        if (OpenFile(fileName, &found, OF_EXIST) == HFILE_ERROR) return defaultInstance;
        return LoadResourceLibrary(fileName, defaultInstance);
    }
    // The backslash goes in even after a directory that ends in one: the path is then the
    // one that the list search found the file under.
    SHORT directoryLength = lstrlen(path);
    if (directoryLength + 1 + lstrlen(fileName) > kLibraryPathSize - 1) return defaultInstance;
    lstrcat(path, "\\");
    lstrcat(path, fileName);
    return LoadResourceLibrary(path, defaultInstance);
}

// FREERESOURCESQZW (QZWUTIL.27): releases the use that GETRESOURCESQZW took of library.
// Nothing when library is the default instance (GETRESOURCESQZW's failure value).
void WINAPI FREERESOURCESQZW(HINSTANCE defaultInstance, HINSTANCE library) {
    if (library != defaultInstance) FreeLibrary(library);
}

// FREERESOURCESANDWINSOCKQZW (QZWUTIL.63): as FREERESOURCESQZW, then ends the calling
// task's registration with the sockets library (one WSACleanup, so one WSAStartup of the
// task is undone). Reports nothing: a missing or incomplete winsock.dll, no memory for its
// table and a refused WSACleanup leave only the registration as it was.
void WINAPI FREERESOURCESANDWINSOCKQZW(HINSTANCE defaultInstance, HINSTANCE library) {
    FREERESOURCESQZW(defaultInstance, library);
    if (LoadSocketsTable() != 1) return;
    Sockets()->WSACleanup();
    FreeSocketsTable();
}

} // extern "C"
