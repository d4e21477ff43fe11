// A program built against an installed QZWUTIL: a bounded copy of the library and a
// formatted line of the platform's.
#include <qzwutil.h>
#include <win16/win16.h>

#include <cstdio>

int main() {
    char name[9];
    LSTRNCPYQZW(name, "consumer of the library", sizeof name - 1);
    name[sizeof name - 1] = '\0';
    char line[64];
    wsprintf(line, "%s %d", static_cast<LPCSTR>(name), 42);
    std::printf("%s\n", line);
    return 0;
}
