// format.cpp - the positional-argument formatter.
//
// Every conversion of the format names its argument by number ("%2%s"); the format is
// rewritten without the numbers into RewrittenFormat and the caller's argument words are
// reordered in place so that wvsprintf consumes them in the rewritten order. A bad format
// is not refused: it gets ":ERR" and a digit, and the words stay in the caller's order.
//
// Limits. RewrittenFormat holds 594 bytes of rewritten text plus the error suffix and NUL;
// the ConversionTable 100 conversions; the WordMap 99 argument words. A format that needs
// more is rejected with error 5 and its words stay where they are:
// - rewritten text beyond 594 bytes, or a 101st counted conversion, ends the scan and the
//   rewritten format is cut before the element that did not fit (never inside "%%" or a
//   conversion), so that ":ERR5" still prints as text;
// - more than 99 words that would have to move keeps the whole rewritten format. Formats
//   whose positions are already in order need no map and have no word limit.
#include "text/format.h"

#include "platform/shared_data.h"

#include <qzwutil.h>

#include <cstring>

namespace {

constexpr char kConversionLetters[] = "cdieEfgGnopsSuxX";

// Bytes that occur in kConversionLetters. LSTRCHRQZW decides; the bytes that cannot be
// letters (flags, widths, size prefixes) are spared the call.
struct LetterCandidates {
    bool byByte[256];
};
constexpr LetterCandidates MakeLetterCandidates() {
    LetterCandidates set{};
    for (const char* p = kConversionLetters; *p != '\0'; ++p)
        set.byByte[static_cast<BYTE>(*p)] = true;
    return set;
}
constexpr LetterCandidates kLetterCandidates = MakeLetterCandidates();

static_assert(sizeof(g_Shared.RewrittenFormat) == kRewrittenFormatSize);

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Words that wvsprintf can read for any format that fits RewrittenFormat: at most four
// words (a double) for every two bytes ("%f").
constexpr SHORT kGatherCapacity = kRewrittenFormatSize * 2;

// A valid format has at most 99 conversions: positions have two digits.
constexpr int kMaxPositions = 99;
// One conversion per position, in position order: "%" [l] letter.
constexpr int kGatherFormatSize = 3 * kMaxPositions + 1;

} // namespace

namespace {
namespace impl {
void ConversionWordCount(char letter, char before, WORD entry, ConversionTable* table) {
    BYTE words;
    switch (letter) {
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G':
        words = 4; // a double, whatever the prefix
        break;
    case 'p':
    case 's':
    case 'S':
        words = 2; // a far pointer
        break;
    case 'c':
    case 'n':
        words = 1;
        break;
    default: // d i o u x X
        words = before == 'l' ? 2 : 1;
        break;
    }
    table->Words[entry] = words;
}
} // namespace impl
} // namespace

void ConversionWordCount(char letter, char before, WORD entry, ConversionTable* table) {
    impl::ConversionWordCount(letter, before, entry, table);
}

namespace {
namespace impl {
void ValidatePositions(WORD n, const BYTE* positions, WORD* error, WORD* totalWords) {
    if (n == 0) {
        *totalWords = 0;
        return;
    }
    bool inOrder = true;
    // Quadratic, but n is at most 100 and the first failing entry must decide: an entry
    // repeated later fails before an out-of-range entry between the two.
    for (WORD i = 0; i < n; ++i) {
        const BYTE position = positions[i];
        if (position < 1 || position > n) {
            *error = kFormatPositionRange;
            return;
        }
        for (WORD j = i + 1; j < n; ++j) {
            if (positions[j] == position) {
                *error = kFormatPositionTwice;
                return;
            }
        }
        if (position != i + 1) inOrder = false;
    }
    if (inOrder) *totalWords = 0;
}
} // namespace impl
} // namespace

void ValidatePositions(WORD n, const BYTE* positions, WORD* error, WORD* totalWords) {
    impl::ValidatePositions(n, positions, error, totalWords);
}

namespace {
namespace impl {
void BuildWordMap(WORD n, const BYTE* words, const BYTE* positions, BYTE* wordMap) {
    // start[p]: the caller's word number where argument p begins.
    WORD start[kConversionTableSize + 1];
    WORD wordsOf[kConversionTableSize + 1];
    for (WORD i = 0; i < n; ++i)
        wordsOf[positions[i]] = words[i];
    start[1] = 1;
    for (WORD p = 1; p < n; ++p)
        start[p + 1] = start[p] + wordsOf[p];

    BYTE d = 1;
    for (WORD i = 0; i < n; ++i) {
        const WORD s = start[positions[i]];
        for (WORD k = 0; k < words[i]; ++k)
            wordMap[s + k] = d++;
    }
}
} // namespace impl
} // namespace

void BuildWordMap(WORD n, const BYTE* words, const BYTE* positions, BYTE* wordMap) {
    impl::BuildWordMap(n, words, positions, wordMap);
}

namespace {
namespace impl {
WORD ScanPositionalFormat(LPCSTR format, BYTE* wordMap, WORD* totalWords, LPSTR rewritten,
                          ConversionTable* table, ConversionShape* shapes) {
    WORD n = 0;
    WORD total = 0;
    WORD error = kFormatOk;
    LPCSTR r = format;
    LPSTR w = rewritten;
    LPSTR const limit = rewritten + kRewrittenTextLimit;
    LPSTR element = w; // where the element being copied starts, for a cut at the limit

    while (*r != '\0') {
        element = w;
        if (*r != '%') {
            if (w == limit) goto tooLarge;
            *w++ = *r++;
            continue;
        }
        if (r[1] == '%') {
            if (limit - w < 2) goto tooLarge;
            *w++ = '%';
            *w++ = '%';
            r += 2;
            continue;
        }
        if (r[1] == '\0') { // a final "%" is copied and is no error
            if (w == limit) goto tooLarge;
            *w++ = '%';
            break;
        }

        BYTE position;
        if (IsDigit(r[1]) && r[2] == '%') {
            position = static_cast<BYTE>(r[1] - '0');
            r += 2;
        } else if (IsDigit(r[1]) && IsDigit(r[2]) && r[3] == '%') {
            position = static_cast<BYTE>((r[1] - '0') * 10 + (r[2] - '0'));
            r += 3;
        } else {
            // Only the "%" is taken: what follows is read again as elements.
            error = kFormatNoPosition;
            if (w == limit) goto tooLarge;
            *w++ = '%';
            ++r;
            continue;
        }
        if (w == limit) goto tooLarge;
        *w++ = *r++; // the closing "%" begins the rewritten conversion

        for (;;) {
            const char c = *r;
            // Before the letter search: LSTRCHRQZW would find a NUL at the letters' end.
            if (c == '\0') {
                error = kFormatNoLetter;
                goto scanned;
            }
            if (kLetterCandidates.byByte[static_cast<BYTE>(c)] &&
                LSTRCHRQZW(kConversionLetters, static_cast<BYTE>(c)) != nullptr) {
                // After the first scan error conversions are still copied, not counted.
                if (error == kFormatOk) {
                    if (n == kConversionTableSize) goto tooLarge;
                    table->Position[n] = position;
                    impl::ConversionWordCount(c, r[-1], n, table);
                    if (shapes != nullptr) {
                        shapes[n].Letter = c;
                        shapes[n].Long = r[-1] == 'l';
                    }
                    total += table->Words[n];
                    ++n;
                }
                if (w == limit) goto tooLarge;
                *w++ = c;
                ++r;
                break;
            }
            if (w == limit) goto tooLarge;
            *w++ = c;
            ++r;
            if (c == ' ' || c == '%') { // a "%" taken here begins no new element
                error = kFormatNoLetter;
                break;
            }
        }
    }
    goto scanned;

tooLarge:
    w = element;
    error = kFormatTooLarge;

scanned:
    *w = '\0';
    table->Count = n;
    if (error == kFormatOk) impl::ValidatePositions(n, table->Position, &error, &total);
    if (error == kFormatOk && total != 0) {
        if (total > kMaxMappedWords)
            error = kFormatTooLarge;
        else
            impl::BuildWordMap(n, table->Words, table->Position, wordMap);
    }
    if (error != kFormatOk) {
        total = 0;
        std::memcpy(w, ":ERR", 4);
        w[4] = static_cast<char>('0' + error);
        w[5] = '\0';
    }
    *totalWords = total;
    return error;
}
} // namespace impl
} // namespace

WORD ScanPositionalFormat(LPCSTR format, BYTE* wordMap, WORD* totalWords, LPSTR rewritten,
                          ConversionTable* table, ConversionShape* shapes) {
    return impl::ScanPositionalFormat(format, wordMap, totalWords, rewritten, table, shapes);
}

namespace {
namespace impl {
void MoveArgumentWords(BYTE* wordMap, WORD totalWords, WORD* words) {
    if (totalWords <= 1) return;
    // Word numbers are 1-based; the last word never needs to start a cycle.
    WORD* const place = words - 1;
    for (WORD k = 1; k < totalWords; ++k) {
        if (wordMap[k] & kMovedMark) continue;
        BYTE t = wordMap[k];
        wordMap[k] |= kMovedMark;
        WORD v = place[k];
        while (!(wordMap[t] & kMovedMark)) {
            const WORD carried = place[t];
            place[t] = v;
            v = carried;
            wordMap[t] |= kMovedMark;
            t = static_cast<BYTE>(wordMap[t] & ~kMovedMark);
        }
        place[t] = v;
    }
}
} // namespace impl
} // namespace

void MoveArgumentWords(BYTE* wordMap, WORD totalWords, WORD* words) {
    impl::MoveArgumentWords(wordMap, totalWords, words);
}

WORD ReorderArguments(LPCSTR* format, WORD* words, va_list* args, SHORT capacity) {
    ConversionTable table;
    ConversionShape shapes[kConversionTableSize];
    BYTE wordMap[kWordMapSize];
    WORD total = 0;
    const WORD error =
        impl::ScanPositionalFormat(*format, wordMap, &total, g_Shared.RewrittenFormat, &table,
                                   args != nullptr ? shapes : nullptr);
    *format = g_Shared.RewrittenFormat;

    if (args != nullptr) {
        // The caller passed argument 1, 2, ... in order, each as wide as the conversion
        // naming it: gather them with one plain conversion per position. A rejected
        // format's words stay in the caller's order, as its rewritten format reads them.
        char gather[kGatherFormatSize];
        LPCSTR plain = g_Shared.RewrittenFormat;
        if (error == kFormatOk) {
            BYTE entryAt[kConversionTableSize + 1];
            for (WORD i = 0; i < table.Count; ++i)
                entryAt[table.Position[i]] = static_cast<BYTE>(i);
            char* g = gather;
            for (WORD p = 1; p <= table.Count; ++p) {
                const ConversionShape& shape = shapes[entryAt[p]];
                *g++ = '%';
                if (shape.Long) *g++ = 'l';
                *g++ = shape.Letter;
            }
            *g = '\0';
            plain = gather;
        }
        // Cannot happen for a format that fits RewrittenFormat; words that were not
        // gathered then read as 0 rather than as whatever the stack held.
        if (PackArgumentWords(plain, args, words, capacity) < 0)
            std::memset(words, 0, sizeof(WORD) * static_cast<std::size_t>(capacity));
    }

    impl::MoveArgumentWords(wordMap, total, words);
    return error;
}

SHORT FormatPositionalWords(LPSTR out, LPCSTR format, WORD* words) {
    // Nothing between the rewrite and wvsprintf lets the platform switch tasks, so no
    // other application can overwrite the shared RewrittenFormat in between.
    ReorderArguments(&format, words);
    return wvsprintf(out, format, words);
}

// _LWSPRINTFQZW (ordinal 20): wvsprintf's count; a bad format is formatted with the
// suffix ":ERR" and its error digit, the arguments in the caller's order.
// On the 16-bit stack the arguments already are words; here they are gathered from the
// C argument list first.
SHORT CDECL _LWSPRINTFQZW(LPSTR output, LPCSTR format, ...) {
    WORD words[kGatherCapacity];
    va_list args;
    va_start(args, format);
    ReorderArguments(&format, words, &args, kGatherCapacity);
    va_end(args);
    return wvsprintf(output, format, words);
}
