// Fuzz target: LSTRTOKQZW over random text and delimiters. Tokens are never empty and never
// outside the text, the position stays inside it, and NULs land only where the text had a
// delimiter byte.
// Input: one control byte (code page, and whether the delimiters change per call), then the
// delimiters and the text separated by the first 0xFF byte.
#include <qzwutil.h>
#include <win16/testing.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    win16::testing::SetCodePage(data[0] & 1 ? 932 : 1252);
    const bool rotate = data[0] & 2;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const std::size_t n = size - 1;
    const void* cut = std::memchr(bytes, '\xFF', n);
    const std::size_t split = cut ? static_cast<const char*>(cut) - bytes : n;
    std::string delimiters(bytes, strnlen(bytes, split));
    const std::string original(bytes + (cut ? split + 1 : n),
                               strnlen(bytes + (cut ? split + 1 : n), cut ? n - split - 1 : 0));
    const std::size_t length = original.size();
    char* text = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(text, original.c_str(), length + 1);

    // What the text must look like: the original with a NUL at each delimiter that ended a
    // token.
    std::string expected = original;
    LPSTR position = text;
    const char* previousEnd = text;
    for (std::size_t call = 0; call <= length + 1; ++call) {
        LPSTR before = position;
        LPSTR token = LSTRTOKQZW(&position, delimiters.c_str());
        if (token == nullptr) {
            Check(position == before);
            break;
        }
        Check(token >= previousEnd && token < text + length);
        Check(*token != '\0');
        for (const char* p = before; p < token; ++p)
            Check(delimiters.find(*p) != std::string::npos);
        char* end = token + std::strlen(token);
        Check(end <= text + length);
        if (end == text + length) {
            Check(position == end);
        } else {
            Check(position == end + 1);
            const std::size_t at = static_cast<std::size_t>(end - text);
            Check(delimiters.find(original[at]) != std::string::npos);
            expected[at] = '\0';
        }
        previousEnd = position;
        if (rotate && !delimiters.empty()) delimiters = delimiters.substr(1) + delimiters[0];
    }
    Check(std::memcmp(text, expected.data(), length + 1) == 0);
    std::free(text);
    return 0;
}
