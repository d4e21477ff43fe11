// format_tail.h - what the positional formatter, _LWSPRINTFQZW, reads of its variadic tail.
//
// The routine reads its arguments with a plain format: for a good format the gathering
// format, one conversion per position, so that argument p is read by the conversion naming
// position p; for a bad format the rewritten one, the arguments in the given order. Each
// argument is read with the C type of its conversion (FormatArgumentTypes). `qzw format` and
// `qzw call` both check a format and its tail against this before the routine is called: a
// format beyond the formatter's buffers is refused first, since the routine would read a cut
// format (or leave its arguments unordered) and print that.
#ifndef QZW_TOOLS_FORMAT_TAIL_H
#define QZW_TOOLS_FORMAT_TAIL_H

#include "tools/qzw/call_invoke.h"

#include "text/format.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qzw::call {

// How the tail's arguments reach the routine.
enum class TailForm : std::uint8_t {
    // 16-bit words, each conversion taking the next words as its type (qzw format): a
    // good format needs an argument for each position it names; words read beyond the
    // arguments read as 0.
    Words,
    // C arguments, one per argument read (qzw call): each must be given, with the type
    // its conversion reads.
    Typed,
};

// A fault of a format and its tail; `found` false when there is none.
struct TailFault {
    bool found = false;
    bool too_large = false;   // the format itself, beyond the formatter's buffers
    bool missing = false;     // else an argument of another type than the routine reads
    std::size_t argument = 0; // of the tail, from 0: the first missing or mistyped one
    std::string what;         // "the format names 2 arguments, 1 given", ...
};

class FormatTail {
public:
    explicit FormatTail(const char* format); // null: a format that reads nothing

    WORD Error() const { return error_; } // the scan's error number (kFormatOk, ...)
    const char* Reading() const { return reading_; }
    std::size_t Count() const { return count_; }
    Extra::Type TypeOf(std::size_t argument) const; // argument < Count()

    // The first fault of the format (too large) or of a tail of arguments of the types
    // `given`. Arguments beyond those read are left unread, never a fault.
    TailFault Check(const std::vector<Extra::Type>& given, TailForm form) const;

private:
    char rewritten_[kRewrittenFormatSize];
    char gather_[kGatherFormatSize];
    char types_[kRewrittenFormatSize];
    const char* reading_ = rewritten_;
    WORD error_ = kFormatOk;
    std::size_t count_ = 0;
    std::size_t positions_ = 0; // named by a good format, else 0
};

// The type of a tail argument given as TYPE:VALUE with TYPE `letter` (i l c s f); false for
// another letter.
bool TailTypeOf(char letter, Extra::Type* type);

} // namespace qzw::call

#endif
