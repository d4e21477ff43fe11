// call_engine.h - `qzw call`: calls of QZWUTIL's exports given as words of a command line.
//
// A script is one or more calls, separated by the word "--then". Each call is an export
// (its name in any case, or #ORDINAL) and one word per parameter, read by the parameter's
// kind (call_invoke.h):
//   text          a far string; the routine gets a writable copy in a global block
//   @null         a null pointer (any pointer or procedure parameter)
//   @buf:N        N bytes (0-65535) filled with 0xCC; @buf:N=TEXT: TEXT and its NUL first
//   @@text        the text "@text"
//   integers      decimal or 0x hex, negative allowed, in the range of the parameter's
//                 width (16 bits: -32768 to 65535; 32 bits: -2^31 to 2^32-1)
//   addresses     A.B.C.D or an integer
//   rectangles    L,T,R,B
//   @N            the result of call N (an earlier one)
//   @N.K          the storage of argument K of call N: the same block or cell
//   tail words    of the formatter's variadic tail: i:16-bit, l:32-bit, c:char, s:text,
//                 f:double, as `qzw format` takes them; one for each argument that the
//                 format (the parameter before the tail) reads, of the type it reads it
//                 with (format_tail.h), and a format that the formatter's buffers would
//                 cut is refused: checked when the words are read if the format is given
//                 there, else just before the call, which is then not made
// Every argument block is followed by guard bytes, checked after the call, to the end of its
// last page, and then by memory that faults when touched: a routine that writes past an
// argument is reported (by the fault handler, through ArgumentFault, when it jumped the
// guard). A parameter that the routine reads as a string takes only storage that holds one. A block
// that a call frees is reported as freed and never touched again; a later call given it (@N.K)
// stops the script.
#ifndef QZW_TOOLS_CALL_ENGINE_H
#define QZW_TOOLS_CALL_ENGINE_H

#include "tools/qzw/call_invoke.h"

#include <win16/win16.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qzw::call {

// The row of an export: its name without regard to case, or "#ORDINAL"; nullptr if none.
const Export* FindExport(const std::string& word);

// One word of a call as read against its parameter.
struct Argument {
    enum class Form : std::uint8_t {
        Text,
        Null,
        Buffer, // size, and text when has_text
        Integer,
        Rect,
        Result,  // ref_call
        Storage, // ref_call, ref_arg
        Tail,    // tail_type and text / integer / number
    };
    Form form = Form::Null;
    std::string text;
    bool has_text = false;
    std::size_t size = 0;
    std::int64_t integer = 0;
    double number = 0;
    RECT rect{};
    std::size_t ref_call = 0; // 0-based
    std::size_t ref_arg = 0;  // 0-based
    Extra::Type tail_type = Extra::Type::Int;
};

struct Call {
    const Export* target = nullptr;
    std::vector<Argument> args; // the parameters', then the variadic tail's
    bool referenced_later = false;
};

// Reads the words into calls. False with a one-line message (naming the call, the
// argument and what was expected) on a usage error; nothing is run.
bool ParseCalls(const std::vector<std::string>& words, std::vector<Call>* calls,
                std::string* error);

struct RunOptions {
    bool hex = false; // buffers and strings as whole hex dumps
    // Each call's output lines, as soon as the call has run.
    std::function<void(const std::string&)> emit;
    // Before each call: its index (0-based).
    std::function<void(std::size_t)> before;
    // After each call: how many have run.
    std::function<void(std::size_t)> progress;
    // Failures (a routine that wrote past an argument, no memory for the arguments).
    std::function<void(const std::string&)> fail;
};

// Runs the calls in order in the booted world's current task, each routine fetched from
// `library` through GetProcAddress. Every global block taken for the arguments is freed
// again. While they run, the world's idle hook closes modal dialogs (Escape, then Enter);
// it is removed at the end. Returns 0 when every call ran, 1 when an export is missing
// (nothing runs), the argument memory ran out, a routine wrote past an argument, or a
// formatter's tail did not give what the format an earlier call left reads (not called).
int RunCalls(HINSTANCE library, const std::vector<Call>& calls, const RunOptions& options);

// For a fault handler, while a call runs: the line that reports a fault at `address` in the
// inaccessible memory after one of the call's argument blocks ("NAME wrote past the N bytes
// of argument K\n"; "read past" for a read, "ran past" when the access is not known), or
// nullptr for a fault elsewhere. Reads only what was written before the call began.
enum class Access : std::uint8_t { Read, Write, Unknown };
const char* ArgumentFault(const void* address, Access access);

// Four decimal parts 0-255, nothing else: the address in network order (the parts in
// memory order). False for anything else.
bool ParseDotted(const std::string& text, DWORD* out);
// "1.2.3.4" for an address in network order (the parts in memory order).
std::string Dotted(DWORD address);

} // namespace qzw::call

#endif
