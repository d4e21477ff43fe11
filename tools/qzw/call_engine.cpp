// The calls of `qzw call` run, as the words were read (call_words.cpp), with their
// arguments in global blocks behind guards, and what they gave written out.
#include "tools/qzw/call_engine.h"
#include "tools/qzw/call_rules.h"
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
// Keys pressed into dialogs that stay open, before the waits are let fail.
constexpr int kDialogKeyLimit = 256;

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

std::string Dotted(DWORD address) {
    BYTE b[4];
    std::memcpy(b, &address, 4);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

} // namespace qzw::call
