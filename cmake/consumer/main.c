/* A C program built against an installed QZWUTIL: the library's header and the platform's
   included from C, a bounded copy of the library and a formatted line of the platform's. */
#include <qzwutil.h>
#include <win16/win16.h>

#include <stdio.h>

int main(void) {
    char name[9];
    char line[64];
    LSTRNCPYQZW(name, "consumer of the library", sizeof name - 1);
    name[sizeof name - 1] = '\0';
    wsprintf(line, "%s %d", (LPCSTR)name, 42);
    printf("%s\n", line);
    return 0;
}
