// winsock_startup.cpp - registration of the calling task with the sockets library.
#include "net/net.h"

#include <qzwutil.h>

extern "C" {

// WINSOCKSTARTUP (QZWUTIL.51): registers the calling task with the sockets library for
// version 1.1. 0 when winsock.dll is not available or its WSAStartup refuses; its error
// code is not passed on. The registration outlasts the call only while the caller holds
// winsock.dll itself: the table is released before this returns.
SHORT WINAPI WINSOCKSTARTUP(void) {
    if (LoadSocketsTable() == 0) return 0;
    WSADATA data; // what the library reports is not used
    SHORT error = Sockets()->WSAStartup(0x0101, &data);
    FreeSocketsTable();
    return error == 0 ? 1 : 0;
}

} // extern "C"
