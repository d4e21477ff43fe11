/* A C program built against an installed QZWUTIL: the way in (Win16BootWorld, and
   Win16EndWorld at the end), a setting written and read back through the library, a bounded
   copy of the library's and a formatted line of the platform's.
   Usage: c_consumer WORLD_DIR (a world made by `qzw world init`) */
#include <qzwutil.h>
#include <win16/host.h>
#include <win16/win16.h>

#include <stdio.h>

int main(int argc, char** argv) {
    char error[256];
    char name[9];
    char line[64];
    HINSTANCE library;
    if (argc != 2) {
        fprintf(stderr, "usage: c_consumer WORLD_DIR\n");
        return 2;
    }
    library = Win16BootWorld(argv[1], "QZWUTIL.DLL", error, sizeof error);
    if (library == 0) {
        fprintf(stderr, "c_consumer: %s\n", error);
        return 1;
    }
    WRITEINIINTQZW("Consumer", "Answer", 42);
    LSTRNCPYQZW(name, "consumer of the library", sizeof name - 1);
    name[sizeof name - 1] = '\0';
    wsprintf(line, "%s %d", (LPCSTR)name, (int)GETINIINTQZW("Consumer", "Answer", -1));
    printf("%s\n", line);
    Win16EndWorld(library);
    return 0;
}
