// The positional formatter's variadic tail, as the routine reads it (format_tail.h).
#include "tools/qzw/format_tail.h"

#include <win16/win16.h>

namespace qzw::call {
namespace {

Extra::Type FromLetter(char reads) {
    switch (reads) {
    case 'i':
        return Extra::Type::Int;
    case 'l':
        return Extra::Type::Long;
    case 'p':
        return Extra::Type::Pointer;
    default:
        return Extra::Type::Double;
    }
}

const char* Describe(Extra::Type type) {
    switch (type) {
    case Extra::Type::Int:
        return "a 16-bit integer or character (i: or c:)";
    case Extra::Type::Long:
        return "a 32-bit integer (l:)";
    case Extra::Type::Pointer:
        return "a string (s:)";
    case Extra::Type::Double:
        return "a number (f:)";
    }
    return "?";
}

std::string Arguments(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " argument" : " arguments");
}

} // namespace

FormatTail::FormatTail(const char* format) {
    if (format == nullptr) {
        rewritten_[0] = '\0';
        return;
    }
    BYTE word_map[kWordMapSize];
    WORD total_words = 0;
    ConversionTable table{};
    error_ = ScanPositionalFormat(format, word_map, &total_words, rewritten_, &table, gather_);
    if (error_ == kFormatOk) {
        gather_[kGatherSlot * table.Count] = '\0';
        reading_ = gather_;
        positions_ = table.Count;
    }
    // The reading holds fewer conversions than it has bytes: this never fails.
    const SHORT n = FormatArgumentTypes(reading_, types_, SHORT(sizeof types_));
    count_ = n > 0 ? std::size_t(n) : 0;
}

Extra::Type FormatTail::TypeOf(std::size_t argument) const {
    return FromLetter(types_[argument]);
}

TailFault FormatTail::Check(const std::vector<Extra::Type>& given, TailForm form) const {
    TailFault fault;
    if (error_ == kFormatTooLarge) {
        fault.found = true;
        fault.too_large = true;
        fault.what = "the format is too large for the formatter, which would cut it or leave "
                     "its arguments unordered: at most " +
                     std::to_string(kRewrittenTextLimit) +
                     " bytes once the positions are taken out (" +
                     std::to_string(kSuffixedTextLimit) + " if the format has an error), " +
                     std::to_string(kConversionTableSize) + " conversions, " +
                     std::to_string(kMaxMappedWords) + " argument words to reorder";
        return fault;
    }
    const std::size_t needed = form == TailForm::Words ? positions_ : count_;
    if (given.size() < needed) {
        fault.found = true;
        fault.missing = true;
        fault.argument = given.size();
        fault.what = std::string("the format ") + (positions_ > 0 ? "names " : "reads ") +
                     Arguments(needed) + ", " + std::to_string(given.size()) + " given";
        return fault;
    }
    if (form == TailForm::Words) return fault;
    for (std::size_t k = 0; k < count_; ++k) {
        if (given[k] == TypeOf(k)) continue;
        fault.found = true;
        fault.argument = k;
        fault.what = std::string("the format reads ") + Describe(TypeOf(k)) + " here; " +
                     Describe(given[k]) + " given";
        return fault;
    }
    return fault;
}

bool TailTypeOf(char letter, Extra::Type* type) {
    switch (letter) {
    case 'i':
    case 'c':
        *type = Extra::Type::Int;
        return true;
    case 'l':
        *type = Extra::Type::Long;
        return true;
    case 's':
        *type = Extra::Type::Pointer;
        return true;
    case 'f':
        *type = Extra::Type::Double;
        return true;
    default:
        return false;
    }
}

} // namespace qzw::call
