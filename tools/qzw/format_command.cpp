// qzw format FORMAT ARG... - the positional formatter, _LWSPRINTFQZW, called through its
// export.
//
// The arguments become the 16-bit argument words a Win16 caller would push: i and c one
// word, l two (low first), s a far pointer (two words), f a double (four words). The export
// is the C-callable form: it reads C arguments, each with the type of the conversion that
// takes it (platform: PackArgumentWords). So the words are handed over as the routine will
// read them: the formatter's scan gives the plain format it reads the arguments with (for a
// good format the gathering format, one conversion per position; for a bad one the rewritten
// format, the arguments in the given order), and each conversion of that format takes the
// next words as its type. The routine then sees the words that a Win16 caller would have
// pushed, whatever the types given: none is ever taken as a type it is not.
#include "tools/qzw/call_invoke.h"
#include "tools/qzw/commands.h"
#include "tools/qzw/format_tail.h"

#include "text/format.h"

#include <qzwutil.h>
#include <win16/win16.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace qzw {
namespace {

using call::Extra;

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
            throw std::invalid_argument(
                "argument '" + arg + "': expected one character of one byte" +
                (value.empty() ? std::string()
                               : " (" + std::to_string(value.size()) + " bytes given)"));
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

// The C arguments that the routine reads for its format, made from the argument words in
// order; words it reads beyond them read as 0.
std::vector<Extra> ArgumentsFromWords(const call::FormatTail& reads,
                                      const std::vector<WORD>& words) {
    std::vector<Extra> tail;
    std::size_t next = 0;
    auto word = [&] { return next < words.size() ? words[next++] : WORD(0); };
    for (std::size_t i = 0; i < reads.Count(); ++i) {
        Extra extra{};
        extra.type = reads.TypeOf(i);
        switch (extra.type) {
        case Extra::Type::Int:
            extra.integer = word();
            break;
        case Extra::Type::Long: {
            const WORD low = word();
            extra.integer = static_cast<std::int32_t>(MAKELONG(low, word()));
            break;
        }
        case Extra::Type::Pointer: {
            const WORD offset = word();
            extra.pointer = MapSL(MAKELONG(offset, word()));
            break;
        }
        case Extra::Type::Double: {
            WORD w[4];
            for (WORD& one : w)
                one = word();
            std::memcpy(&extra.number, w, sizeof w);
            break;
        }
        }
        tail.push_back(extra);
    }
    return tail;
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
    const call::FormatTail reads(options.format.c_str());
    // A good format names positions 1 to n: each needs its argument.
    std::vector<Extra::Type> given;
    for (const std::string& arg : options.arguments)
        call::TailTypeOf(arg[0], &given.emplace_back());
    const call::TailFault fault = reads.Check(given, call::TailForm::Words);
    if (fault.too_large) {
        // The routine would print the format cut, or its arguments out of place.
        std::fprintf(stderr, "qzw format: %s\n", fault.what.c_str());
        return kExitFailed;
    }
    if (fault.found) {
        std::fprintf(stderr, "qzw format: %s (see 'qzw format --help')\n", fault.what.c_str());
        return kExitUsage;
    }
    std::vector<Extra> tail = ArgumentsFromWords(reads, words);
    char out[1024]; // wvsprintf writes at most 1023 bytes and the NUL
    call::Value args[2];
    args[0].pointer = out;
    args[1].pointer = const_cast<char*>(options.format.c_str());
    call::Value result;
    call::Invoke<decltype(&_LWSPRINTFQZW)>(reinterpret_cast<FARPROC>(&_LWSPRINTFQZW), args,
                                           tail.data(), tail.size(), &result);
    // The count cannot tell an output of exactly 1023 bytes from a cut one: the same words,
    // placed as the routine places them, are formatted once more to see.
    std::vector<WORD> placed(words);
    placed.resize(words.size() + 2 * kRewrittenFormatSize); // words read beyond them are 0
    LPCSTR plain = options.format.c_str();
    ReorderArguments(&plain, placed.data());
    if (FormattedOutputIsCut(plain, placed.data())) {
        std::fprintf(stderr,
                     "qzw format: the output is longer than %d bytes, the most the formatter "
                     "writes; it would be cut\n",
                     static_cast<int>(sizeof out - 1));
        return kExitFailed;
    }
    std::printf("%s\n", out);
    return kExitOk;
}

} // namespace qzw
