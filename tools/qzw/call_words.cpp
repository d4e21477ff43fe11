// The words of `qzw call` read against the export table: each export's arguments by the
// kinds of its parameters, references to earlier calls, and the formatter's tail.
#include "tools/qzw/call_engine.h"
#include "tools/qzw/call_rules.h"
#include "tools/qzw/format_tail.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qzw::call {
namespace {

constexpr std::size_t kMaxBlock = 65535; // one segment

bool EqualNoCase(const char* a, const std::string& b) {
    std::size_t n = std::strlen(a);
    if (n != b.size()) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char x = a[i] >= 'a' && a[i] <= 'z' ? char(a[i] - 32) : a[i];
        char y = b[i] >= 'a' && b[i] <= 'z' ? char(b[i] - 32) : b[i];
        if (x != y) return false;
    }
    return true;
}

// Decimal or 0x hex digits after an optional "-"; false for anything else or beyond
// 64 bits.
bool ParseInteger(const std::string& word, std::int64_t* out) {
    std::size_t i = 0;
    bool negative = false;
    if (i < word.size() && word[i] == '-') {
        negative = true;
        ++i;
    }
    int base = 10;
    if (word.size() - i > 2 && word[i] == '0' && (word[i + 1] == 'x' || word[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= word.size()) return false;
    std::uint64_t value = 0;
    for (; i < word.size(); ++i) {
        char c = word[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        if (value > (UINT64_MAX - std::uint64_t(digit)) / std::uint64_t(base)) return false;
        value = value * std::uint64_t(base) + std::uint64_t(digit);
    }
    if (value > std::uint64_t(INT64_MAX)) return false;
    *out = negative ? -std::int64_t(value) : std::int64_t(value);
    return true;
}

struct Range {
    std::int64_t low;
    std::int64_t high;
};

bool IsInteger(Kind kind) {
    switch (kind) {
    case Kind::Int16:
    case Kind::Uint16:
    case Kind::Int32:
    case Kind::Uint32:
    case Kind::Address:
        return true;
    default:
        return false;
    }
}

// A value of the argument's width, signed or not: 16 bits take -32768 to 65535.
Range RangeOf(Kind kind) {
    if (kind == Kind::Int16 || kind == Kind::Uint16 || kind == Kind::HandleText)
        return {-32768, 65535};
    return {INT32_MIN, UINT32_MAX};
}

bool IsPointerResult(Kind kind) {
    return kind == Kind::Pointer || kind == Kind::HostEntry;
}

const char* Expected(Kind kind) {
    switch (kind) {
    case Kind::Text:
        return "a text, @null or @buf:N=TEXT";
    case Kind::Buffer:
        return "an output buffer: @buf:N, @buf:N=TEXT or @null";
    case Kind::TextBuffer:
        return "a buffer holding a text: @buf:N=TEXT or @null";
    case Kind::Bytes:
        return "a text, @buf:N[=TEXT] or @null";
    case Kind::Position:
        return "the text to walk, or @null";
    case Kind::RectOut:
        return "a rectangle L,T,R,B or @null";
    case Kind::Rect:
        return "a rectangle L,T,R,B";
    case Kind::AddressOut:
        return "an address A.B.C.D or integer (what the cell holds first), or @null";
    case Kind::Address:
        return "an address A.B.C.D or an integer from -2147483648 to 4294967295";
    case Kind::HandleText:
        return "a text (passed in a global block by its handle), or @N for a handle";
    case Kind::Int16:
    case Kind::Uint16:
        return "an integer from -32768 to 65535";
    case Kind::Int32:
    case Kind::Uint32:
        return "an integer from -2147483648 to 4294967295";
    case Kind::Callback:
        return "@null (procedures cannot be given)";
    default:
        return "a value";
    }
}

bool ParseRect(const std::string& word, RECT* out) {
    SHORT parts[4];
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        std::size_t end = word.find(',', start);
        if ((i < 3) != (end != std::string::npos)) return false;
        std::int64_t v;
        if (!ParseInteger(word.substr(start, end == std::string::npos ? end : end - start), &v) ||
            v < -32768 || v > 32767)
            return false;
        parts[i] = SHORT(v);
        start = end + 1;
    }
    *out = RECT{parts[0], parts[1], parts[2], parts[3]};
    return true;
}

// "@N" or "@N.K" with N and K from 1: 0-based call and argument (arg SIZE_MAX for @N).
bool ParseReference(const std::string& word, std::size_t* call, std::size_t* arg) {
    std::size_t dot = word.find('.');
    auto number = [](const std::string& digits, std::size_t* out) {
        if (digits.empty() || digits.size() > 6) return false;
        std::size_t v = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + std::size_t(c - '0');
        }
        if (v == 0) return false;
        *out = v - 1;
        return true;
    };
    if (!number(word.substr(1, dot == std::string::npos ? dot : dot - 1), call)) return false;
    *arg = SIZE_MAX;
    return dot == std::string::npos || number(word.substr(dot + 1), arg);
}

struct Parser {
    const std::vector<Call>& earlier;
    std::string error;

    bool Fail(const Export& e, std::size_t index, const char* name, const std::string& what) {
        error = std::string(e.name) + " argument " + std::to_string(index + 1);
        if (name != nullptr) error += std::string(" (") + name + ")";
        error += ": " + what;
        return false;
    }

    // The argument that @N.K stands for, through earlier @N.K words, and the class of
    // storage it holds (None when it holds none: a value, @null, a result).
    StorageClass Origin(std::size_t call, std::size_t arg) const {
        for (;;) {
            const Call& c = earlier[call];
            const Argument& a = c.args[arg];
            if (a.form == Argument::Form::Storage) {
                call = a.ref_call;
                arg = a.ref_arg;
                continue;
            }
            if (arg >= c.target->param_count)
                return a.tail_type == Extra::Type::Pointer ? StorageClass::Bytes
                                                           : StorageClass::None;
            StorageClass cls = StorageOf(c.target->params[arg].kind);
            switch (a.form) {
            case Argument::Form::Text:
                return cls == StorageClass::Rect || cls == StorageClass::Address
                           ? StorageClass::None
                           : cls;
            case Argument::Form::Buffer:
                return cls;
            case Argument::Form::Rect:
                return cls == StorageClass::Rect ? cls : StorageClass::None;
            case Argument::Form::Integer:
                return cls == StorageClass::Address ? cls : StorageClass::None;
            default:
                return StorageClass::None;
            }
        }
    }

    bool ReadReference(const Export& e, std::size_t index, const Param& p, const std::string& word,
                       Argument* out) {
        std::size_t call, arg;
        if (!ParseReference(word, &call, &arg))
            return Fail(e, index, p.name, "\"" + word + "\" is not @N or @N.K");
        if (call >= earlier.size())
            return Fail(e, index, p.name,
                        word + ": there is no call " + std::to_string(call + 1) +
                            " before this one");
        const Call& target = earlier[call];
        out->ref_call = call;
        if (arg == SIZE_MAX) {
            Kind r = target.target->result;
            bool fits = IsPointerResult(r)
                            ? StorageOf(p.kind) == StorageClass::Bytes
                            : IsInteger(r) && (IsInteger(p.kind) || p.kind == Kind::HandleText);
            if (!fits)
                return Fail(e, index, p.name,
                            word + ": the result of " + target.target->name +
                                " does not fit; expected " + Expected(p.kind));
            out->form = Argument::Form::Result;
            return true;
        }
        if (arg >= target.args.size())
            return Fail(e, index, p.name,
                        word + ": " + target.target->name + " has no argument " +
                            std::to_string(arg + 1));
        StorageClass cls = StorageOf(p.kind);
        if (cls == StorageClass::None || Origin(call, arg) != cls)
            return Fail(e, index, p.name,
                        word + ": argument " + std::to_string(arg + 1) + " of " +
                            target.target->name + " holds no storage of this kind; expected " +
                            Expected(p.kind));
        out->form = Argument::Form::Storage;
        out->ref_arg = arg;
        return true;
    }

    bool ReadBuffer(const Export& e, std::size_t index, const Param& p, const std::string& word,
                    Argument* out) {
        std::string spec = word.substr(5);
        std::size_t eq = spec.find('=');
        std::string digits = spec.substr(0, eq);
        std::int64_t n;
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
            !ParseInteger(digits, &n) || n > std::int64_t(kMaxBlock))
            return Fail(e, index, p.name,
                        "\"" + word + "\": expected @buf:N or @buf:N=TEXT, N from 0 to 65535");
        out->form = Argument::Form::Buffer;
        out->size = std::size_t(n);
        if (eq != std::string::npos) {
            out->has_text = true;
            out->text = spec.substr(eq + 1);
            if (out->text.size() + 1 > out->size)
                return Fail(e, index, p.name,
                            "\"" + word + "\": the text and its NUL take " +
                                std::to_string(out->text.size() + 1) + " bytes, more than " +
                                std::to_string(out->size));
        } else if (ReadsText(p.kind)) {
            return Fail(e, index, p.name,
                        "\"" + word + "\": no text in it, and the routine reads a string here; " +
                            "expected @buf:N=TEXT");
        }
        return true;
    }

    bool ReadTail(const Export& e, std::size_t index, const std::string& word, Argument* out) {
        out->form = Argument::Form::Tail;
        if (word.size() < 2 || word[1] != ':')
            return Fail(e, index, nullptr,
                        "\"" + word + "\": expected TYPE:VALUE with TYPE one of i l c s f");
        std::string value = word.substr(2);
        std::int64_t v;
        switch (word[0]) {
        case 'i':
            if (!ParseInteger(value, &v) || v < -32768 || v > 65535)
                return Fail(e, index, nullptr,
                            "\"" + word + "\": expected i: and an integer from -32768 to 65535");
            out->tail_type = Extra::Type::Int;
            out->integer = v;
            return true;
        case 'l':
            if (!ParseInteger(value, &v) || v < INT32_MIN || v > std::int64_t(UINT32_MAX))
                return Fail(e, index, nullptr,
                            "\"" + word +
                                "\": expected l: and an integer from -2147483648 to 4294967295");
            out->tail_type = Extra::Type::Long;
            out->integer = v;
            return true;
        case 'c':
            if (value.size() != 1)
                return Fail(e, index, nullptr, "\"" + word + "\": expected c: and one character");
            out->tail_type = Extra::Type::Int;
            out->integer = BYTE(value[0]);
            return true;
        case 's':
            out->tail_type = Extra::Type::Pointer;
            out->text = value;
            if (value.size() + 1 > kMaxBlock)
                return Fail(e, index, nullptr, "the text is longer than 65534 bytes");
            return true;
        case 'f': {
            char* end = nullptr;
            errno = 0;
            out->number = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0')
                return Fail(e, index, nullptr, "\"" + word + "\": expected f: and a number");
            out->tail_type = Extra::Type::Double;
            return true;
        }
        default:
            return Fail(e, index, nullptr,
                        "\"" + word + "\": unknown type '" + word.substr(0, 1) +
                            "' (use i l c s f)");
        }
    }

    bool Read(const Export& e, std::size_t index, const std::string& word, Argument* out) {
        if (index >= e.param_count) return ReadTail(e, index, word, out);
        const Param& p = e.params[index];
        if (word == "@null") {
            bool pointer = StorageOf(p.kind) != StorageClass::None || p.kind == Kind::Callback;
            if (!pointer || p.kind == Kind::HandleText)
                return Fail(e, index, p.name,
                            "@null given; expected " + std::string(Expected(p.kind)));
            out->form = Argument::Form::Null;
            return true;
        }
        if (p.kind == Kind::Callback)
            return Fail(e, index, p.name, "\"" + word + "\" given; expected " + Expected(p.kind));
        if (word.size() >= 2 && word[0] == '@' && word[1] >= '0' && word[1] <= '9')
            return ReadReference(e, index, p, word, out);
        if (word.rfind("@buf:", 0) == 0 && StorageOf(p.kind) == StorageClass::Bytes)
            return ReadBuffer(e, index, p, word, out);
        std::string text = word;
        if (text.rfind("@@", 0) == 0) {
            text.erase(0, 1);
        } else if (!text.empty() && text[0] == '@') {
            return Fail(e, index, p.name,
                        "\"" + word + "\" is no form of this kind; expected " + Expected(p.kind));
        }
        switch (p.kind) {
        case Kind::Text:
        case Kind::Bytes:
        case Kind::Position:
        case Kind::HandleText: {
            // Digits too are a name here: a handle comes only as an earlier call's result.
            if (text.size() + 1 > kMaxBlock)
                return Fail(e, index, p.name, "the text is longer than 65534 bytes");
            out->form = Argument::Form::Text;
            out->text = text;
            return true;
        }
        case Kind::Buffer:
        case Kind::TextBuffer:
            return Fail(e, index, p.name, "\"" + word + "\" given; expected " + Expected(p.kind));
        case Kind::Rect:
        case Kind::RectOut:
            if (!ParseRect(text, &out->rect))
                return Fail(e, index, p.name,
                            "\"" + word + "\": expected L,T,R,B, each from -32768 to 32767");
            out->form = Argument::Form::Rect;
            return true;
        case Kind::Address:
        case Kind::AddressOut: {
            DWORD address;
            if (ParseDotted(text, &address)) {
                out->form = Argument::Form::Integer;
                out->integer = address;
                return true;
            }
            [[fallthrough]];
        }
        default: {
            std::int64_t v;
            Range r = RangeOf(p.kind);
            if (!ParseInteger(text, &v) || v < r.low || v > r.high)
                return Fail(e, index, p.name,
                            "\"" + word + "\" given; expected " + Expected(p.kind));
            out->form = Argument::Form::Integer;
            out->integer = v;
            return true;
        }
        }
    }
};

} // namespace

// A variadic export's tail is read by the format in its last fixed parameter: the message
// for a format too large for the formatter, or for a tail that does not give what the format
// reads (the first missing argument, or one of another type), "" when there is none.
std::string TailError(const Export& e, const char* format, const std::vector<Extra::Type>& tail) {
    const TailFault fault = FormatTail(format).Check(tail, TailForm::Typed);
    if (!fault.found) return std::string();
    if (fault.too_large)
        return std::string(e.name) + " argument " + std::to_string(e.param_count) + " (" +
               e.params[e.param_count - 1].name + "): " + fault.what;
    return std::string(e.name) + " argument " + std::to_string(e.param_count + fault.argument + 1) +
           ": " + (fault.missing ? "missing; " : "") + fault.what;
}

const Export* FindExport(const std::string& word) {
    if (!word.empty() && word[0] == '#') {
        std::int64_t ordinal;
        if (word.size() < 2 || word[1] == '-' || !ParseInteger(word.substr(1), &ordinal))
            return nullptr;
        for (std::size_t i = 0; i < kExportCount; ++i)
            if (kExports[i].ordinal == ordinal) return &kExports[i];
        return nullptr;
    }
    for (std::size_t i = 0; i < kExportCount; ++i)
        if (EqualNoCase(kExports[i].name, word)) return &kExports[i];
    return nullptr;
}

bool ParseCalls(const std::vector<std::string>& words, std::vector<Call>* calls,
                std::string* error) {
    calls->clear();
    std::size_t i = 0;
    do {
        if (i >= words.size() || words[i] == "--then") {
            *error = calls->empty() ? "no export given" : "--then without an export after it";
            return false;
        }
        const std::string& name = words[i++];
        const Export* e = FindExport(name);
        if (e == nullptr) {
            *error = name[0] == '#' ? "no export has the ordinal " + name.substr(1)
                                    : "no export is named " + name;
            return false;
        }
        std::size_t end = i;
        while (end < words.size() && words[end] != "--then")
            ++end;
        std::size_t given = end - i;
        if (given < e->param_count || (!e->variadic && given > e->param_count)) {
            std::string names;
            for (std::size_t k = 0; k < e->param_count; ++k)
                names += std::string(k == 0 ? "" : " ") + e->params[k].name;
            *error = std::string(e->name) + " takes " + (e->variadic ? "at least " : "") +
                     std::to_string(e->param_count) +
                     (e->param_count == 1 ? " argument" : " arguments") +
                     (names.empty() ? "" : " (" + names + (e->variadic ? " ..." : "") + ")") +
                     ", " + std::to_string(given) + " given";
            return false;
        }
        Call call;
        call.target = e;
        Parser parser{*calls, {}};
        for (; i < end; ++i) {
            Argument a;
            if (!parser.Read(*e, call.args.size(), words[i], &a)) {
                *error = parser.error;
                return false;
            }
            call.args.push_back(std::move(a));
        }
        if (e->variadic) {
            // A format given here is checked now, so that nothing runs.
            const Argument& format = call.args[e->param_count - 1];
            if (format.form == Argument::Form::Text ||
                (format.form == Argument::Form::Buffer && format.has_text)) {
                std::vector<Extra::Type> tail;
                for (std::size_t k = e->param_count; k < call.args.size(); ++k)
                    tail.push_back(call.args[k].tail_type);
                *error = TailError(*e, format.text.c_str(), tail);
                if (!error->empty()) return false;
            }
        }
        for (const Argument& a : call.args)
            if (a.form == Argument::Form::Result || a.form == Argument::Form::Storage)
                (*calls)[a.ref_call].referenced_later = true;
        calls->push_back(std::move(call));
    } while (i++ < words.size());
    return true;
}

bool ParseDotted(const std::string& text, DWORD* out) {
    BYTE bytes[4];
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') return false;
            ++pos;
        }
        unsigned value = 0;
        std::size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4) {
            value = value * 10 + unsigned(text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) return false;
        bytes[part] = BYTE(value);
    }
    if (pos != text.size()) return false;
    std::memcpy(out, bytes, 4);
    return true;
}

} // namespace qzw::call
