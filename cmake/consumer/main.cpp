// A program built against an installed QZWUTIL: the way in (a world booted and the library
// loaded for as long as `world` lives), a setting written and read back through the library,
// a bounded copy of the library's and a formatted line of the platform's.
// Usage: consumer WORLD_DIR (a world made by `qzw world init`)
#include <qzwutil.h>
#include <win16/host.h>
#include <win16/win16.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: consumer WORLD_DIR\n");
        return 2;
    }
    win16::HostWorld world(argv[1]);
    if (!world) {
        std::fprintf(stderr, "consumer: %s\n", world.Error());
        return 1;
    }
    WRITEINIINTQZW("Consumer", "Answer", 42);
    char name[9];
    LSTRNCPYQZW(name, "consumer of the library", sizeof name - 1);
    name[sizeof name - 1] = '\0';
    char line[64];
    wsprintf(line, "%s %d", static_cast<LPCSTR>(name), GETINIINTQZW("Consumer", "Answer", -1));
    std::printf("%s\n", line);
    return 0;
}
