// Fuzzes wvsprintf: the input is a NUL-terminated format followed by argument words. The
// output buffer is exactly the platform's 1024 bytes, with a guard after it that must stay
// untouched; the result must be the length stored, and only an output at the limit may be
// cut. The argument types the format reads fit a buffer of one byte per "%".
#include <win16/win16.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kBuffer = 1024;
constexpr std::size_t kGuard = 256;
constexpr char kGuardByte = '\xA5';

// Far pointers in the words would be random selectors; a few point at real text so that
// %s reaches strings, the rest map to nothing or to whatever a selector names. The text
// lives in a global block, whose selector's limit is the block: a random offset under that
// selector stays inside it. (A host address would travel through a 64 KiB tile, and a
// random offset in the tile would name memory the harness does not own.)
const char kText[] = "fuzz text \x81\x40 with a double-byte character";

const char* Text() {
    static char* text = [] {
        char* p = static_cast<char*>(GlobalLock(GlobalAlloc(GMEM_FIXED, sizeof kText)));
        if (p == nullptr) std::abort();
        std::memcpy(p, kText, sizeof kText);
        return p;
    }();
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t* nul = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    std::size_t format_len = nul ? std::size_t(nul - data) : size;
    std::vector<char> format(data, data + format_len);
    format.push_back('\0');

    // Four words per format byte is more than any format can read (a "%f" is two bytes).
    std::vector<WORD> words(4 * (format_len + 1), 0);
    std::size_t rest = nul ? size - format_len - 1 : 0;
    std::memcpy(words.data(), nul ? nul + 1 : data, std::min(rest, words.size() * sizeof(WORD)));
    if (!words.empty() && format_len % 3 == 0) {
        DWORD far = MapLS(Text());
        words[0] = LOWORD(far);
        words[1] = HIWORD(far);
    }

    std::vector<char> out(kBuffer + kGuard, kGuardByte);
    SHORT n = wvsprintf(out.data(), format.data(), words.data());
    for (std::size_t i = kBuffer; i < out.size(); ++i)
        if (out[i] != kGuardByte) std::abort();
    if (n < 0 || n > 1023 || std::size_t(n) != std::strlen(out.data())) std::abort();
    // Only an output at the limit can have left something out.
    if (FormattedOutputIsCut(format.data(), words.data()) && n != 1023) std::abort();

    // The C types of the arguments the format reads: one per conversion, so at most one
    // per "%", into a buffer of exactly that many bytes; their words fit the padded list.
    const auto percents = static_cast<SHORT>(std::count(format.begin(), format.end(), '%'));
    std::vector<char> types(std::max<SHORT>(percents, 1));
    SHORT count = FormatArgumentTypes(format.data(), types.data(), percents);
    if (count < 0 || count > percents) std::abort();
    std::size_t read = 0;
    for (SHORT i = 0; i < count; ++i) {
        const char* type = std::strchr("ilpd", types[i]);
        if (types[i] == '\0' || type == nullptr) std::abort();
        read += type[0] == 'i' ? 1 : type[0] == 'd' ? 4 : 2;
    }
    if (read > words.size()) std::abort();
    return 0;
}
