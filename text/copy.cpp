// copy.cpp - bounded copy and concatenation of far strings. Both work on bytes: the count
// is the only limit they know, and a double-byte character that straddles it is cut after
// its lead byte.
#include <qzwutil.h>

#include <cstring>

// LSTRNCPYQZW (QZWUTIL.18): no failure value; returns the destination.
// Writes exactly `count` bytes: the source, then NUL padding. A source of `count` bytes or
// more leaves the destination unterminated, as callers of the count-limited copy expect.
LPSTR WINAPI LSTRNCPYQZW(LPSTR destination, LPCSTR source, UINT count) {
    if (count == 0) return destination;
    std::size_t copied = strnlen(source, count);
    std::memcpy(destination, source, copied);
    std::memset(destination + copied, 0, count - copied);
    return destination;
}

// LSTRNCATQZW (QZWUTIL.40): no failure value; returns the destination.
// Appends at most `count` source bytes and always one terminating NUL, so the buffer needs
// room for the destination string, min(source length, count) and the NUL.
LPSTR WINAPI LSTRNCATQZW(LPSTR destination, LPCSTR source, UINT count) {
    char* end = destination + std::strlen(destination);
    std::size_t copied = strnlen(source, count);
    std::memcpy(end, source, copied);
    end[copied] = '\0';
    return destination;
}
