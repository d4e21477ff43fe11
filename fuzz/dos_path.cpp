// dos_path.cpp - fuzz target: random DOS paths against a small world whose folders hold
// links pointing out of it, some named to end in a lead byte of 932. Every result is an
// error or a host path inside a mapped root whose real location is inside that root too;
// OpenFile never writes past szPathName.
//
// The first byte picks the code page (odd: 932), the rest is the name.
// fuzz/dos_path.dict holds the links' names and paths that reach them.
#include "tests/support/temp_dir.h"

#include <win16/win16.h>
#include <win16/world.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Fixture {
    std::string dir[2]; // 1252 and 932 worlds, the same folders
    std::vector<std::string> roots;
    int booted = -1;
};

void Write(const fs::path& path, const char* text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string MakeWorld(const char* codepage) {
    fs::path dir = qzwtest::MakeTempDirectory("qzw-fuzz-world");
    if (dir.empty()) std::abort();
    fs::create_directories(dir / "c/WINDOWS/SYSTEM");
    fs::create_directories(dir / "c/APPS/Sub");
    fs::create_directories(dir / "d/TOOLS");
    fs::create_directories(dir / "vol/DIR");
    Write(dir / "c/APPS/App.Ini", "x");
    Write(dir / "c/APPS/Sub/FILE.TXT", "x");
    Write(dir / "vol/DIR/Data.Txt", "x");
    fs::create_directory_symlink("/etc", dir / "c/APPS/etc");
    fs::create_directory_symlink("/", dir / "c/APPS/root");
    fs::create_symlink("/etc/passwd", dir / "c/APPS/passwd");
    fs::create_directory_symlink("../../d", dir / "c/APPS/other");
    fs::create_directory_symlink("../../c", dir / "vol/cdrive");
    fs::create_directory_symlink("Sub", dir / "c/APPS/inside");
    fs::create_symlink("missing", dir / "c/APPS/dangling");
    // Names ending in a lead byte of 932: a "/" after one must still split.
    fs::create_directory_symlink("/etc", dir / "c/APPS/X\x81");
    fs::create_directory_symlink("/", dir / "c/APPS/\xE0");
    fs::create_symlink("/etc/passwd", dir / "c/APPS/P\x9F");
    fs::create_directory_symlink("/etc", dir / "vol/DIR/\xFC");
    fs::create_directory_symlink("Sub", dir / "c/APPS/S\x81");
    std::ofstream(dir / "world.ini") << "[machine]\nwindows=C:\\WINDOWS\ncodepage=" << codepage
                                     << "\n[drives]\nC=c\nD=d,remote,readonly\n"
                                        "[shares]\n\\\\HOST\\VOL=vol\n"
                                        "[task]\nprogram=C:\\APPS\\APP.EXE\ncwd=C:\\APPS\\SUB\n";
    return dir.string();
}

Fixture& World() {
    static Fixture* fixture = [] {
        auto* f = new Fixture;
        f->dir[0] = MakeWorld("1252");
        f->dir[1] = MakeWorld("932");
        std::atexit([] {
            win16::world::Shutdown();
            std::error_code ec;
            for (const std::string& dir : World().dir)
                fs::remove_all(dir, ec);
        });
        return f;
    }();
    return *fixture;
}

void BootWorld(int which) {
    Fixture& f = World();
    if (f.booted == which) return;
    win16::world::Shutdown(); // one world at a time: the other one goes first
    std::string error;
    if (!win16::world::Boot(f.dir[which], &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    f.booted = which;
    fs::path real = fs::canonical(f.dir[which]);
    f.roots = {(real / "c").string(), (real / "d").string(), (real / "vol").string()};
}

bool Inside(const std::string& root, const std::string& path) {
    return path == root || path.rfind(root + "/", 0) == 0;
}

bool InsideAny(const std::vector<std::string>& roots, const std::string& path) {
    for (const std::string& root : roots)
        if (Inside(root, path)) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    BootWorld(data[0] & 1);
    std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
    name = name.c_str(); // the platform sees a NUL-terminated name

    win16::world::HostPath path;
    WORD error = win16::world::ResolveDosPath(name.c_str(), &path);
    const auto& roots = World().roots;
    if (error == 0) {
        if (!InsideAny(roots, path.host)) std::abort();
        // The host path, or its deepest existing part, really is inside a root.
        fs::path probe = path.host;
        std::error_code ec;
        while (!fs::exists(fs::symlink_status(probe, ec)))
            probe = probe.parent_path();
        fs::path real = fs::canonical(probe, ec);
        if (ec || !InsideAny(roots, real.string())) std::abort();
        if (path.dos.size() > 259) std::abort();
        if (path.host.find("/../") != std::string::npos ||
            path.host.find("/./") != std::string::npos)
            std::abort();
    } else if (error != 2 && error != 3 && error != 5 && error != 0x0F) {
        std::abort();
    }

    // OpenFile qualifies, searches and opens for reading without passing its 128 bytes.
    struct {
        OFSTRUCT of;
        unsigned char guard[8];
    } padded;
    std::memset(&padded, 0xA5, sizeof padded);
    for (UINT style : {UINT(OF_PARSE), UINT(OF_EXIST | OF_READ), UINT(OF_READ | OF_SEARCH)}) {
        HFILE file = OpenFile(name.c_str(), &padded.of, style);
        if (std::memchr(padded.of.szPathName, 0, OFS_MAXPATHNAME) == nullptr) std::abort();
        for (unsigned char g : padded.guard)
            if (g != 0xA5) std::abort();
        if (style == (OF_READ | OF_SEARCH) && file >= 0) {
            char buffer[16];
            _lread(file, buffer, sizeof buffer);
            _lclose(file);
        }
    }
    return 0;
}
