// Fuzz target: STRINGTOINTQZW against the reference, result and lower-cased text.
// Input: two bytes of base, then the text (cut at its first NUL).
#include <qzwutil.h>
#include <win16/testing.h>

#include "tests/text/text_reference.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    win16::testing::SetCodePage(data[0] & 0x80 ? 932 : 1252);
    const SHORT base = static_cast<SHORT>((data[0] & 0x7F) << 8 | data[1]);
    const std::string value(reinterpret_cast<const char*>(data + 2),
                            strnlen(reinterpret_cast<const char*>(data + 2), size - 2));
    char* text = static_cast<char*>(std::malloc(value.size() + 1));
    std::memcpy(text, value.c_str(), value.size() + 1);
    std::string expected = value;
    const SHORT want = qzwref::StringToInt(expected.data(), base);
    if (STRINGTOINTQZW(text, base) != want || expected != text) std::abort();
    std::free(text);
    return 0;
}
