// wsprintf.cpp - wvsprintf (USER.421) over 16-bit argument words, wsprintf (USER.420), and
// the host's packing of C arguments into such words.
#include "kernel/selector.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace win16 {
namespace {

// The platform's largest output; the buffer holds this plus the NUL.
constexpr std::size_t kOutputLimit = 1023;
// Widths and precisions are clamped here: no field can be wider than the output.
constexpr unsigned kFieldLimit = kOutputLimit;

enum class Render : BYTE {
    Char,
    Signed,
    Unsigned,
    Octal,
    HexLower,
    HexUpper,
    String,
    Pointer,
    Double,
    Nothing
};

// The conversion letters, the argument words each reads (without and with "l") and how it
// prints. The library's positional formatter counts words by the same rules, so the two
// must never disagree.
struct Conversion {
    char letter;
    BYTE words;
    BYTE long_words;
    Render render;
};
constexpr Conversion kConversions[] = {
    {'c', 1, 1, Render::Char},     {'n', 1, 1, Render::Nothing},  {'d', 1, 2, Render::Signed},
    {'i', 1, 2, Render::Signed},   {'u', 1, 2, Render::Unsigned}, {'o', 1, 2, Render::Octal},
    {'x', 1, 2, Render::HexLower}, {'X', 1, 2, Render::HexUpper}, {'s', 2, 2, Render::String},
    {'S', 2, 2, Render::String},   {'p', 2, 2, Render::Pointer},  {'e', 4, 4, Render::Double},
    {'E', 4, 4, Render::Double},   {'f', 4, 4, Render::Double},   {'g', 4, 4, Render::Double},
    {'G', 4, 4, Render::Double},
};

struct ConversionIndex {
    const Conversion* by_byte[256];
};
constexpr ConversionIndex MakeConversionIndex() {
    ConversionIndex index{};
    for (const Conversion& c : kConversions)
        index.by_byte[static_cast<BYTE>(c.letter)] = &c;
    return index;
}
constexpr ConversionIndex kConversionIndex = MakeConversionIndex();

// One field: %[-][#][0][width][.prec][l|h]type. Flags are taken in any order and a run of
// size prefixes counts as long when its last byte is "l", as the positional formatter
// judges by the byte just before the letter.
struct Field {
    bool left = false;
    bool alternate = false;
    bool zero_pad = false;
    bool is_long = false;
    bool has_precision = false;
    unsigned width = 0;
    unsigned precision = 0;
    const Conversion* conversion = nullptr; // nullptr: the letter prints as itself
    char letter = 0;                        // 0: the format ended inside the field
    unsigned words = 0;
};

unsigned ReadNumber(const char*& p) {
    unsigned value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value < kFieldLimit) value = value * 10 + unsigned(*p - '0');
    return value < kFieldLimit ? value : kFieldLimit;
}

// The general case of ParseField, kept out of line so that the common bare field stays
// small where it is parsed.
[[gnu::noinline]] const char* ParseFullField(const char* p, Field& f) {
    for (;; ++p) {
        if (*p == '-')
            f.left = true;
        else if (*p == '#')
            f.alternate = true;
        else if (*p == '0')
            f.zero_pad = true;
        else
            break;
    }
    f.width = ReadNumber(p);
    if (*p == '.') {
        ++p;
        f.has_precision = true;
        f.precision = ReadNumber(p);
    }
    for (; *p == 'l' || *p == 'h'; ++p)
        f.is_long = *p == 'l';
    f.letter = *p;
    if (!*p) return p;
    f.conversion = kConversionIndex.by_byte[static_cast<BYTE>(*p)];
    if (f.conversion) f.words = f.is_long ? f.conversion->long_words : f.conversion->words;
    return p + 1;
}

// p is just past the "%"; returns the byte after the field. Most fields are a letter with
// at most one size prefix: flags, width and precision bytes are never letters, so a known
// letter at p or p + 1 decides the field at once.
inline const char* ParseField(const char* p, Field& f) {
    const Conversion* c = kConversionIndex.by_byte[static_cast<BYTE>(p[0])];
    if (c) {
        f.conversion = c;
        f.letter = p[0];
        f.words = c->words;
        return p + 1;
    }
    if (p[0] == 'l' || p[0] == 'h') {
        c = kConversionIndex.by_byte[static_cast<BYTE>(p[1])];
        if (c) {
            f.is_long = p[0] == 'l';
            f.conversion = c;
            f.letter = p[1];
            f.words = f.is_long ? c->long_words : c->words;
            return p + 2;
        }
    }
    return ParseFullField(p, f);
}

// Bytes before the next "%" or the NUL. Runs in formats are mostly short: a few bytes are
// walked before a library call is worth its cost.
std::size_t LiteralRun(const char* p) {
    for (std::size_t i = 0; i < 16; ++i)
        if (p[i] == '\0' || p[i] == '%') return i;
    return 16 + std::strcspn(p + 16, "%");
}

class Output {
public:
    explicit Output(char* out) : out_(out) {}
    void Put(char c) {
        if (n_ < kOutputLimit)
            out_[n_++] = c;
        else
            cut_ = true;
    }
    void Put(const char* s, std::size_t len) {
        if (len > kOutputLimit - n_) {
            len = kOutputLimit - n_;
            cut_ = true;
        }
        if (!len) return;
        std::memcpy(out_ + n_, s, len);
        n_ += len;
    }
    void Repeat(char c, std::size_t count) {
        if (count > kOutputLimit - n_) {
            count = kOutputLimit - n_;
            cut_ = true;
        }
        if (!count) return; // the common case: no padding
        std::memset(out_ + n_, c, count);
        n_ += count;
    }
    // Short texts (numbers, most strings, literal runs) cost less as two overlapping
    // fixed-size copies than as a call; neither reads or writes outside the text. All
    // loads come before the stores, as in memcpy, for a source inside the output.
    void PutShort(const char* s, std::size_t len) {
        if (len > 16 || len > kOutputLimit - n_) return Put(s, len);
        char* to = out_ + n_;
        if (len >= 8) {
            std::uint64_t head, tail;
            std::memcpy(&head, s, 8);
            std::memcpy(&tail, s + len - 8, 8);
            std::memcpy(to, &head, 8);
            std::memcpy(to + len - 8, &tail, 8);
        } else if (len >= 4) {
            std::uint32_t head, tail;
            std::memcpy(&head, s, 4);
            std::memcpy(&tail, s + len - 4, 4);
            std::memcpy(to, &head, 4);
            std::memcpy(to + len - 4, &tail, 4);
        } else if (len != 0) {
            const char first = s[0], middle = s[len / 2], last = s[len - 1];
            to[0] = first;
            to[len / 2] = middle;
            to[len - 1] = last;
        }
        n_ += len;
    }
    // prefix, then zeros, then body, padded to the field's width.
    void PutPadded(const Field& f, const char* prefix, std::size_t prefix_len, std::size_t zeros,
                   const char* body, std::size_t body_len) {
        if (f.width <= prefix_len + body_len && zeros == 0) { // the common case: no padding
            if (prefix_len) PutShort(prefix, prefix_len);
            PutShort(body, body_len);
            return;
        }
        PutPaddedField(f, prefix, prefix_len, zeros, body, body_len);
    }
    [[gnu::noinline]] void PutPaddedField(const Field& f, const char* prefix,
                                          std::size_t prefix_len, std::size_t zeros,
                                          const char* body, std::size_t body_len) {
        std::size_t used = prefix_len + zeros + body_len;
        std::size_t pad = f.width > used ? f.width - used : 0;
        if (!f.left && !f.zero_pad) Repeat(' ', pad);
        Put(prefix, prefix_len);
        Repeat('0', zeros + (!f.left && f.zero_pad ? pad : 0));
        Put(body, body_len);
        if (f.left) Repeat(' ', pad);
    }
    std::size_t Finish() {
        out_[n_] = '\0';
        return n_;
    }
    // Whether anything was left out at the limit.
    bool Cut() const { return cut_; }

private:
    bool cut_ = false;
    char* out_;
    std::size_t n_ = 0;
};

class WordReader {
public:
    explicit WordReader(LPCVOID args) : p_(static_cast<const BYTE*>(args)) {}
    // A list that is not there reads as zeros rather than faulting.
    WORD Next() {
        if (!p_) return 0;
        WORD w;
        std::memcpy(&w, p_, sizeof w);
        p_ += sizeof w;
        return w;
    }
    DWORD NextDword() {
        DWORD lo = Next();
        return lo | DWORD(Next()) << 16;
    }

private:
    const BYTE* p_;
};

const char kHexLower[] = "0123456789abcdef";
const char kHexUpper[] = "0123456789ABCDEF";

// "00" to "99": decimal digits two at a time.
struct DigitPairs {
    char text[200];
};
constexpr DigitPairs MakeDigitPairs() {
    DigitPairs pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs.text[2 * i] = char('0' + i / 10);
        pairs.text[2 * i + 1] = char('0' + i % 10);
    }
    return pairs;
}
constexpr DigitPairs kDigitPairs = MakeDigitPairs();

// A constant base lets the compiler divide by multiplication; decimal, the usual base, is
// done two digits per step.
template <unsigned kBase> std::size_t FormatDigitsIn(DWORD value, const char* digits, char* end) {
    char* p = end;
    if constexpr (kBase == 10) {
        while (value >= 100) {
            const DWORD pair = value % 100;
            value /= 100;
            p -= 2;
            p[0] = kDigitPairs.text[2 * pair];
            p[1] = kDigitPairs.text[2 * pair + 1];
        }
        if (value >= 10) {
            p -= 2;
            p[0] = kDigitPairs.text[2 * value];
            p[1] = kDigitPairs.text[2 * value + 1];
        } else {
            *--p = char('0' + value);
        }
    } else {
        do {
            *--p = digits[value % kBase];
            value /= kBase;
        } while (value);
    }
    return std::size_t(end - p);
}

std::size_t FormatDigits(DWORD value, unsigned base, const char* digits, char* end) {
    switch (base) {
    case 8:
        return FormatDigitsIn<8>(value, digits, end);
    case 16:
        return FormatDigitsIn<16>(value, digits, end);
    default:
        return FormatDigitsIn<10>(value, digits, end);
    }
}

void PutInteger(Output& out, const Field& f, WordReader& words) {
    DWORD raw = f.words == 2 ? words.NextDword() : words.Next();
    char prefix[2];
    std::size_t prefix_len = 0;
    DWORD magnitude = raw;
    unsigned base = 10;
    const char* digits = kHexLower;
    switch (f.conversion->render) {
    case Render::Signed: {
        LONG v = f.words == 2 ? LONG(raw) : LONG(SHORT(WORD(raw)));
        if (v < 0) {
            prefix[prefix_len++] = '-';
            magnitude = 0u - DWORD(v);
        }
        break;
    }
    case Render::Octal:
        base = 8;
        break;
    case Render::HexLower:
    case Render::HexUpper:
        base = 16;
        if (f.conversion->render == Render::HexUpper) digits = kHexUpper;
        if (f.alternate) {
            prefix[prefix_len++] = '0';
            prefix[prefix_len++] = f.conversion->letter;
        }
        break;
    default:
        break;
    }
    char buf[16];
    char* end = buf + sizeof buf;
    std::size_t len = FormatDigits(magnitude, base, digits, end);
    if (base == 8 && f.alternate && magnitude) *(end - ++len) = '0';
    // The precision is a minimum digit count; a value always shows one digit.
    std::size_t zeros = f.precision > len ? f.precision - len : 0;
    out.PutPadded(f, prefix, prefix_len, zeros, end - len, len);
}

void PutString(Output& out, const Field& f, WordReader& words) {
    static const char kNull[] = "(null)";
    SegmentSpan span = ResolveSegPtr(words.NextDword());
    const char* s = kNull;
    std::size_t limit = sizeof kNull - 1;
    if (span.base) {
        s = reinterpret_cast<const char*>(span.base);
        limit = span.bytes; // a segment ends there, NUL or not
    }
    if (f.has_precision) limit = std::min<std::size_t>(limit, f.precision);
    std::size_t len = strnlen(s, limit);
    Field text = f;
    text.zero_pad = false;
    out.PutPadded(text, nullptr, 0, 0, s, len);
}

void PutPointer(Output& out, const Field& f, WordReader& words) {
    WORD offset = words.Next();
    WORD selector = words.Next();
    char text[9];
    for (int i = 0; i < 4; ++i) {
        text[i] = kHexUpper[(selector >> (12 - 4 * i)) & 0xF];
        text[5 + i] = kHexUpper[(offset >> (12 - 4 * i)) & 0xF];
    }
    text[4] = ':';
    Field plain = f;
    plain.zero_pad = false;
    out.PutPadded(plain, nullptr, 0, 0, text, sizeof text);
}

void PutDouble(Output& out, const Field& f, WordReader& words) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= std::uint64_t(words.Next()) << (16 * i);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    char spec[16];
    char* p = spec;
    *p++ = '%';
    if (f.alternate) *p++ = '#';
    *p++ = '.';
    *p++ = '*';
    *p++ = f.letter;
    *p = '\0';
    // Width is applied here so that zero padding follows the sign as C places it; the
    // clamped precision keeps the text within this buffer's reach (DBL_MAX with 1023
    // decimals is about 1340 bytes; longer text is cut, as the output would be).
    char text[kOutputLimit * 2 + 16];
    int precision = f.has_precision ? int(f.precision) : 6;
    int len = std::snprintf(text, sizeof text, spec, precision, value);
    if (len < 0) return;
    std::size_t n = std::min<std::size_t>(std::size_t(len), sizeof text - 1);
    std::size_t sign = (n && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    bool finite = value - value == 0;
    Field number = f;
    if (!finite) number.zero_pad = false;
    out.PutPadded(number, text, sign, 0, text + sign, n - sign);
}

// The C type of each argument that wvsprintf's `format` reads, in order, as
// PackArgumentWords reads it: 'i' (1 word), 'l' (a 32-bit integer), 'p' (a pointer) or 'd'
// (a double). `take(type, words)` returns false to stop the walk; so does this, then.
template <class Take> bool ForEachArgument(LPCSTR format, Take take) {
    const char* p = format ? format : "";
    // Packing formats are often conversions back to back: the next "%" is looked for only
    // when it is not already there.
    while (*p == '%' || (p = std::strchr(p, '%')) != nullptr) {
        ++p;
        if (!*p) break;
        Field f;
        p = ParseField(p, f);
        if (!f.conversion) continue;
        char type = 'i';
        if (f.words == 2)
            type = f.conversion->render == Render::String || f.conversion->render == Render::Pointer
                       ? 'p'
                       : 'l';
        else if (f.words != 1)
            type = 'd';
        if (!take(type, SHORT(f.words))) return false;
    }
    return true;
}

// The formatting itself, into `output`.
[[gnu::always_inline]] inline void FormatInto(Output& output, LPCSTR format, LPCVOID args) {
    WordReader words(args);
    const char* p = format ? format : "";
    while (*p) {
        const char* run = p;
        p += LiteralRun(p);
        output.PutShort(run, std::size_t(p - run));
        if (!*p) break;
        ++p;
        if (!*p) { // a lone final "%"
            output.Put('%');
            break;
        }
        Field f;
        p = ParseField(p, f);
        if (!f.conversion) {
            if (f.letter) output.Put(f.letter);
            continue;
        }
        switch (f.conversion->render) {
        case Render::Char: {
            char c = char(words.Next() & 0xFF);
            if (c) {
                Field plain = f;
                plain.zero_pad = false;
                output.PutPadded(plain, nullptr, 0, 0, &c, 1);
            }
            break;
        }
        case Render::String:
            PutString(output, f, words);
            break;
        case Render::Pointer:
            PutPointer(output, f, words);
            break;
        case Render::Double:
            PutDouble(output, f, words);
            break;
        case Render::Nothing:
            words.Next();
            break;
        default:
            PutInteger(output, f, words);
            break;
        }
    }
}

} // namespace
} // namespace win16

using namespace win16;

extern "C" {

// wvsprintf (USER.421). The output is cut at 1023 bytes whatever the format says; widths
// and precisions are clamped to that. A field cut short by the end of the format prints
// nothing. A NULL output gives 0, a NULL format an empty string.
SHORT wvsprintf(LPSTR out, LPCSTR format, LPCVOID args) {
    if (!out) return 0;
    Output output(out);
    FormatInto(output, format, args);
    return SHORT(output.Finish());
}

BOOL FormattedOutputIsCut(LPCSTR format, LPCVOID args) {
    char out[kOutputLimit + 1];
    Output output(out);
    FormatInto(output, format, args);
    return output.Cut();
}

SHORT PackArgumentWords(LPCSTR format, va_list* args, WORD* words, SHORT capacity) {
    SHORT n = 0;
    bool fits = ForEachArgument(format, [&](char type, SHORT count) {
        if (capacity - n < count) return false;
        switch (type) {
        case 'i':
            words[n++] = WORD(va_arg(*args, int));
            break;
        case 'l':
        case 'p': {
            DWORD v = type == 'p' ? MapLS(va_arg(*args, const void*))
                                  : DWORD(va_arg(*args, std::int32_t));
            words[n++] = LOWORD(v);
            words[n++] = HIWORD(v);
            break;
        }
        default: {
            double d = va_arg(*args, double);
            std::uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            for (int i = 0; i < 4; ++i)
                words[n++] = WORD(bits >> (16 * i));
            break;
        }
        }
        return true;
    });
    return fits ? n : SHORT(-1);
}

SHORT FormatArgumentTypes(LPCSTR format, char* types, SHORT capacity) {
    SHORT n = 0;
    bool fits = ForEachArgument(format, [&](char type, SHORT) {
        if (n >= capacity) return false;
        types[n++] = type;
        return true;
    });
    return fits ? n : SHORT(-1);
}

// wsprintf (USER.420): cdecl, its arguments gathered into words first. Formats needing
// more words than the local list holds get a host buffer.
SHORT CDECL wsprintf(LPSTR out, LPCSTR format, ...) {
    constexpr SHORT kLocalWords = 256;
    WORD local[kLocalWords];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    SHORT n = PackArgumentWords(format, &args, local, kLocalWords);
    va_end(args);
    SHORT result;
    if (n >= 0) {
        result = wvsprintf(out, format, local);
    } else {
        std::vector<WORD> words(0x7FFF);
        n = PackArgumentWords(format, &again, words.data(), SHORT(words.size()));
        result = n >= 0 ? wvsprintf(out, format, words.data()) : wvsprintf(out, "", nullptr);
    }
    va_end(again);
    return result;
}

} // extern "C"
