// format.cpp - fuzzes the word-level positional formatter: any format, any argument words.
//
// Input: the format up to the first NUL (all of it without one), then the argument words.
// The words are padded so that wvsprintf never reads past them (a format byte makes it
// read at most four words). The output buffer is followed by a guard that must stay as it
// was; the result must be the length of the text, at most 1023; RewrittenFormat must be
// terminated within its buffer; the scan's gathering format stays inside its buffer.
#include "text/format.h"

#include "platform/shared_data.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr std::size_t kOutSize = 1024;
constexpr std::size_t kGuardSize = 64;
constexpr unsigned char kGuardByte = 0xA5;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const std::size_t formatLength = nul ? static_cast<std::size_t>(nul - data) : size;
    const std::string format(reinterpret_cast<const char*>(data), formatLength);

    const std::size_t rest = nul ? size - formatLength - 1 : 0;
    std::vector<WORD> words(rest / 2 + 4 * (formatLength + 1), 0);
    if (rest >= 2) std::memcpy(words.data(), nul + 1, rest / 2 * 2);
    const std::vector<WORD> passed = words;

    std::vector<unsigned char> out(kOutSize + kGuardSize, kGuardByte);
    const SHORT n =
        FormatPositionalWords(reinterpret_cast<char*>(out.data()), format.c_str(), words.data());

    for (std::size_t i = kOutSize; i < out.size(); ++i)
        if (out[i] != kGuardByte) std::abort(); // written past the output buffer
    const void* end = std::memchr(out.data(), 0, kOutSize);
    if (end == nullptr) std::abort();
    const std::size_t length = static_cast<const unsigned char*>(end) - out.data();
    if (n < 0 || static_cast<std::size_t>(n) != length || length > kOutSize - 1) std::abort();
    const char* rend = static_cast<const char*>(
        std::memchr(g_Shared.RewrittenFormat, 0, sizeof g_Shared.RewrittenFormat));
    if (rend == nullptr) std::abort();

    // The scan again, into buffers of exactly RewrittenFormat's and the gathering format's
    // sizes on the heap, so that the sanitizer sees a byte written past them. A rejected
    // format moves no word; an accepted one fills a gathering slot for each position.
    std::vector<char> rewritten(kRewrittenFormatSize);
    std::vector<char> gather(kGatherFormatSize, '\0');
    WORD total = 0;
    BYTE map[kWordMapSize];
    ConversionTable table;
    const WORD error =
        ScanPositionalFormat(format.c_str(), map, &total, rewritten.data(), &table, gather.data());
    if (std::strcmp(rewritten.data(), g_Shared.RewrittenFormat) != 0) std::abort();
    if (error > kFormatTooLarge || (error != kFormatOk && (total != 0 || words != passed)))
        std::abort();
    if (total > kMaxMappedWords) std::abort();
    if (error == kFormatOk)
        for (WORD p = 0; p < table.Count; ++p) {
            const char* slot = gather.data() + kGatherSlot * p;
            if (slot[0] != '%' || (slot[1] != 'l' && slot[1] != 'h') || slot[2] == '\0')
                std::abort();
        }
    return 0;
}
