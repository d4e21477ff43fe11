// text_reader.cpp - the buffered text reader and the keyed-line search on top of it.
//
// A record holds the DOS handle and the unread rest of the last 512-byte read; the caller
// keeps only its global handle, and each routine locks the record for its own duration.
// Carriage returns are dropped wherever they stand and line feeds end lines; both are
// plain bytes to the reader, which knows nothing of double-byte characters.
//
// The routines work on whole runs of the buffer (memchr for the line feed and the
// carriage returns, memcpy for the bytes between) where the byte-by-byte reader would
// give the same bytes, the same stops and the same consumption.
#include <qzwutil.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

const UINT kRecordFlags = GMEM_MOVEABLE | GMEM_ZEROINIT; // 0x0042
const UINT kBlockSize = 512;
const SHORT kLineSize = 256;
const char kLineFeed = 0x0A;
const char kCarriageReturn = 0x0D;
const WORD kDosRead = 0x3F00; // AH = 3Fh, read from file or device

// Zero-filled at allocation, so a new record starts with an empty buffer.
struct TextFileRecord {
    HFILE hFile; // what OpenFile returned
    WORD cbLeft; // buffered bytes not yet consumed; 0 = empty
    WORD ibNext; // index in rgbBuffer of the next byte to consume
    OFSTRUCT of; // filled by OpenFile, not read afterwards
    BYTE rgbBuffer[kBlockSize];
};
static_assert(sizeof(OFSTRUCT) == 136, "the 3.1 OFSTRUCT");
static_assert(sizeof(TextFileRecord) == 654, "the record's layout");

// One DOS read into the buffer. A failed read counts as 0 bytes, so a read error looks like
// the end of the file. A count above the request would be a platform fault; it is held to
// the buffer so that cbLeft never reaches past it.
WORD ReadFileBlock(TextFileRecord* record) {
    DOSREGS regs = {};
    regs.ax = kDosRead;
    regs.bx = static_cast<WORD>(record->hFile);
    regs.cx = kBlockSize;
    regs.ds_dx = record->rgbBuffer;
    DOS3Call(&regs);
    if (regs.carry) return 0;
    return regs.ax > kBlockSize ? kBlockSize : regs.ax;
}

// Refills an empty buffer. False at the end of the file (or a read error); every call at
// the end tries another read, so data appended meanwhile is read on.
bool FillIfEmpty(TextFileRecord* record) {
    if (record->cbLeft != 0) return true;
    record->cbLeft = ReadFileBlock(record);
    record->ibNext = 0;
    return record->cbLeft != 0;
}

void Consume(TextFileRecord* record, WORD n) {
    record->ibNext = static_cast<WORD>(record->ibNext + n);
    record->cbLeft = static_cast<WORD>(record->cbLeft - n);
}

// The next byte other than a carriage return, 0-255, or -1 at the end of the file.
SHORT ReadFileChar(TextFileRecord* record) {
    for (;;) {
        if (!FillIfEmpty(record)) return -1;
        BYTE c = record->rgbBuffer[record->ibNext];
        Consume(record, 1);
        if (c != kCarriageReturn) return c;
    }
}

// The body of FILEGETSQZW on a locked record; size >= 1. Stores at most size - 1 bytes and
// a NUL. Reading a byte for which no room is left ends the line: that byte is consumed and
// lost, unless it is the line feed. Returns false when the end of the file stopped it.
bool ReadFileLine(TextFileRecord* record, LPSTR buffer, SHORT size) {
    std::size_t room = static_cast<std::size_t>(size) - 1;
    std::size_t stored = 0;
    bool ended = false;
    for (;;) {
        if (!FillIfEmpty(record)) {
            ended = true;
            break;
        }
        const char* run = reinterpret_cast<const char*>(record->rgbBuffer + record->ibNext);
        std::size_t left = record->cbLeft;
        const char* lf = static_cast<const char*>(std::memchr(run, kLineFeed, left));
        std::size_t span = lf != nullptr ? static_cast<std::size_t>(lf - run) : left;
        // The bytes before the line feed (or the buffer's end): runs between carriage
        // returns are stored while there is room; the first byte without room is lost.
        bool full = false;
        std::size_t done = 0;
        while (done < span) {
            const char* from = run + done;
            const char* cr =
                static_cast<const char*>(std::memchr(from, kCarriageReturn, span - done));
            std::size_t bytes = cr != nullptr ? static_cast<std::size_t>(cr - from) : span - done;
            std::size_t take = bytes < room - stored ? bytes : room - stored;
            std::memcpy(buffer + stored, from, take);
            stored += take;
            done += take;
            if (take < bytes) {
                ++done; // the byte that found no room
                full = true;
                break;
            }
            if (cr != nullptr) ++done;
        }
        Consume(record, static_cast<WORD>(done));
        if (full) break;
        if (lf != nullptr) {
            Consume(record, 1);
            break;
        }
    }
    buffer[stored] = '\0';
    return !ended;
}

// Allocates a record and opens the file into it. Returns the handle with the record locked
// at *locked, or 0 with nothing left behind.
HGLOBAL OpenTextFile(LPCSTR fileName, UINT style, TextFileRecord** locked) {
    HGLOBAL handle = GlobalAlloc(kRecordFlags, sizeof(TextFileRecord));
    if (handle == 0) return 0;
    auto* record = static_cast<TextFileRecord*>(GlobalLock(handle));
    if (record == nullptr) {
        GlobalFree(handle);
        return 0;
    }
    record->hFile = OpenFile(fileName, &record->of, style);
    if (record->hFile == HFILE_ERROR) {
        GlobalUnlock(handle);
        GlobalFree(handle);
        return 0;
    }
    *locked = record;
    return handle;
}

// Closes the file of a locked record and frees it; the close's own result is not reported.
HGLOBAL CloseTextFile(HGLOBAL handle, TextFileRecord* record) {
    _lclose(record->hFile);
    GlobalUnlock(handle);
    return GlobalFree(handle);
}

// What the search needs to turn lines down quickly without changing which line matches:
// the first key folded as lstrcmpi folds it, and the delimiter set as LSTRTOKQZW builds it.
//
// lstrcmpi is 0 only for strings equal after AnsiLower folding. Folding is idempotent and
// changes a byte either to its own single-character fold or not at all (inside a
// double-byte character), so equal folded strings have the same length and equal
// single-character folds byte for byte. A line whose first token does not start with the
// key's bytes under those folds cannot match; such lines skip LSTRTOKQZW and lstrcmpi.
struct KeyFilter {
    BYTE fold[256];
    BYTE delimiter[256]; // 1 for a delimiter byte; never for the NUL
    BYTE key[kLineSize]; // the folded first key, when shorter than a line
    std::size_t keyLength;
    bool usable;     // false: no quick test, every line goes the documented way
    bool singleByte; // no lead bytes: a token ends at the first delimiter byte
};

void PrepareKeyFilter(KeyFilter* f, LPCSTR firstKey, LPCSTR delimiters) {
    f->singleByte = true;
    f->fold[0] = 0;
    for (unsigned b = 1; b < 256; ++b) {
        f->fold[b] = LOBYTE(reinterpret_cast<uintptr_t>(
            AnsiLower(reinterpret_cast<LPSTR>(static_cast<uintptr_t>(b)))));
        if (IsDBCSLeadByte(static_cast<BYTE>(b))) f->singleByte = false;
    }
    std::memset(f->delimiter, 0, sizeof f->delimiter);
    if (delimiters != nullptr)
        for (const BYTE* d = reinterpret_cast<const BYTE*>(delimiters); *d != 0; ++d)
            f->delimiter[*d] = 1;
    f->usable = false;
    f->keyLength = 0;
    if (firstKey == nullptr) return;
    std::size_t n = std::strlen(firstKey);
    if (n == 0 || n >= static_cast<std::size_t>(kLineSize)) return;
    for (std::size_t i = 0; i < n; ++i)
        f->key[i] = f->fold[static_cast<BYTE>(firstKey[i])];
    f->keyLength = n;
    f->usable = true;
}

// cursor: the line after its leading blanks. False only when the line cannot match.
bool MayMatch(const KeyFilter* f, LPCSTR cursor) {
    if (!f->usable) return true;
    const BYTE* t = reinterpret_cast<const BYTE*>(cursor);
    while (*t != 0 && f->delimiter[*t])
        ++t; // LSTRTOKQZW skips leading delimiters byte by byte
    for (std::size_t i = 0; i < f->keyLength; ++i)
        if (f->fold[t[i]] != f->key[i]) return false; // also stops at the NUL
    if (f->singleByte) {
        BYTE after = t[f->keyLength];
        return after == 0 || f->delimiter[after];
    }
    return true;
}

} // namespace

extern "C" {

// FILEOPENQZW (QZWUTIL.31): the record's handle, or 0 when the record cannot be allocated
// or locked or OpenFile fails; no record remains then. The style goes to OpenFile as given.
HGLOBAL WINAPI FILEOPENQZW(LPCSTR fileName, UINT style) {
    TextFileRecord* record = nullptr;
    HGLOBAL handle = OpenTextFile(fileName, style, &record);
    if (handle != 0) GlobalUnlock(handle);
    return handle;
}

// FILECLOSEQZW (QZWUTIL.16): what GlobalFree returns, 0 when the record was freed; a failed
// close of the file is not reported. When the record cannot be locked its file handle
// cannot be read: the file stays open, the record stays, and the handle itself is
// returned, as GlobalFree returns a handle it refuses, so the caller may try again.
HGLOBAL WINAPI FILECLOSEQZW(HGLOBAL handle) {
    auto* record = static_cast<TextFileRecord*>(GlobalLock(handle));
    if (record == nullptr) return handle;
    return CloseTextFile(handle, record);
}

// FILEGETCQZW (QZWUTIL.39): the next byte other than a carriage return, 0-255, or -1 at the
// end of the file, after a read error, or when the record cannot be locked.
SHORT WINAPI FILEGETCQZW(HGLOBAL handle) {
    auto* record = static_cast<TextFileRecord*>(GlobalLock(handle));
    if (record == nullptr) return -1;
    SHORT c = ReadFileChar(record);
    GlobalUnlock(handle);
    return c;
}

// FILEGETSQZW (QZWUTIL.42): the buffer, or null when the end of the file stopped the line
// (the bytes read before it are still stored, with their NUL). A size below 1 or a null
// buffer gives null, writes nothing and consumes nothing, so a read loop ends. When the
// record cannot be locked the buffer receives an empty string and the result is null.
LPSTR WINAPI FILEGETSQZW(LPSTR buffer, SHORT size, HGLOBAL handle) {
    if (buffer == nullptr || size < 1) return nullptr;
    auto* record = static_cast<TextFileRecord*>(GlobalLock(handle));
    if (record == nullptr) {
        buffer[0] = '\0';
        return nullptr;
    }
    bool line = ReadFileLine(record, buffer, size);
    GlobalUnlock(handle);
    return line ? buffer : nullptr;
}

// SEARCHFORSTRINGBYKEYSQZW (QZWUTIL.43): the length of the value copied to the result, or
// -1 when the file cannot be opened, no line matches before the end of the file, or the
// value and its NUL do not fit (a null result counts as no room). The result is written
// only on success. A matching line with nothing but blanks after its keys has an empty
// value: the result receives an empty string and the length is 0.
//
// The record stays locked for the whole search (the reader's routines run on it directly),
// so the search takes one allocation and one lock, and closes the file on every path after
// the open.
SHORT WINAPI SEARCHFORSTRINGBYKEYSQZW(LPCSTR firstKey, LPCSTR secondKey, LPCSTR fileName,
                                      LPCSTR delimiters, LPSTR result, SHORT size) {
    TextFileRecord* record = nullptr;
    HGLOBAL handle = OpenTextFile(fileName, OF_READ, &record);
    if (handle == 0) return -1;

    KeyFilter filter;
    PrepareKeyFilter(&filter, firstKey, delimiters);
    char line[kLineSize];
    LPSTR value = nullptr;
    for (;;) {
        if (!ReadFileLine(record, line, kLineSize)) {
            CloseTextFile(handle, record);
            return -1; // a last line without a line feed is never examined
        }
        LPSTR cursor = LSKIPSPACEQZW(line);
        if (cursor == nullptr || !MayMatch(&filter, cursor)) continue;
        LPSTR token = LSTRTOKQZW(&cursor, delimiters);
        if (token == nullptr || lstrcmpi(firstKey, token) != 0) continue;
        if (secondKey != nullptr) {
            token = LSTRTOKQZW(&cursor, delimiters);
            if (token == nullptr || lstrcmpi(secondKey, token) != 0) continue;
        }
        value = LSKIPSPACEQZW(cursor);
        break;
    }
    CloseTextFile(handle, record);

    // Only the first matching line counts, even when its value is refused.
    static const char kEmpty[] = "";
    if (value == nullptr) value = const_cast<LPSTR>(kEmpty);
    std::size_t length = std::strlen(value);
    if (result == nullptr || size < 1 || length >= static_cast<std::size_t>(size)) return -1;
    std::memcpy(result, value, length + 1);
    return static_cast<SHORT>(length);
}

} // extern "C"
