// charset.cpp - the machine's code page and the ANSI character set of USER and KERNEL: lead
// bytes, case mapping and character classes for code pages 1252 and 932, and the code-page
// hook for tests. USER's Ansi* and IsChar* routines live here, beside the tables they read.
#include "kernel/charset.h"

#include <win16/testing.h>
#include <win16/world.h>

#include <cstdint>

namespace win16 {
namespace {

// Collation groups, lowest first: punctuation and everything else in byte order,
// accented letters (no language driver places them by their base letter), digits,
// letters. The NUL ending a string weighs 0, below all.
enum : WORD { kGroupOther = 1, kGroupAccented = 2, kGroupDigit = 3, kGroupLetter = 4 };

constexpr CharSet MakeCharSet(WORD codepage) {
    CharSet cs{};
    cs.codepage = codepage;
    for (int b = 0; b < 256; ++b) {
        cs.lower[b] = static_cast<BYTE>(b);
        cs.upper[b] = static_cast<BYTE>(b);
    }
    auto pair = [&cs](int up, int lo) {
        cs.lower[up] = static_cast<BYTE>(lo);
        cs.upper[lo] = static_cast<BYTE>(up);
        cs.type[up] |= kCharUpper;
        cs.type[lo] |= kCharLower;
    };
    for (int c = 'A'; c <= 'Z'; ++c)
        pair(c, c + 0x20);
    for (int c = '0'; c <= '9'; ++c)
        cs.type[c] |= kCharDigit;
    if (codepage == 1252) {
        for (int c = 0xC0; c <= 0xDE; ++c)
            if (c != 0xD7) // multiplication sign; 0xF7 is division
                pair(c, c + 0x20);
        // The 3.1 ANSI set's letters in 0x80-0x9F, paired as code page 1252 pairs them.
        // 0x8E/0x9E came later and stay punctuation.
        pair(0x8A, 0x9A);
        pair(0x8C, 0x9C);
        pair(0x9F, 0xFF);
        cs.type[0xDF] |= kCharLower; // sharp s: a lower-case letter without upper case
    } else if (codepage == 932) {
        cs.dbcs = true;
        for (int c = 0x81; c <= 0xFC; ++c)
            if (c <= 0x9F || c >= 0xE0) cs.type[c] |= kCharLead;
    }
    for (int b = 1; b < 256; ++b) {
        BYTE f = cs.lower[b];
        WORD group = kGroupOther;
        if (cs.type[f] & kCharDigit)
            group = kGroupDigit;
        else if (cs.type[f] & (kCharUpper | kCharLower))
            group = f < 0x80 ? kGroupLetter : kGroupAccented;
        cs.weight[b] = static_cast<WORD>(group << 8 | f);
    }
    return cs;
}

constexpr CharSet kCodePage1252 = MakeCharSet(1252);
constexpr CharSet kCodePage932 = MakeCharSet(932);

// The profile parser hashes names a word at a time (profile_parser.cpp, HashByte): it
// needs ASCII to fold only within ASCII and only by the 0x20 bit, other bytes to fold to
// bytes above ASCII, and folding twice to give what folding once gives.
constexpr bool FoldsAsNameHashesNeed(const CharSet& cs) {
    for (int b = 0; b < 256; ++b) {
        BYTE f = cs.lower[b];
        if (b < 0x80 ? f >= 0x80 || (f | 0x20) != (b | 0x20) : f < 0x80 || cs.lower[f] != f)
            return false;
    }
    return true;
}
static_assert(FoldsAsNameHashesNeed(kCodePage1252) && FoldsAsNameHashesNeed(kCodePage932));

const CharSet* g_charset = &kCodePage1252;

// The platform passes one character as a "pointer" whose high word is 0.
inline bool IsCharacterArgument(LPCSTR s) {
    return reinterpret_cast<std::uintptr_t>(s) < 0x10000;
}

LPSTR ConvertCase(LPSTR s, const BYTE* table) {
    const CharSet& cs = *g_charset;
    if (IsCharacterArgument(s)) {
        BYTE c = table[reinterpret_cast<std::uintptr_t>(s) & 0xFF];
        return reinterpret_cast<LPSTR>(static_cast<std::uintptr_t>(c));
    }
    BYTE* p = reinterpret_cast<BYTE*>(s);
    if (!cs.dbcs) {
        for (; *p; ++p)
            *p = table[*p];
        return s;
    }
    // A trail byte may look like an ASCII letter; the pair is skipped whole.
    while (*p) {
        if ((cs.type[*p] & kCharLead) && p[1]) {
            p += 2;
        } else {
            *p = table[*p];
            ++p;
        }
    }
    return s;
}

} // namespace

const CharSet& CurrentCharSet() {
    return *g_charset;
}

namespace testing {

bool SetCodePage(WORD codepage) {
    if (codepage == 1252)
        g_charset = &kCodePage1252;
    else if (codepage == 932)
        g_charset = &kCodePage932;
    else
        return false;
    return true;
}

WORD CodePage() {
    return g_charset->codepage;
}

} // namespace testing

namespace world {

WORD CodePage() {
    return g_charset->codepage;
}

} // namespace world
} // namespace win16

using win16::g_charset;

extern "C" {

// AnsiNext (USER.472). A lead byte before the NUL counts as one character, so a broken
// string still ends.
LPSTR AnsiNext(LPCSTR p) {
    const BYTE* b = reinterpret_cast<const BYTE*>(p);
    if (!g_charset->dbcs) return const_cast<LPSTR>(p + (*b != 0));
    if (!*b) return const_cast<LPSTR>(p);
    if ((g_charset->type[*b] & win16::kCharLead) && b[1]) return const_cast<LPSTR>(p + 2);
    return const_cast<LPSTR>(p + 1);
}

// AnsiPrev (USER.473). Lead-byte values may also be trail bytes, so the character before p
// is found from the run of lead-byte values ending at p-2: the byte before that run ends a
// character, the run pairs up from there, and an odd run makes p-1 a trail byte.
LPSTR AnsiPrev(LPCSTR start, LPCSTR p) {
    if (p <= start) return const_cast<LPSTR>(start);
    if (!g_charset->dbcs || p - 1 == start) return const_cast<LPSTR>(p - 1);
    const BYTE* b = reinterpret_cast<const BYTE*>(p - 2);
    const BYTE* first = reinterpret_cast<const BYTE*>(start);
    std::size_t run = 0;
    while (b >= first && (g_charset->type[*b] & win16::kCharLead)) {
        ++run;
        if (b == first) break;
        --b;
    }
    return const_cast<LPSTR>(run % 2 ? p - 2 : p - 1);
}

// AnsiLower (USER.432), AnsiUpper (USER.431).
LPSTR AnsiLower(LPSTR s) {
    return win16::ConvertCase(s, g_charset->lower);
}
LPSTR AnsiUpper(LPSTR s) {
    return win16::ConvertCase(s, g_charset->upper);
}

// IsCharAlpha (USER.433) and friends. Letters are exactly the bytes with a case, plus the
// sharp s; without a language driver nothing else in the high half is a letter. A lead or
// trail byte alone is never a letter.
BOOL IsCharAlpha(char c) {
    return (g_charset->type[static_cast<BYTE>(c)] & (win16::kCharUpper | win16::kCharLower)) != 0;
}
BOOL IsCharAlphaNumeric(char c) {
    return (g_charset->type[static_cast<BYTE>(c)] &
            (win16::kCharUpper | win16::kCharLower | win16::kCharDigit)) != 0;
}
BOOL IsCharUpper(char c) {
    return (g_charset->type[static_cast<BYTE>(c)] & win16::kCharUpper) != 0;
}
BOOL IsCharLower(char c) {
    return (g_charset->type[static_cast<BYTE>(c)] & win16::kCharLower) != 0;
}

// IsDBCSLeadByte (KERNEL.207).
BOOL IsDBCSLeadByte(BYTE b) {
    return (g_charset->type[b] & win16::kCharLead) != 0;
}

} // extern "C"
