// format.cpp - the positional-argument formatter.
//
// Every conversion of the format names its argument by number ("%2%s"); the format is
// rewritten without the numbers into RewrittenFormat and the caller's argument words are
// reordered in place so that wvsprintf consumes them in the rewritten order. A bad format
// is not refused: it gets ":ERR" and a digit, and the words stay in the caller's order.
//
// Limits. RewrittenFormat holds 599 bytes of rewritten text and its NUL, or 594 bytes
// and the error suffix and NUL; the ConversionTable 100 conversions; the WordMap 99
// argument words. A format that needs more is rejected with error 5 and its words stay
// where they are:
// - rewritten text beyond 599 bytes, or a 101st counted conversion, ends the scan;
// - a rejected format whose rewritten text is longer than 594 bytes gets error 5 too;
// - more than 99 words that would have to move keeps the whole rewritten format. Formats
//   whose positions are already in order need no map and have no word limit.
// Rewritten text that is cut ends at the last element boundary within 594 bytes (never
// inside "%%" or a conversion), so that ":ERR5" still prints as text.
#include "text/format.h"

#include "platform/shared_data.h"

#include <qzwutil.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr char kConversionLetters[] = "cdieEfgGnopsSuxX";

// For each byte, 1 + its index in kConversionLetters, or 0. LSTRCHRQZW decides whether a
// byte is a conversion letter; bytes that cannot be (flags, widths, size prefixes) are
// spared the call, and within one scan each letter is asked about once: the constant has
// no lead bytes in any code page, so the answer cannot change in between.
struct LetterIndex {
    BYTE byByte[256];
};
constexpr LetterIndex MakeLetterIndex() {
    LetterIndex index{};
    for (BYTE i = 0; kConversionLetters[i] != '\0'; ++i)
        index.byByte[static_cast<BYTE>(kConversionLetters[i])] = static_cast<BYTE>(i + 1);
    return index;
}
constexpr LetterIndex kLetterIndex = MakeLetterIndex();
static_assert(sizeof kConversionLetters - 1 <= 16, "one bit per letter in a WORD");

// Whether `c` is a conversion letter; `known` holds one bit per letter already confirmed.
bool IsConversionLetter(char c, WORD* known) {
    const BYTE index = kLetterIndex.byByte[static_cast<BYTE>(c)];
    if (index == 0) return false;
    const WORD bit = static_cast<WORD>(1u << (index - 1));
    if (*known & bit) return true;
    if (LSTRCHRQZW(kConversionLetters, static_cast<BYTE>(c)) == nullptr) return false;
    *known |= bit;
    return true;
}

static_assert(sizeof(g_Shared.RewrittenFormat) == kRewrittenFormatSize);

// Literal bytes copied one by one before the rest of a run is left to strcspn and memcpy.
constexpr std::ptrdiff_t kWalkedRun = 8;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Words that wvsprintf can read for any format that fits RewrittenFormat: at most four
// words (a double) for every two bytes ("%f").
constexpr SHORT kGatherCapacity = kRewrittenFormatSize * 2;

// The steps, in calling order; the exported forms below are for the tests and the tool.
namespace impl {

void ConversionWordCount(char letter, char before, WORD entry, ConversionTable* table) {
    // Indexed by a letter's place in kConversionLetters, "cdieEfgGnopsSuxX"; 0 stands for
    // the integers that take 2 words after "l" and 1 otherwise.
    static constexpr BYTE kWords[16] = {1, 0, 0, 4, 4, 4, 4, 4, 1, 0, 2, 2, 2, 0, 0, 0};
    const BYTE index = kLetterIndex.byByte[static_cast<BYTE>(letter)];
    BYTE words = index != 0 ? kWords[index - 1] : 0;
    if (words == 0) words = before == 'l' ? 2 : 1; // d i o u x X, and any other byte
    table->Words[entry] = words;
}

void ValidatePositions(WORD n, const BYTE* positions, WORD* error, WORD* totalWords) {
    if (n == 0) {
        *totalWords = 0;
        return;
    }
    // The usual case in one pass: every position in range and seen once.
    bool inRange = true;
    bool inOrder = true;
    bool distinct;
    if (n < 64) {
        // One bit per position: n distinct bits among 1..n are exactly 1..n.
        std::uint64_t seen = 0;
        for (WORD i = 0; i < n; ++i) {
            const BYTE position = positions[i];
            inRange &= static_cast<BYTE>(position - 1) < n;
            inOrder &= position == i + 1;
            seen |= std::uint64_t{1} << (position & 63);
        }
        distinct = seen == ((std::uint64_t{1} << n) - 1) << 1;
    } else {
        std::uint64_t seen[2] = {0, 0}; // positions 0..127
        WORD count = 0;
        for (WORD i = 0; i < n; ++i) {
            const BYTE position = positions[i];
            inRange &= position >= 1 && position <= n;
            inOrder &= position == i + 1;
            const std::uint64_t bit = std::uint64_t{1} << (position & 63);
            count += (seen[(position >> 6) & 1] & bit) == 0;
            seen[(position >> 6) & 1] |= bit;
        }
        distinct = count == n;
    }
    if (inRange && distinct) {
        if (inOrder) *totalWords = 0;
        return;
    }
    // Otherwise the first failing entry decides: an entry repeated later fails before an
    // out-of-range entry between the two, and for one entry the range test comes first.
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
    }
}

void BuildWordMap(WORD n, const BYTE* words, const BYTE* positions, BYTE* wordMap) {
    // Per position: the destination of its first word (the words of the entries before it
    // in format order) and its word count. The map is then filled in position order, where
    // the caller's word numbers simply count up.
    BYTE first[kConversionTableSize + 1];
    BYTE count[kConversionTableSize + 1];
    WORD d = 1;
    for (WORD i = 0; i < n; ++i) {
        first[positions[i]] = static_cast<BYTE>(d);
        count[positions[i]] = words[i];
        d = static_cast<WORD>(d + words[i]);
    }
    const WORD total = static_cast<WORD>(d - 1);
    WORD s = 1;
    for (WORD p = 1; p <= n; ++p) {
        BYTE* const to = wordMap + s;
        const BYTE from = first[p];
        if (s + 3 <= total) {
            // Four entries at once (an argument has at most four words); the ones past this
            // argument belong to the next positions and are written again there.
            to[0] = from;
            to[1] = static_cast<BYTE>(from + 1);
            to[2] = static_cast<BYTE>(from + 2);
            to[3] = static_cast<BYTE>(from + 3);
        } else {
            for (BYTE k = 0; k < count[p]; ++k)
                to[k] = static_cast<BYTE>(from + k);
        }
        s = static_cast<WORD>(s + count[p]);
    }
}

WORD ScanPositionalFormat(LPCSTR format, BYTE* wordMap, WORD* totalWords, LPSTR rewritten,
                          ConversionTable* table, char* gather) {
    WORD n = 0;
    WORD total = 0;
    WORD error = kFormatOk;
    LPCSTR r = format;
    LPSTR w = rewritten;
    LPSTR const limit = rewritten + kRewrittenTextLimit;
    LPSTR const suffixed = rewritten + kSuffixedTextLimit;
    // The last element boundary within kSuffixedTextLimit: where the text is cut when it
    // gets the suffix and would not fit with it.
    LPSTR cut = w;
    // Every place from `from` to `to` is an element boundary.
    const auto boundaries = [&cut, suffixed](LPSTR from, LPSTR to) {
        if (from <= suffixed) cut = to < suffixed ? to : suffixed;
    };
    WORD knownLetters = 0;

    while (*r != '\0') {
        boundaries(w, w);
        if (*r != '%') { // a run of literal bytes, each an element of its own
            LPSTR const run0 = w;
            // The first bytes one by one: runs between conversions are short, and a call
            // would cost more than they do.
            const std::ptrdiff_t left = limit - w;
            if (left == 0) goto tooLarge;
            LPCSTR const walked = r + (left < kWalkedRun ? left : kWalkedRun);
            char c = *r;
            do {
                *w++ = c;
                c = *++r;
            } while (c != '%' && c != '\0' && r != walked);
            if (r != walked || w == limit) {
                boundaries(run0, w);
                continue;
            }
            const std::size_t run = std::strcspn(r, "%");
            const std::size_t room = static_cast<std::size_t>(limit - w);
            std::memcpy(w, r, run < room ? run : room);
            w += run < room ? run : room;
            boundaries(run0, w);
            if (run > room) goto tooLarge;
            r += run;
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
            if (IsConversionLetter(c, &knownLetters)) {
                // After the first scan error conversions are still copied, not counted.
                if (error == kFormatOk) {
                    if (n == kConversionTableSize) goto tooLarge;
                    table->Position[n] = position;
                    impl::ConversionWordCount(c, r[-1], n, table);
                    // Position 0 has no slot; the format fails validation anyway.
                    if (gather != nullptr && position != 0) {
                        char* const slot = gather + kGatherSlot * (position - 1);
                        slot[0] = '%';
                        slot[1] = r[-1] == 'l' ? 'l' : 'h';
                        slot[2] = c;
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
    w = cut;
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
        if (w > suffixed) { // the suffix would not fit after the whole text
            w = cut;
            error = kFormatTooLarge;
        }
        std::memcpy(w, ":ERR", 4);
        w[4] = static_cast<char>('0' + error);
        w[5] = '\0';
    }
    *totalWords = total;
    return error;
}

void MoveArgumentWords(BYTE* wordMap, WORD totalWords, WORD* words) {
    if (totalWords <= 1) return;
    // Word numbers are 1-based; the last word never needs to start a cycle. Each map
    // entry is read once per step and kept in a local: the byte stores of the marks could
    // alias the words, and a reload would lengthen the chain from one step to the next.
    WORD* const place = words - 1;
    for (WORD k = 1; k < totalWords; ++k) {
        BYTE t = wordMap[k];
        if (t & kMovedMark) continue;
        wordMap[k] = t | kMovedMark;
        WORD v = place[k];
        for (;;) {
            const BYTE next = wordMap[t];
            if (next & kMovedMark) break;
            wordMap[t] = next | kMovedMark;
            const WORD carried = place[t];
            place[t] = v;
            v = carried;
            t = next;
        }
        place[t] = v;
    }
}

WORD ReorderArguments(LPCSTR* format, WORD* words, va_list* args, SHORT capacity) {
    ConversionTable table;
    char gather[kGatherFormatSize];
    BYTE wordMap[kWordMapSize];
    WORD total = 0;
    const WORD error =
        impl::ScanPositionalFormat(*format, wordMap, &total, g_Shared.RewrittenFormat, &table,
                                   args != nullptr ? gather : nullptr);
    *format = g_Shared.RewrittenFormat;

    if (args != nullptr) {
        // The caller passed argument 1, 2, ... in order, each as wide as the conversion
        // naming it: the gathering format reads them so. A rejected format's words stay in
        // the caller's order, as its rewritten format reads them.
        LPCSTR plain = g_Shared.RewrittenFormat;
        if (error == kFormatOk) {
            gather[kGatherSlot * table.Count] = '\0';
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

} // namespace impl
} // namespace

void ConversionWordCount(char letter, char before, WORD entry, ConversionTable* table) {
    impl::ConversionWordCount(letter, before, entry, table);
}

void ValidatePositions(WORD n, const BYTE* positions, WORD* error, WORD* totalWords) {
    impl::ValidatePositions(n, positions, error, totalWords);
}

void BuildWordMap(WORD n, const BYTE* words, const BYTE* positions, BYTE* wordMap) {
    impl::BuildWordMap(n, words, positions, wordMap);
}

WORD ScanPositionalFormat(LPCSTR format, BYTE* wordMap, WORD* totalWords, LPSTR rewritten,
                          ConversionTable* table, char* gather) {
    return impl::ScanPositionalFormat(format, wordMap, totalWords, rewritten, table, gather);
}

void MoveArgumentWords(BYTE* wordMap, WORD totalWords, WORD* words) {
    impl::MoveArgumentWords(wordMap, totalWords, words);
}

WORD ReorderArguments(LPCSTR* format, WORD* words, va_list* args, SHORT capacity) {
    return impl::ReorderArguments(format, words, args, capacity);
}

SHORT FormatPositionalWords(LPSTR out, LPCSTR format, WORD* words) {
    // Nothing between the rewrite and wvsprintf lets the platform switch tasks, so no
    // other application can overwrite the shared RewrittenFormat in between.
    impl::ReorderArguments(&format, words, nullptr, 0);
    return wvsprintf(out, format, words);
}

// _LWSPRINTFQZW (QZWUTIL.20): wvsprintf's count; a bad format is formatted with the
// suffix ":ERR" and its error digit, the arguments in the caller's order.
// On the 16-bit stack the arguments already are words; here they are gathered from the
// C argument list first.
SHORT CDECL _LWSPRINTFQZW(LPSTR output, LPCSTR format, ...) {
    WORD words[kGatherCapacity];
    va_list args;
    va_start(args, format);
    impl::ReorderArguments(&format, words, &args, kGatherCapacity);
    va_end(args);
    return wvsprintf(output, format, words);
}
