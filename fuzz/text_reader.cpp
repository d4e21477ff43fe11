// Fuzz target: the text reader and the keyed-line search over random file bytes. Lines read
// with FILEGETSQZW into an exactly sized heap buffer (so any write past it is caught) and
// bytes read with FILEGETCQZW match a byte-by-byte reader of the documented rules; the
// search's result matches the plain search (that reader, LSKIPSPACEQZW, LSTRTOKQZW and
// lstrcmpi on every line); the result buffer is never written past its size, nor at all
// on failure.
// Input: one control byte (bit 0 code page 932, bit 1 a second key, bits 2-7 pick the line
// size and the result size), then the first key, the second key and the delimiters, each
// ended by a 0xFF byte; the rest is the file.
#include "tests/runtime/text_reader_reference.h"
#include "tests/support/temp_dir.h"

#include <qzwutil.h>
#include <win16/testing.h>
#include <win16/world.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

using qzwref::ReferenceReader;
using qzwref::ReferenceSearch;

void Check(bool ok) {
    if (!ok) std::abort();
}

struct FuzzWorld {
    std::string dir;
    std::string file;
    FuzzWorld() {
        dir = qzwtest::MakeTempDirectory("qzw-fuzz");
        Check(!dir.empty());
        std::filesystem::create_directories(dir + "/c/APPS");
        std::filesystem::create_directories(dir + "/c/WINDOWS/SYSTEM");
        std::ofstream(dir + "/world.ini") << "[machine]\nwindows=C:\\WINDOWS\n"
                                             "system=C:\\WINDOWS\\SYSTEM\n[drives]\nC=c\n"
                                             "[task]\nprogram=C:\\APPS\\APP.EXE\ncwd=C:\\APPS\n";
        file = dir + "/c/APPS/FUZZ.TXT";
        std::string error;
        Check(win16::world::Boot(dir, &error));
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(World().dir, ignored);
        });
    }
    // Never destroyed, so the exit handler still finds the directory.
    static FuzzWorld& World() {
        static FuzzWorld* world = new FuzzWorld;
        return *world;
    }
};

// The next field ended by 0xFF, or the rest.
std::string Field(const std::uint8_t*& p, const std::uint8_t* end) {
    const void* cut = std::memchr(p, 0xFF, static_cast<std::size_t>(end - p));
    const std::uint8_t* stop = cut ? static_cast<const std::uint8_t*>(cut) : end;
    std::string out(reinterpret_cast<const char*>(p), static_cast<std::size_t>(stop - p));
    p = cut ? stop + 1 : end;
    return out.substr(0, out.find('\0'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    FuzzWorld& world = FuzzWorld::World();
    const std::uint8_t control = data[0];
    win16::testing::SetCodePage(control & 1 ? 932 : 1252);
    const std::uint8_t* p = data + 1;
    const std::uint8_t* end = data + size;
    const std::string first = Field(p, end);
    const std::string second = Field(p, end);
    const std::string delimiters = Field(p, end);
    const std::string bytes(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
    {
        std::ofstream out(world.file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const int sizes[] = {1, 2, 3, 4, 7, 16, 255, 256, 511, 512, 513, 1000};
    const int lineSize = sizes[(control >> 2) % 12];
    const std::size_t before = win16::testing::LiveBlockCount();

    // Lines and bytes, mixed by the bytes of the file itself.
    HGLOBAL record = FILEOPENQZW("FUZZ.TXT", OF_READ);
    Check(record != 0);
    ReferenceReader reference{bytes};
    std::string expected;
    for (unsigned call = 0;; ++call) {
        if (call % 5 == 4) {
            Check(FILEGETCQZW(record) == reference.GetC());
            continue;
        }
        char* line = static_cast<char*>(std::malloc(static_cast<std::size_t>(lineSize)));
        LPSTR r = FILEGETSQZW(line, static_cast<SHORT>(lineSize), record);
        bool isBuffer = reference.GetS(&expected, lineSize);
        Check(r == (isBuffer ? line : nullptr));
        Check(std::memchr(line, 0, static_cast<std::size_t>(lineSize)) != nullptr);
        Check(std::strcmp(line, expected.substr(0, expected.find('\0')).c_str()) == 0);
        std::free(line);
        if (!isBuffer) break;
    }
    Check(FILECLOSEQZW(record) == 0);

    // The search.
    const int resultSize = 1 + (control >> 2) * 5;
    char* result = static_cast<char*>(std::malloc(static_cast<std::size_t>(resultSize)));
    std::memset(result, 0x5A, static_cast<std::size_t>(resultSize));
    const char* secondKey = control & 2 ? second.c_str() : nullptr;
    SHORT length =
        SEARCHFORSTRINGBYKEYSQZW(first.c_str(), secondKey, "FUZZ.TXT", delimiters.c_str(), result,
                                 static_cast<SHORT>(resultSize));
    auto value = ReferenceSearch(bytes, first.c_str(), secondKey, delimiters.c_str());
    if (value && value->size() < static_cast<std::size_t>(resultSize)) {
        Check(length == static_cast<SHORT>(value->size()));
        Check(std::memcmp(result, value->c_str(), value->size() + 1) == 0);
    } else {
        Check(length == -1);
        for (int i = 0; i < resultSize; ++i)
            Check(result[i] == 0x5A);
    }
    std::free(result);
    Check(win16::testing::LiveBlockCount() == before);
    return 0;
}
