// number.cpp - STRINGTOINTQZW, which reads digits from the last to the first in 16-bit
// arithmetic, so a result is the value modulo 65536 read as signed.
#include <qzwutil.h>

#include <cstring>

// STRINGTOINTQZW (QZWUTIL.61): 0 for text that does not parse.
// The digit part (after one optional sign) is lower-cased in place before it is read, so
// the caller's text changes even when it turns out not to parse. Digits are not checked
// against the base; a to f are digits in base 16 only.
SHORT WINAPI STRINGTOINTQZW(LPSTR text, SHORT base) {
    const bool negative = text[0] == '-';
    LPSTR digits = (text[0] == '+' || negative) ? AnsiNext(text) : text;
    AnsiLower(digits);
    // The host's strings may be longer than lstrlen's 16-bit count; the real length keeps
    // the walk from the last byte inside the text.
    std::size_t length = std::strlen(digits);
    WORD sum = 0, weight = 1;
    while (length-- > 0) {
        const char c = digits[length];
        unsigned value;
        if (c >= '0' && c <= '9')
            value = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f' && base == 16)
            value = static_cast<unsigned>(c - 'a' + 10);
        else
            return 0;
        sum = static_cast<WORD>(sum + value * weight);
        weight = static_cast<WORD>(weight * static_cast<unsigned>(static_cast<WORD>(base)));
    }
    return static_cast<SHORT>(negative ? static_cast<WORD>(0u - sum) : sum);
}
