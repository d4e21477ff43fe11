// module_file.cpp - fuzz target: random module files (built-in references and resource
// libraries) loaded from the emulated disk. A file either is refused with a code below 32 or
// loads; a loaded one serves strings of at most 255 bytes, each also found in its RT_STRING
// block of 16 counted strings, finds no entry when it is a resource library, and is gone
// again after its FreeLibrary. A bitmap it serves is a packed DIB whose rows lie inside its
// data, and its block goes with the last FreeResource.
#include "platform/module.h"
#include "tests/support/temp_dir.h"
#include "win16/kernel/packed_dib.h"

#include <win16/testing.h>
#include <win16/win16.h>
#include <win16/world.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string& World() {
    static std::string* dir = [] {
        fs::path root = qzwtest::MakeTempDirectory("qzw-fuzz-module");
        if (root.empty()) std::abort();
        fs::create_directories(root / "c/WINDOWS/SYSTEM");
        fs::create_directories(root / "c/APPS");
        std::ofstream(root / "world.ini") << "[machine]\nwindows=C:\\WINDOWS\n"
                                             "system=C:\\WINDOWS\\SYSTEM\n[drives]\nC=c\n"
                                             "[task]\nprogram=C:\\APPS\\APP.EXE\ncwd=C:\\APPS\n";
        RegisterQzwutilModule(); // a file may name the library
        std::string error;
        if (!win16::world::Boot(root.string(), &error)) std::abort();
        auto* kept = new std::string(root.string());
        std::atexit([] {
            win16::world::Shutdown();
            std::error_code ec;
            fs::remove_all(World(), ec);
        });
        return kept;
    }();
    return *dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = World();
    {
        std::ofstream out(dir + "/c/APPS/FUZZ.DLL", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    HINSTANCE got = LoadLibrary("FUZZ");
    if (got < HINSTANCE_ERROR) {
        if (got == 0) std::abort(); // 0 is never a LoadLibrary error here
        return 0;
    }
    // Ids that a small file can name, and the ends of the range.
    char text[300];
    for (UINT id : {0u, 1u, 7u, 100u, 101u, 255u, 65535u}) {
        std::memset(text, 0x55, sizeof text);
        SHORT length = LoadString(got, id, text, 256);
        if (length < 0 || length > 255 || text[length] != '\0' || text[256] != 0x55) std::abort();
        // The string's block as a resource: 16 counted strings, this one among them.
        HRSRC found = FindResource(got, MAKEINTRESOURCE(id / 16 + 1), RT_STRING);
        if (found == 0) {
            if (length != 0) std::abort();
            continue;
        }
        std::size_t blocks = win16::testing::LiveBlockCount();
        HGLOBAL block = LoadResource(got, found);
        const auto* bytes = static_cast<const unsigned char*>(LockResource(block));
        if (bytes == nullptr) std::abort();
        const DWORD size = SizeofResource(got, found);
        DWORD at = 0;
        for (UINT i = 0; i < 16; ++i) {
            if (at >= size || size - at - 1 < bytes[at]) std::abort();
            if (i == id % 16 &&
                (bytes[at] != length || std::memcmp(bytes + at + 1, text, length) != 0))
                std::abort();
            at += 1 + bytes[at];
        }
        if (at != size) std::abort();
        UnlockResource(block);
        if (FreeResource(block) != 0 || win16::testing::LiveBlockCount() != blocks) std::abort();
    }
    for (LPCSTR name : {LPCSTR("A"), LPCSTR("LOGO"), MAKEINTRESOURCE(1), MAKEINTRESOURCE(12)}) {
        HRSRC found = FindResource(got, name, RT_BITMAP);
        if (found == 0) continue;
        std::size_t blocks = win16::testing::LiveBlockCount();
        HGLOBAL block = LoadResource(got, found);
        const char* bytes = static_cast<const char*>(LockResource(block));
        if (bytes == nullptr) std::abort();
        if (win16::CheckPackedDib(std::string_view(bytes, SizeofResource(got, found))) != nullptr)
            std::abort();
        UnlockResource(block);
        if (FreeResource(block) != 0 || win16::testing::LiveBlockCount() != blocks) std::abort();
    }
    bool resources = GetModuleHandle("FUZZ") == got;
    if (resources && GetProcAddress(got, MAKEINTRESOURCE(1)) != nullptr) std::abort();
    FreeLibrary(got);
    if (GetModuleUsage(got) != 0) std::abort();
    return 0;
}
