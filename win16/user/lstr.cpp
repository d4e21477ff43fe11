// lstr.cpp - KERNEL's lstrlen/lstrcpy/lstrcat and USER's lstrcmp/lstrcmpi.
#include "kernel/charset.h"

#include <cstdint>
#include <cstring>

namespace win16 {
namespace {

// A double-byte character sorts after every single byte, by its two byte values; it has
// no case. Single bytes sort by CharSet::weight.
constexpr std::uint32_t kDoubleByteWeight = 0x10000;

struct Character {
    std::uint32_t weight;
    BYTE byte; // the single byte, or 0 for a double-byte character
    std::size_t size;
};

inline Character NextCharacter(const CharSet& cs, const BYTE* p) {
    if (cs.dbcs && (cs.type[*p] & kCharLead) && p[1])
        return {kDoubleByteWeight + (std::uint32_t(p[0]) << 8 | p[1]), 0, 2};
    return {cs.weight[*p], *p, 1};
}

// A string sort in two levels: weights over the whole string decide (so case is ignored
// first), then the first character that differs only in case, upper case first. Both
// levels are lexicographic, so the order is total and lstrcmp is 0 only for byte-equal
// strings. NULL sorts before every string and equals only NULL.
SHORT CompareStrings(LPCSTR a, LPCSTR b, bool with_case) {
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    const CharSet& cs = CurrentCharSet();
    const BYTE* pa = reinterpret_cast<const BYTE*>(a);
    const BYTE* pb = reinterpret_cast<const BYTE*>(b);
    SHORT case_order = 0;
    for (;;) {
        if (!*pa || !*pb) return *pa ? 1 : (*pb ? -1 : case_order);
        Character ca = NextCharacter(cs, pa);
        Character cb = NextCharacter(cs, pb);
        if (ca.weight != cb.weight) return ca.weight < cb.weight ? -1 : 1;
        if (with_case && !case_order && ca.byte != cb.byte)
            case_order = (cs.type[ca.byte] & kCharUpper) ? -1 : 1;
        pa += ca.size;
        pb += cb.size;
    }
}

} // namespace
} // namespace win16

extern "C" {

// lstrlen (KERNEL.90): bytes, wrapping as a 16-bit count does. NULL gives 0.
SHORT lstrlen(LPCSTR s) {
    return s ? static_cast<SHORT>(std::strlen(s)) : 0;
}

// lstrcpy (KERNEL.88), lstrcat (KERNEL.89): unbounded, as on the platform. A NULL
// argument writes nothing and gives NULL.
LPSTR lstrcpy(LPSTR dst, LPCSTR src) {
    if (!dst || !src) return nullptr;
    std::memmove(dst, src, std::strlen(src) + 1);
    return dst;
}

LPSTR lstrcat(LPSTR dst, LPCSTR src) {
    if (!dst || !src) return nullptr;
    std::memmove(dst + std::strlen(dst), src, std::strlen(src) + 1);
    return dst;
}

// lstrcmp (USER.430), lstrcmpi (USER.471): -1, 0 or 1.
SHORT lstrcmp(LPCSTR a, LPCSTR b) {
    return win16::CompareStrings(a, b, true);
}
SHORT lstrcmpi(LPCSTR a, LPCSTR b) {
    return win16::CompareStrings(a, b, false);
}

} // extern "C"
