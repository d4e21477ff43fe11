// compare.cpp - comparison of two far strings over a limited length, character by
// character. A double-byte character sorts after every single-byte one; two double-byte
// characters compare by lead byte, then trail byte, never folded.
#include <qzwutil.h>

namespace {

bool IsLeadByte(BYTE b) {
    return IsDBCSLeadByte(b) != 0;
}

// AnsiLower with a zero high word converts the one character in the low byte.
BYTE FoldCharacter(BYTE b) {
    return LOBYTE(reinterpret_cast<std::uintptr_t>(AnsiLower(reinterpret_cast<LPSTR>(b))));
}

// The single-byte step shared by both comparisons: a NUL on either side ends it. Returns
// true with `result` set when the comparison is decided.
bool EndOfString(BYTE a, BYTE b, SHORT& result) {
    if (a != 0 && b != 0) return false;
    result = b != 0 ? -1 : (a != 0 ? 1 : 0);
    return true;
}

} // namespace

// LSTRNCMPQZW (QZWUTIL.81): no failure value; 0 when the first `count` characters agree.
// The count is in characters, a double-byte character using one unit; 0xFFFF allows 65535.
SHORT WINAPI LSTRNCMPQZW(LPCSTR first, LPCSTR second, UINT count) {
    for (; count != 0; --count) {
        const BYTE a = static_cast<BYTE>(*first), b = static_cast<BYTE>(*second);
        const bool leadA = IsLeadByte(a), leadB = IsLeadByte(b);
        if (leadA != leadB) return leadA ? 1 : -1;
        SHORT d;
        if (leadA) {
            // The byte after a lead byte exists: at worst it is the terminating NUL.
            d = static_cast<SHORT>(a - b);
            if (d == 0)
                d = static_cast<SHORT>(static_cast<BYTE>(first[1]) - static_cast<BYTE>(second[1]));
        } else if (EndOfString(a, b, d)) {
            return d;
        } else {
            d = static_cast<SHORT>(a - b);
        }
        if (d != 0) return d;
        first = AnsiNext(first);
        second = AnsiNext(second);
    }
    return 0;
}

// LSTRNCMPIQZW (QZWUTIL.62): no failure value; 0 when the first `count` bytes agree without
// case. The count is signed and in bytes; a double-byte character takes two units and is
// compared whole even with one unit left. A count of 0 or below compares nothing.
SHORT WINAPI LSTRNCMPIQZW(LPCSTR first, LPCSTR second, SHORT count) {
    while (count > 0) {
        const BYTE a = static_cast<BYTE>(*first), b = static_cast<BYTE>(*second);
        const bool leadA = IsLeadByte(a), leadB = IsLeadByte(b);
        if (leadA != leadB) return leadA ? 1 : -1;
        SHORT d;
        if (leadA) {
            count = static_cast<SHORT>(count - 2);
            d = static_cast<SHORT>(a - b);
            if (d == 0)
                d = static_cast<SHORT>(static_cast<BYTE>(first[1]) - static_cast<BYTE>(second[1]));
        } else {
            count = static_cast<SHORT>(count - 1);
            // The NUL test looks at the bytes as they stand, before folding.
            if (EndOfString(a, b, d)) return d;
            d = static_cast<SHORT>(FoldCharacter(a) - FoldCharacter(b));
        }
        if (d != 0) return d;
        first = AnsiNext(first);
        second = AnsiNext(second);
    }
    return 0;
}
