// call_rules.h - what the reading of `qzw call`'s words (call_words.cpp) and the run of
// the calls (call_engine.cpp) both go by: the storage a parameter's kind keeps, the kinds
// a routine reads as strings, and the check of a formatter's tail against its format.
#ifndef QZW_TOOLS_CALL_RULES_H
#define QZW_TOOLS_CALL_RULES_H

#include "tools/qzw/call_invoke.h"

#include <string>
#include <vector>

namespace qzw::call {

// What a parameter of this kind keeps between calls, for @N.K: the same class of storage.
enum class StorageClass { None, Bytes, Position, Rect, Address, Handle };

inline StorageClass StorageOf(Kind kind) {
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
inline bool ReadsText(Kind kind) {
    return kind == Kind::Text || kind == Kind::TextBuffer;
}

// A variadic export's tail is read by the format in its last fixed parameter: the message
// for a format too large for the formatter, or for a tail that does not give what the format
// reads (the first missing argument, or one of another type), "" when there is none.
std::string TailError(const Export& e, const char* format, const std::vector<Extra::Type>& tail);

} // namespace qzw::call

#endif
