// blanks.cpp - blank codes and blank scanning. The scanners know only the space and the
// tab and step with AnsiNext, so a trail byte is never taken for a blank; LISSPACEQZW
// knows the C set of white-space codes. The two sets differ on purpose (a carriage return
// is a blank code but not a blank).
#include <qzwutil.h>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

// LISSPACEQZW (QZWUTIL.30): 0 for anything that is not a blank code.
// The code is signed: a byte passed with its sign extended (0xA0 as -96) is not a blank.
SHORT WINAPI LISSPACEQZW(SHORT code) {
    return (code >= 9 && code <= 13) || code == 32 ? 1 : 0;
}

// LFIRSTSPACEQZW (QZWUTIL.24): null for a null text or one without a space or tab.
LPSTR WINAPI LFIRSTSPACEQZW(LPCSTR text) {
    if (text == nullptr) return nullptr;
    for (LPCSTR p = text; *p != '\0'; p = AnsiNext(p))
        if (IsBlank(*p)) return const_cast<LPSTR>(p);
    return nullptr;
}

// LSKIPSPACEQZW (QZWUTIL.5): null for a null text, an empty one or one of blanks only.
LPSTR WINAPI LSKIPSPACEQZW(LPCSTR text) {
    if (text == nullptr) return nullptr;
    LPCSTR p = text;
    while (IsBlank(*p))
        p = AnsiNext(p);
    return *p == '\0' ? nullptr : const_cast<LPSTR>(p);
}

// LLASTSPACEQZW (QZWUTIL.33): null for a null text or one without a space or tab.
// Returns the first blank of the last run of blanks, a run at the very end included.
LPSTR WINAPI LLASTSPACEQZW(LPCSTR text) {
    LPSTR result = nullptr;
    for (LPSTR blank = LFIRSTSPACEQZW(text); blank != nullptr;
         blank = LFIRSTSPACEQZW(LSKIPSPACEQZW(blank)))
        result = blank;
    return result;
}
