// qzw format FORMAT ARG... - the positional formatter with typed arguments.
//
// The arguments become the 16-bit argument words a Win16 caller would push: i and c one
// word, l two (low first), s a far pointer (two words), f a double (four words).
#include "tools/qzw/commands.h"

#include "text/format.h"

#include <win16/win16.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace qzw {
namespace {

long long ParseInteger(const std::string& text, long long lo, long long hi,
                       const std::string& arg) {
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || errno == ERANGE || v < lo || v > hi)
        throw std::invalid_argument("argument '" + arg + "': expected an integer from " +
                                    std::to_string(lo) + " to " + std::to_string(hi));
    return v;
}

// Appends the words of one typed argument; `strings` keeps the texts alive and in place.
void AppendArgument(const std::string& arg, std::vector<WORD>& words,
                    std::vector<std::string>& strings) {
    if (arg.size() < 2 || arg[1] != ':')
        throw std::invalid_argument("argument '" + arg +
                                    "': expected TYPE:VALUE with TYPE one of i l c s f");
    const std::string value = arg.substr(2);
    switch (arg[0]) {
    case 'i':
        words.push_back(static_cast<WORD>(ParseInteger(value, -32768, 65535, arg)));
        return;
    case 'l': {
        auto v = static_cast<DWORD>(ParseInteger(value, INT32_MIN, UINT32_MAX, arg));
        words.push_back(LOWORD(v));
        words.push_back(HIWORD(v));
        return;
    }
    case 'c':
        if (value.size() != 1)
            throw std::invalid_argument("argument '" + arg + "': expected one character");
        words.push_back(static_cast<BYTE>(value[0]));
        return;
    case 's': {
        DWORD far = MapLS(strings.emplace_back(value).c_str());
        words.push_back(LOWORD(far));
        words.push_back(HIWORD(far));
        return;
    }
    case 'f': {
        char* end = nullptr;
        double d = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0')
            throw std::invalid_argument("argument '" + arg + "': expected a number");
        WORD w[4];
        std::memcpy(w, &d, sizeof w);
        words.insert(words.end(), w, w + 4);
        return;
    }
    default:
        throw std::invalid_argument("argument '" + arg + "': unknown type '" +
                                    std::string(1, arg[0]) + "' (use i l c s f)");
    }
}

} // namespace

int RunFormat(const FormatOptions& options) {
    std::vector<WORD> words;
    std::vector<std::string> strings;
    strings.reserve(options.arguments.size()); // texts must not move once mapped
    try {
        for (const std::string& arg : options.arguments)
            AppendArgument(arg, words, strings);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "qzw format: %s\n", e.what());
        return kExitUsage;
    }
    // A good format names positions 1 to n: each needs its argument.
    BYTE word_map[kWordMapSize];
    WORD total_words = 0;
    char rewritten[kRewrittenFormatSize];
    ConversionTable table{};
    if (ScanPositionalFormat(options.format.c_str(), word_map, &total_words, rewritten, &table,
                             nullptr) == kFormatOk &&
        options.arguments.size() < table.Count) {
        std::fprintf(stderr,
                     "qzw format: the format names %u argument%s, %zu given (see 'qzw format "
                     "--help')\n",
                     static_cast<unsigned>(table.Count), table.Count == 1 ? "" : "s",
                     options.arguments.size());
        return kExitUsage;
    }
    // wvsprintf reads as many words as the format asks for; a bad format's missing ones
    // read as 0.
    words.resize(words.size() + 4 * (options.format.size() + 1), 0);
    char out[1024];
    FormatPositionalWords(out, options.format.c_str(), words.data());
    std::printf("%s\n", out);
    return kExitOk;
}

} // namespace qzw
