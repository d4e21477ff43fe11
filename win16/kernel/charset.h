// charset.h - the machine's code page: its character-set tables, read by the kernel's
// profile parser, USER's string routines, dialogs and metrics, and GDI's text. The code
// page is the kernel's: GDI and USER include this header, and it includes nothing of theirs.
// Internal to the platform.
#ifndef WIN16_KERNEL_CHARSET_H
#define WIN16_KERNEL_CHARSET_H

#include <win16/win16.h>

namespace win16 {

// Per-byte class bits.
enum : BYTE {
    kCharUpper = 0x01,
    kCharLower = 0x02,
    kCharDigit = 0x04,
    kCharLead = 0x08,
};

// One code page's tables, built at compile time. `weight` is the collation weight of a
// single byte as lstrcmp and lstrcmpi see it: the same for both cases of a letter and
// distinct otherwise, so equal weights mean equal after AnsiLower.
struct CharSet {
    WORD codepage;
    bool dbcs; // has lead bytes
    BYTE type[256];
    BYTE lower[256];
    BYTE upper[256];
    WORD weight[256];
};

// The machine's current code page; never null.
const CharSet& CurrentCharSet();

} // namespace win16

#endif
