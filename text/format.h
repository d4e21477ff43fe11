// format.h - the positional-argument formatter's internal routines, for the tests and the
// command-line tool. The export itself, _LWSPRINTFQZW, is declared in qzwutil.h.
//
// Argument lists are arrays of 16-bit words, as on the 16-bit stack: the routines here
// rewrite a positional format into RewrittenFormat (shared data) and reorder the words in
// place so that wvsprintf can consume them in the rewritten order.
#ifndef QZW_TEXT_FORMAT_H
#define QZW_TEXT_FORMAT_H

#include <win16/win16.h>

#include <cstdarg>

// Limits of the fixed buffers. A format that would need more is rejected with
// kFormatTooLarge (see ScanPositionalFormat); nothing is ever written past them.
constexpr WORD kConversionTableSize = 100; // positional conversions per format
constexpr WORD kWordMapSize = 100;         // entries 1..99; entry 0 is unused
constexpr WORD kMaxMappedWords = kWordMapSize - 1;
constexpr WORD kRewrittenFormatSize = 600;
constexpr WORD kErrorSuffixSize = 6; // ":ERR", one digit, NUL
// Rewritten text of a good format: everything but the NUL (599 bytes). Text that gets the
// error suffix is cut to kSuffixedTextLimit (594) so that the suffix and NUL still fit.
constexpr WORD kRewrittenTextLimit = kRewrittenFormatSize - 1;
constexpr WORD kSuffixedTextLimit = kRewrittenFormatSize - kErrorSuffixSize;
constexpr BYTE kMovedMark = 0x80; // WordMap bit 7: the word has been moved

// Error numbers, appended to the rewritten format as ":ERR" and one digit.
enum : WORD {
    kFormatOk = 0,
    kFormatNoPosition = 1,    // "%" not followed by "%", NUL or a closed 1-2 digit position
    kFormatNoLetter = 2,      // NUL, space or "%" before the conversion letter
    kFormatPositionRange = 3, // a position of 0 or above the number of conversions
    kFormatPositionTwice = 4, // two conversions name the same position
    kFormatTooLarge = 5,      // beyond the formatter's buffers (see ScanPositionalFormat)
};

// One entry per counted positional conversion, in format order.
struct ConversionTable {
    BYTE Position[kConversionTableSize]; // 1..99 when valid
    BYTE Words[kConversionTableSize];    // argument words: 1, 2 or 4
    WORD Count;                          // n
};

// Beside the table, the gathering format: for each position p, at kGatherSlot * (p - 1),
// a plain conversion that reads the caller's argument p as wide as the conversion naming
// it: "%", then "l" when "l" came just before the letter and "h" (no change) otherwise,
// then the letter. Only a format without errors has all its slots filled.
constexpr WORD kGatherSlot = 3;
constexpr WORD kMaxPositions = 99; // positions have two digits
constexpr WORD kGatherFormatSize = kGatherSlot * kMaxPositions + 1;

// Stores the argument words of entry `entry` from its conversion letter and the byte just
// before the letter.
void ConversionWordCount(char letter, char before, WORD entry, ConversionTable* table);

// Sets *error to 3 or 4 for the first entry whose position is out of range or repeated
// later; sets *totalWords to 0 when nothing has to move (no entries, or positions 1..n in
// format order).
void ValidatePositions(WORD n, const BYTE* positions, WORD* error, WORD* totalWords);

// Fills wordMap[1..total]: entry k is the place where the caller's word k must go.
// Positions must be a permutation of 1..n and the total words at most kMaxMappedWords.
void BuildWordMap(WORD n, const BYTE* words, const BYTE* positions, BYTE* wordMap);

// Rewrites `format` into `rewritten` (at least kRewrittenFormatSize bytes), fills `table`
// and the slots of `gather` (may be null; kGatherFormatSize bytes, not terminated here),
// validates, builds the word map and appends the error suffix.
// Returns the error number; *totalWords is the number of words to move (0: none).
WORD ScanPositionalFormat(LPCSTR format, BYTE* wordMap, WORD* totalWords, LPSTR rewritten,
                          ConversionTable* table, char* gather);

// Follows the cycles of wordMap[1..totalWords] and moves the words to their places, with
// one word of temporary storage and bit 7 of the map as the moved mark.
void MoveArgumentWords(BYTE* wordMap, WORD totalWords, WORD* words);

// Scans *format, points *format at RewrittenFormat (also for a rejected format) and
// reorders `words` in place. With `args`, the caller's C arguments are first gathered into
// `words` (room for `capacity` words) as a Win16 caller would have pushed them. Returns
// the error number.
WORD ReorderArguments(LPCSTR* format, WORD* words, va_list* args = nullptr, SHORT capacity = 0);

// The word-level formatter: rewrites `format`, reorders `words` in place and returns
// wvsprintf(out, RewrittenFormat, words). `words` must hold every word the format names.
SHORT FormatPositionalWords(LPSTR out, LPCSTR format, WORD* words);

#endif
