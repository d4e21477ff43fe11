// call_invoke.h - the export table of `qzw call` and the typed calls behind it.
//
// Each export has a row: its name and ordinal, the kind of its result and of each
// parameter with the parameter's name (generated from platform/qzwutil.def by
// cmake/gen_exports.cmake), and an invoker that calls the routine with its declared C types
// from the values the command line gave. The generated table checks at compile time that
// each declaration of qzwutil.h has the .def's parameters, each of a C type its kind fits.
#ifndef QZW_TOOLS_CALL_INVOKE_H
#define QZW_TOOLS_CALL_INVOKE_H

#include <win16/win16.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace qzw::call {

enum class Kind : std::uint8_t {
    // Parameters.
    Text,       // a far string: a writable copy in a global block
    Buffer,     // bytes the routine fills (@buf:N)
    TextBuffer, // a buffer holding a string the routine reads and extends (@buf:N=TEXT)
    Bytes,      // bytes the routine reads: a text or @buf:N
    Position,   // LPSTR*: a pointer to a cell that points to a text
    RectOut,    // LPRECT: a rectangle the routine reads or fills
    Rect,       // RECT by value
    AddressOut, // DWORD*: an IPv4 address the routine stores
    Address,    // DWORD: an IPv4 address, network order in memory
    HandleText, // HGLOBAL: a text in a global block, passed by its handle
    Int16,
    Uint16,
    Int32,
    Uint32,
    Callback, // a procedure address: only null
    // Results only.
    Void,
    Pointer,   // a far pointer: null, into an argument, or a string
    HostEntry, // the sockets library's host entry
};

struct Param {
    const char* name;
    Kind kind;
};

// One argument or result as the invoker passes or returns it: an integer (at most 32
// bits, sign-extended for signed types), a pointer or a rectangle.
struct Value {
    std::int64_t integer = 0;
    void* pointer = nullptr;
    RECT rect{};
};

// Words of the variadic tail (the positional formatter's arguments): a C int, a 32-bit
// integer, a pointer or a double, as the routine reads them with va_arg.
struct Extra {
    enum class Type : std::uint8_t { Int, Long, Pointer, Double } type;
    std::int64_t integer = 0;
    void* pointer = nullptr;
    double number = 0;
};

using Invoker = void (*)(FARPROC proc, const Value* args, const Extra* extra,
                         std::size_t extra_count, Value* result);

struct Export {
    const char* name;
    WORD ordinal;
    Kind result;
    const Param* params;
    std::size_t param_count;
    bool variadic;
    Invoker invoke;
};

extern const Export kExports[];
extern const std::size_t kExportCount;

namespace detail {

template <class T> T FromValue(const Value& v) {
    if constexpr (std::is_same_v<T, RECT>) {
        return v.rect;
    } else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
        return reinterpret_cast<T>(v.pointer);
    } else if constexpr (std::is_pointer_v<T>) {
        return static_cast<T>(v.pointer);
    } else {
        static_assert(std::is_integral_v<T>);
        return static_cast<T>(v.integer);
    }
}

template <class R> void StoreResult(R r, Value* result) {
    if constexpr (std::is_pointer_v<R>) {
        result->pointer = const_cast<void*>(static_cast<const void*>(r));
    } else {
        static_assert(std::is_integral_v<R>);
        result->integer = static_cast<std::int64_t>(r);
    }
}

// The variadic tail is called through libffi: its types are known only at run time. The
// fixed arguments are pointers; the result an integer of `result_size` bytes.
void CallVariadic(FARPROC proc, std::size_t fixed_count, void* const* fixed, const Extra* extra,
                  std::size_t extra_count, std::size_t result_size, bool result_signed,
                  std::int64_t* result);

template <class T> constexpr bool Fits(Kind kind) {
    switch (kind) {
    case Kind::Text:
    case Kind::Buffer:
        return std::is_same_v<T, LPSTR> || std::is_same_v<T, LPCSTR> || std::is_same_v<T, LPVOID>;
    case Kind::TextBuffer:
        return std::is_same_v<T, LPSTR>;
    case Kind::Bytes:
        return std::is_same_v<T, LPCVOID>;
    case Kind::Position:
        return std::is_same_v<T, LPSTR*>;
    case Kind::RectOut:
        return std::is_same_v<T, LPRECT>;
    case Kind::Rect:
        return std::is_same_v<T, RECT>;
    case Kind::AddressOut:
        return std::is_same_v<T, DWORD*>;
    case Kind::Address:
    case Kind::Uint32:
        return std::is_same_v<T, DWORD>;
    case Kind::HandleText:
        return std::is_same_v<T, HGLOBAL>;
    case Kind::Int16:
        return std::is_same_v<T, SHORT>;
    case Kind::Uint16:
        return std::is_same_v<T, WORD>;
    case Kind::Int32:
        return std::is_same_v<T, LONG>;
    case Kind::Callback:
        return std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>;
    case Kind::Void:
        return std::is_void_v<T>;
    case Kind::Pointer:
        return std::is_same_v<T, LPSTR> || std::is_same_v<T, LPVOID>;
    case Kind::HostEntry:
        return std::is_same_v<T, LPVOID>;
    }
    return false;
}

} // namespace detail

template <class F> struct Signature;

template <class R, class... A> struct Signature<R (*)(A...)> {
    static constexpr bool Fits(Kind result, const Param* params, std::size_t count, bool variadic) {
        if (variadic || !detail::Fits<R>(result) || count != sizeof...(A)) return false;
        std::size_t i = 0;
        return (detail::Fits<A>(params[i++].kind) && ... && true);
    }
    static void Invoke(FARPROC proc, const Value* args, const Extra*, std::size_t, Value* result) {
        auto* f = reinterpret_cast<R (*)(A...)>(proc);
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            if constexpr (std::is_void_v<R>)
                f(detail::FromValue<A>(args[I])...);
            else
                detail::StoreResult(f(detail::FromValue<A>(args[I])...), result);
        }
        (std::index_sequence_for<A...>{});
    }
};

template <class R, class... A> struct Signature<R (*)(A..., ...)> {
    static_assert(std::is_integral_v<R> && (std::is_pointer_v<A> && ...),
                  "variadic exports take pointers before the tail and return an integer");
    static constexpr bool Fits(Kind result, const Param* params, std::size_t count, bool variadic) {
        if (!variadic || !detail::Fits<R>(result) || count != sizeof...(A)) return false;
        std::size_t i = 0;
        return (detail::Fits<A>(params[i++].kind) && ... && true);
    }
    static void Invoke(FARPROC proc, const Value* args, const Extra* extra, std::size_t extra_count,
                       Value* result) {
        void* fixed[sizeof...(A) + 1] = {};
        for (std::size_t i = 0; i < sizeof...(A); ++i)
            fixed[i] = args[i].pointer;
        std::int64_t r = 0;
        detail::CallVariadic(proc, sizeof...(A), fixed, extra, extra_count, sizeof(R),
                             std::is_signed_v<R>, &r);
        result->integer = static_cast<R>(r);
    }
};

template <class F>
void Invoke(FARPROC proc, const Value* args, const Extra* extra, std::size_t extra_count,
            Value* result) {
    Signature<F>::Invoke(proc, args, extra, extra_count, result);
}

// The declaration F against a row of the .def: the same count of parameters, a variadic
// tail or none as listed, and each C type one that its kind fits.
template <class F>
constexpr bool KindsFit(Kind result, const Param* params, std::size_t count, bool variadic) {
    return Signature<F>::Fits(result, params, count, variadic);
}

} // namespace qzw::call

#endif
