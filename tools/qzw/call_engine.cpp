// The words of `qzw call` read against the export table, and the calls run with their
// arguments in global blocks.
#include "tools/qzw/call_engine.h"
#include "tools/qzw/format_tail.h"

#include <win16/input.h>
#include <win16/testing.h>
#include <win16/winsock.h>
#include <win16/world.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qzw::call {
namespace {

// Bytes after every argument block, at least, filled so that a write past the argument
// shows; they run to the end of the block's last page, after which nothing is accessible.
constexpr std::size_t kGuardSize = 16;
constexpr BYTE kGuardByte = 0xFD;
constexpr BYTE kFillByte = 0xCC;
constexpr std::size_t kMaxBlock = 65535; // one segment
// Keys pressed into dialogs that stay open, before the waits are let fail.
constexpr int kDialogKeyLimit = 256;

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

// What a parameter of this kind keeps between calls, for @N.K: the same class of storage.
enum class StorageClass { None, Bytes, Position, Rect, Address, Handle };

StorageClass StorageOf(Kind kind) {
    switch (kind) {
    case Kind::Text:
    case Kind::Buffer:
    case Kind::TextBuffer:
    case Kind::Bytes:
        return StorageClass::Bytes;
    case Kind::Position:
        return StorageClass::Position;
    case Kind::RectOut:
        return StorageClass::Rect;
    case Kind::AddressOut:
        return StorageClass::Address;
    case Kind::HandleText:
        return StorageClass::Handle;
    default:
        return StorageClass::None;
    }
}

// Parameters that the routine reads as a string: storage for them must hold a NUL.
bool ReadsText(Kind kind) {
    return kind == Kind::Text || kind == Kind::TextBuffer;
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

// --- Output ----------------------------------------------------------------------------

std::string Escaped(const BYTE* p, std::size_t n) {
    std::string out = "\"";
    for (std::size_t i = 0; i < n; ++i) {
        BYTE c = p[i];
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

// The text up to its first NUL within `size` bytes; one without a NUL says so.
std::string Quoted(const BYTE* p, std::size_t size) {
    const void* nul = std::memchr(p, 0, size);
    if (nul == nullptr) return Escaped(p, size) + " (no NUL)";
    return Escaped(p, std::size_t(static_cast<const BYTE*>(nul) - p));
}

std::string HexDump(const BYTE* p, std::size_t n) {
    std::string out;
    char hex[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(hex, sizeof hex, i == 0 ? "%02x" : " %02x", p[i]);
        out += hex;
    }
    return out;
}

std::string AddressText(DWORD address) {
    return std::to_string(address) + " (" + Dotted(address) + ")";
}

// --- Argument storage --------------------------------------------------------------------

// The storage of one argument: a locked global block with a guard after its bytes, or a
// cell of the caller (a text pointer, a rectangle, an address).
struct Slot {
    HGLOBAL block = 0;
    BYTE* data = nullptr; // locked, unless `handle_only`
    std::size_t size = 0;
    std::size_t guard_end = 0; // the guard runs from `size` to here, the block's end
    bool handle_only = false;  // passed by handle: unlocked while the routine runs
    LPSTR cell = nullptr;      // Position
    RECT rect{};
    DWORD address = 0;
    // The call (0-based) that freed the block; the block is forgotten then (`block` 0):
    // never read, unlocked or freed again. `data` stays, to name where pointers point.
    std::size_t freed_by = SIZE_MAX;

    ~Slot() {
        if (block == 0) return;
        if (data != nullptr && !handle_only) GlobalUnlock(block);
        GlobalFree(block);
    }

    // `size` usable bytes, filled with `fill`, then the guard to the end of the block's last
    // page, and after it nothing accessible: a write that jumps the guard faults. A block
    // passed by its handle has no guard: the routine may size it (GlobalSize,
    // GlobalReAlloc) as its own.
    bool Allocate(std::size_t bytes, BYTE fill, bool by_handle = false) {
        std::size_t guard = by_handle ? 0 : kGuardSize;
        block = GlobalAlloc(GMEM_MOVEABLE, DWORD(bytes + guard));
        if (block == 0) return false;
        data = static_cast<BYTE*>(GlobalLock(block));
        if (data == nullptr) return false;
        size = bytes;
        guard_end = bytes;
        if (!by_handle) {
            guard_end = win16::testing::GuardBlockEnd(block);
            if (guard_end == 0) return false;
        }
        std::memset(data, fill, bytes);
        std::memset(data + bytes, kGuardByte, guard_end - bytes);
        return true;
    }
    // After call `call` ran: true when it freed the block, which its handle shows by naming
    // no block any more, or one at another address (a block the routine allocated since).
    bool FreedBy(std::size_t call) {
        if (block == 0) return false;
        bool gone;
        if (GlobalSize(block) != 0) {
            void* p = GlobalLock(block);
            if (p != nullptr) GlobalUnlock(block);
            gone = p != nullptr && p != data;
        } else {
            gone = (GlobalFlags(block) & GMEM_DISCARDED) == 0;
        }
        if (!gone) return false;
        block = 0;
        freed_by = call;
        return true;
    }
    bool Freed() const { return freed_by != SIZE_MAX; }
    bool GuardIntact() const {
        if (block == 0 || data == nullptr || handle_only) return true;
        for (std::size_t i = size; i < guard_end; ++i)
            if (data[i] != kGuardByte) return false;
        return true;
    }
};

using SlotRef = std::shared_ptr<Slot>;

// --- Faults past an argument ---------------------------------------------------------------

// The lines that would report a fault after each guarded block of the call that runs now,
// written before it runs, for a fault handler, which can neither allocate nor format.
struct FaultLine {
    HGLOBAL block;
    char text[3][160]; // by Access
};
constexpr std::size_t kFaultLines = 64;
FaultLine g_fault_lines[kFaultLines];
volatile std::sig_atomic_t g_fault_line_count = 0;

void PrepareFaultLines(const Call& c, const std::vector<SlotRef>& slots) {
    g_fault_line_count = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::size_t n = 0;
    for (std::size_t k = 0; k < slots.size() && n < kFaultLines; ++k) {
        const Slot* s = slots[k].get();
        if (s == nullptr || s->block == 0 || s->handle_only) continue;
        FaultLine& line = g_fault_lines[n++];
        line.block = s->block;
        const char* verbs[3] = {"read", "wrote", "ran"};
        for (int v = 0; v < 3; ++v)
            std::snprintf(line.text[v], sizeof line.text[v],
                          "%s %s past the %zu bytes of argument %zu\n", c.target->name, verbs[v],
                          s->size, k + 1);
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_fault_line_count = std::sig_atomic_t(n);
}

void ForgetFaultLines() {
    g_fault_line_count = 0;
}

struct CallState {
    std::vector<SlotRef> slots; // per argument; null for values
    Value result;
};

class Runner {
public:
    Runner(HINSTANCE library, const std::vector<Call>& calls, const RunOptions& options)
        : library_(library), calls_(calls), options_(options), states_(calls.size()) {}

    int Run() {
        // A modal dialog that a call opens (the About box) is closed as a user would close
        // it, Escape and then Enter, whenever every task waits for input: no call waits for
        // a user who is not there. With no window to take the keys the waits end as they do
        // without a hook.
        win16::world::SetIdleHook([presses = 0, tries = 0, window = HWND(0)]() mutable {
            if (presses++ >= kDialogKeyLimit) return false;
            // Each window that waits is offered Escape first.
            if (GetActiveWindow() != window) {
                window = GetActiveWindow();
                tries = 0;
            }
            return win16::input::PressKey(tries++ % 2 == 0 ? VK_ESCAPE : VK_RETURN);
        });
        int status = RunAll();
        win16::world::SetIdleHook({});
        return status;
    }

private:
    int RunAll() {
        std::vector<FARPROC> procs;
        for (const Call& c : calls_) {
            FARPROC proc = GetProcAddress(library_, c.target->name);
            if (proc == nullptr) {
                Report(std::string("QZWUTIL.DLL does not export ") + c.target->name);
                return 1;
            }
            procs.push_back(proc);
        }
        int status = 0;
        for (std::size_t i = 0; i < calls_.size(); ++i) {
            if (!RunOne(i, procs[i])) {
                status = 1;
                break;
            }
            if (!calls_[i].referenced_later) states_[i].slots.clear();
            if (options_.progress) options_.progress(i + 1);
        }
        states_.clear(); // frees every block still held
        return failed_ ? 1 : status;
    }

    void Report(const std::string& message) {
        failed_ = true;
        if (options_.fail) options_.fail(message);
    }

    // Makes the argument's storage and value; false with the message when memory ran out or
    // the storage is gone.
    bool Prepare(const Call& c, std::size_t index, CallState& state, Value* value, Extra* extra,
                 std::string* error) {
        const Argument& a = c.args[index];
        *error = std::string(c.target->name) + ": no global memory for argument " +
                 std::to_string(index + 1);
        Kind kind = index < c.target->param_count ? c.target->params[index].kind : Kind::Text;
        SlotRef& slot = state.slots[index];
        switch (a.form) {
        case Argument::Form::Null:
            return true;
        case Argument::Form::Integer:
            value->integer = a.integer;
            if (kind == Kind::AddressOut) {
                slot = std::make_shared<Slot>();
                slot->address = DWORD(a.integer);
                value->pointer = &slot->address;
            }
            return true;
        case Argument::Form::Rect:
            value->rect = a.rect;
            if (kind == Kind::RectOut) {
                slot = std::make_shared<Slot>();
                slot->rect = a.rect;
                value->pointer = &slot->rect;
            }
            return true;
        case Argument::Form::Result: {
            const Value& r = states_[a.ref_call].result;
            value->pointer = r.pointer;
            value->integer = r.integer;
            return true;
        }
        case Argument::Form::Storage:
            slot = states_[a.ref_call].slots[a.ref_arg];
            if (slot->Freed()) {
                *error = std::string(c.target->name) + " argument " + std::to_string(index + 1) +
                         ": @" + std::to_string(a.ref_call + 1) + "." +
                         std::to_string(a.ref_arg + 1) + " is a block that call " +
                         std::to_string(slot->freed_by + 1) + " freed";
                return false;
            }
            if (ReadsText(kind) && std::memchr(slot->data, 0, slot->size) == nullptr) {
                *error = std::string(c.target->name) + " argument " + std::to_string(index + 1) +
                         ": @" + std::to_string(a.ref_call + 1) + "." +
                         std::to_string(a.ref_arg + 1) + " holds no NUL in its " +
                         std::to_string(slot->size) + " bytes, and the routine reads a string";
                return false;
            }
            break;
        case Argument::Form::Buffer:
            slot = std::make_shared<Slot>();
            if (!slot->Allocate(a.size, kFillByte)) return false;
            if (a.has_text) std::memcpy(slot->data, a.text.c_str(), a.text.size() + 1);
            break;
        case Argument::Form::Text:
        case Argument::Form::Tail:
            if (a.form == Argument::Form::Tail && a.tail_type != Extra::Type::Pointer) {
                extra->type = a.tail_type;
                extra->integer = a.integer;
                extra->number = a.number;
                return true;
            }
            slot = std::make_shared<Slot>();
            if (!slot->Allocate(a.text.size() + 1, 0, kind == Kind::HandleText)) return false;
            std::memcpy(slot->data, a.text.c_str(), a.text.size() + 1);
            if (kind == Kind::HandleText) {
                GlobalUnlock(slot->block);
                slot->handle_only = true;
            }
            if (kind == Kind::Position) slot->cell = reinterpret_cast<LPSTR>(slot->data);
            break;
        }
        // Storage: the value that reaches the routine.
        if (a.form == Argument::Form::Tail) {
            extra->type = Extra::Type::Pointer;
            extra->pointer = slot->data;
            return true;
        }
        switch (StorageOf(kind)) {
        case StorageClass::Position:
            value->pointer = &slot->cell;
            break;
        case StorageClass::Rect:
            value->pointer = &slot->rect;
            break;
        case StorageClass::Address:
            value->pointer = &slot->address;
            break;
        case StorageClass::Handle:
            value->integer = slot->block;
            break;
        default:
            value->pointer = slot->data;
        }
        return true;
    }

    // "argK+OFFSET" when p points into the bytes of argument K of this call.
    std::string Into(const CallState& state, const void* p) const {
        auto* b = static_cast<const BYTE*>(p);
        for (std::size_t k = 0; k < state.slots.size(); ++k) {
            const Slot* s = state.slots[k].get();
            if (s == nullptr || s->data == nullptr || s->handle_only) continue;
            if (b >= s->data && b <= s->data + s->size)
                return "arg" + std::to_string(k + 1) + "+" + std::to_string(b - s->data);
        }
        return std::string();
    }

    std::string PointerText(const CallState& state, const void* p) const {
        if (p == nullptr) return "null";
        if (reinterpret_cast<std::uintptr_t>(p) == 0xFFFFFFFFu) return "0xFFFFFFFF";
        std::string into = Into(state, p);
        if (!into.empty()) return into;
        auto* b = static_cast<const BYTE*>(p);
        return Escaped(b, std::strlen(reinterpret_cast<const char*>(b)));
    }

    std::string ResultText(const Call& c, const CallState& state) const {
        const Value& r = state.result;
        switch (c.target->result) {
        case Kind::Int16:
            return std::to_string(SHORT(r.integer));
        case Kind::Uint16:
            return std::to_string(WORD(r.integer));
        case Kind::Int32:
            return std::to_string(LONG(r.integer));
        case Kind::Uint32:
            return std::to_string(DWORD(r.integer));
        case Kind::Address:
            return AddressText(DWORD(r.integer));
        case Kind::HostEntry: {
            if (r.pointer == nullptr || reinterpret_cast<std::uintptr_t>(r.pointer) == 0xFFFFFFFFu)
                return PointerText(state, r.pointer);
            auto* entry = static_cast<const HOSTENT*>(r.pointer);
            std::string text = "host " + PointerText(state, entry->h_name);
            if (entry->h_addr_list != nullptr) {
                for (LPSTR* a = entry->h_addr_list; *a != nullptr; ++a) {
                    DWORD address;
                    std::memcpy(&address, *a, 4);
                    text += " " + Dotted(address);
                }
            }
            if (entry->h_aliases != nullptr) {
                for (LPSTR* a = entry->h_aliases; *a != nullptr; ++a)
                    text += " alias " + PointerText(state, *a);
            }
            return text;
        }
        default:
            return PointerText(state, r.pointer);
        }
    }

    std::string ArgumentLines(const Call& c, const CallState& state) const {
        std::string out;
        for (std::size_t k = 0; k < c.args.size(); ++k) {
            const Slot* s = state.slots[k].get();
            if (s == nullptr) continue;
            Kind kind = k < c.target->param_count ? c.target->params[k].kind : Kind::Text;
            std::string label = "arg" + std::to_string(k + 1);
            if (s->Freed()) {
                out += label + ": freed\n";
                continue;
            }
            switch (StorageOf(kind)) {
            case StorageClass::Rect:
                out += label + ": " + std::to_string(s->rect.left) + "," +
                       std::to_string(s->rect.top) + "," + std::to_string(s->rect.right) + "," +
                       std::to_string(s->rect.bottom) + "\n";
                continue;
            case StorageClass::Address:
                out += label + ": " + AddressText(s->address) + "\n";
                continue;
            default:
                break;
            }
            const BYTE* bytes = s->data;
            std::size_t size = s->size;
            if (s->handle_only) {
                bytes = static_cast<const BYTE*>(GlobalLock(s->block));
                size = GlobalSize(s->block);
            }
            if (bytes != nullptr) {
                out += label + ": " + (options_.hex ? HexDump(bytes, size) : Quoted(bytes, size)) +
                       "\n";
                if (s->handle_only) GlobalUnlock(s->block);
            }
            if (StorageOf(kind) == StorageClass::Position)
                out += "*" + label + ": " + PointerText(state, s->cell) + "\n";
        }
        return out;
    }

    bool RunOne(std::size_t i, FARPROC proc) {
        const Call& c = calls_[i];
        CallState& state = states_[i];
        state.slots.resize(c.args.size());
        std::vector<Value> values(c.target->param_count + 1);
        std::vector<Extra> extra(c.args.size() - c.target->param_count + 1);
        for (std::size_t k = 0; k < c.args.size(); ++k) {
            bool tail = k >= c.target->param_count;
            std::string error;
            if (!Prepare(c, k, state, tail ? &values.back() : &values[k],
                         tail ? &extra[k - c.target->param_count] : &extra.back(), &error)) {
                Report(error);
                return false;
            }
        }
        if (c.target->variadic) {
            // The format may be an earlier call's storage: checked as it is now.
            std::vector<Extra::Type> tail;
            for (std::size_t k = c.target->param_count; k < c.args.size(); ++k)
                tail.push_back(extra[k - c.target->param_count].type);
            std::string error = TailError(
                *c.target, static_cast<const char*>(values[c.target->param_count - 1].pointer),
                tail);
            if (!error.empty()) {
                Report(error);
                return false;
            }
        }
        if (options_.before) options_.before(i);
        PrepareFaultLines(c, state.slots);
        c.target->invoke(proc, values.data(), extra.data(), c.args.size() - c.target->param_count,
                         &state.result);
        ForgetFaultLines();

        // Blocks the routine freed, of this call or of earlier ones it was given pointers
        // into, are reported and touched no more.
        for (const SlotRef& slot : state.slots)
            if (slot != nullptr) slot->FreedBy(i);
        std::string freed;
        for (std::size_t j = 0; j < i; ++j)
            for (std::size_t k = 0; k < states_[j].slots.size(); ++k)
                if (states_[j].slots[k] != nullptr && states_[j].slots[k]->FreedBy(i))
                    freed +=
                        "@" + std::to_string(j + 1) + "." + std::to_string(k + 1) + ": freed\n";

        std::string out;
        if (calls_.size() > 1)
            out += "call " + std::to_string(i + 1) + ": " + c.target->name + "\n";
        if (c.target->result != Kind::Void) out += "result: " + ResultText(c, state) + "\n";
        out += ArgumentLines(c, state) + freed;
        if (options_.emit) options_.emit(out);
        for (std::size_t k = 0; k < state.slots.size(); ++k) {
            if (state.slots[k] != nullptr && !state.slots[k]->GuardIntact()) {
                Report(std::string(c.target->name) + " wrote past the " +
                       std::to_string(state.slots[k]->size) + " bytes of argument " +
                       std::to_string(k + 1));
                return false;
            }
        }
        return true;
    }

    HINSTANCE library_;
    const std::vector<Call>& calls_;
    const RunOptions& options_;
    std::vector<CallState> states_;
    bool failed_ = false;
};

} // namespace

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

const char* ArgumentFault(const void* address, Access access) {
    HGLOBAL block = win16::testing::GuardedBlockAt(address);
    if (block == 0) return nullptr;
    std::size_t n = std::size_t(g_fault_line_count);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    for (std::size_t i = 0; i < n; ++i)
        if (g_fault_lines[i].block == block) return g_fault_lines[i].text[int(access)];
    return nullptr;
}

int RunCalls(HINSTANCE library, const std::vector<Call>& calls, const RunOptions& options) {
    return Runner(library, calls, options).Run();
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

std::string Dotted(DWORD address) {
    BYTE b[4];
    std::memcpy(b, &address, 4);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

} // namespace qzw::call
