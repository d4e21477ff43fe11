// Differential fuzz target: the fast searches and the comparisons against the
// character-by-character reference, in both code pages.
//
// Input: one control byte (bit 0 code page, bit 1 alphabet, bits 2-6 high byte of the
// sought character, bit 7 text placed at the end of a page), one count byte, then the text
// and the pattern separated by the first 0xFF byte. With the narrow alphabet an input byte
// below 0xE0 picks one of the bytes that matter in code page 932, and a byte from 0xE0 to
// 0xFE repeats the byte before it 4 to 124 times, so that short inputs make long runs of
// lead bytes across the 64-byte blocks of the searches.
#include <qzwutil.h>
#include <win16/testing.h>

#include "tests/text/text_reference.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kNarrow[] = {'a',    'A',    '\\',   '\x81', '\x9F', '\xE0', '\xFC', '\x40',
                        '\x5C', '\x80', '\xA0', '\xFD', ' ',    'b',    '\x95', 'x'};

std::string Decode(const std::uint8_t* p, std::size_t n, bool narrow) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (narrow && p[i] >= 0xE0) {
            if (!s.empty()) s.append(std::size_t(p[i] - 0xE0 + 1) * 4, s.back());
            continue;
        }
        char c = narrow ? kNarrow[p[i] % sizeof kNarrow] : static_cast<char>(p[i]);
        if (c != '\0') s += c;
    }
    return s;
}

// Readable pages followed by one that may not be read, set up once: a text copied so that
// its NUL is the last readable byte leaves a search no slack at all.
constexpr std::size_t kPageEndArea = 4 * 4096;
char* PageEnd() {
    static char* end = [] {
        const long page = sysconf(_SC_PAGESIZE);
        const std::size_t readable = (kPageEndArea + page - 1) / page * page;
        void* map = mmap(nullptr, readable + page, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) std::abort();
        char* base = static_cast<char*>(map);
        if (mprotect(base + readable, page, PROT_NONE) != 0) std::abort();
        return base + readable;
    }();
    return end;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t control = data[0], countByte = data[1];
    data += 2;
    size -= 2;
    std::size_t split = 0;
    while (split < size && data[split] != 0xFF)
        ++split;
    const bool narrow = control & 2;
    // Exact-size heap copies, so that reading past a NUL is caught.
    const std::string textValue = Decode(data, split, narrow);
    const std::string patternValue =
        split < size ? Decode(data + split + 1, size - split - 1, narrow) : std::string();
    const bool atPageEnd = (control & 0x80) && textValue.size() < kPageEndArea;
    char* text = atPageEnd ? PageEnd() - textValue.size() - 1
                           : static_cast<char*>(std::malloc(textValue.size() + 1));
    char* pattern = static_cast<char*>(std::malloc(patternValue.size() + 1));
    std::memcpy(text, textValue.c_str(), textValue.size() + 1);
    std::memcpy(pattern, patternValue.c_str(), patternValue.size() + 1);

    win16::testing::SetCodePage(control & 1 ? 932 : 1252);
    const WORD character =
        static_cast<WORD>((control >> 2 & 0x1F) << 8 | static_cast<std::uint8_t>(pattern[0]));
    Check(LSTRCHRQZW(text, character) == qzwref::Chr(text, character));
    Check(LSTRRCHRQZW(text, character) == qzwref::Rchr(text, character));
    Check(LSTRSTRQZW(text, pattern) == qzwref::Str(text, pattern));
    const SHORT count = static_cast<SHORT>(static_cast<std::int8_t>(countByte));
    Check(LSTRNCMPQZW(text, pattern, static_cast<UINT>(count)) ==
          qzwref::Ncmp(text, pattern, static_cast<WORD>(count), false));
    Check(LSTRNCMPIQZW(text, pattern, count) == qzwref::Ncmp(text, pattern, count, true));

    if (!atPageEnd) std::free(text);
    std::free(pattern);
    return 0;
}
