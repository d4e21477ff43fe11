// filter.cpp - LOADFILTERQZW, which turns a string resource into the list form of the
// common file dialogs: NUL-terminated strings ending with an empty one.
#include <qzwutil.h>

// LOADFILTERQZW (QZWUTIL.47): 0 when the string is missing or empty, with NUL in the
// buffer's first two bytes (as many of them as the buffer has).
// The separator is the text's last byte; the walk steps by characters, so trail bytes are
// never compared. The list always ends in two NULs inside the buffer: when the last byte is
// a trail byte (never replaced), another NUL follows LoadString's, or, with no room for it,
// the last character gives way to the final empty string.
SHORT WINAPI LOADFILTERQZW(HINSTANCE instance, UINT id, LPSTR buffer, SHORT size) {
    const SHORT loaded = LoadString(instance, id, buffer, size);
    if (loaded <= 0 || loaded >= size) {
        if (buffer != nullptr && size > 0) {
            buffer[0] = '\0';
            if (size > 1) buffer[1] = '\0';
        }
        return 0;
    }
    const char separator = buffer[loaded - 1];
    LPSTR p = buffer;
    LPSTR last = buffer; // start of the last character before the NUL
    while (*p != '\0') {
        LPSTR next = AnsiNext(p);
        last = p;
        if (*p == separator) *p = '\0';
        p = next;
    }
    if (p > buffer && p[-1] != '\0') {
        if (p + 1 < buffer + size)
            p[1] = '\0';
        else
            for (LPSTR q = last; q < p; ++q)
                *q = '\0';
    }
    return 1;
}
