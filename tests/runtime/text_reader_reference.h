// text_reader_reference.h - the text reader's documented rules, byte by byte: a reader that
// drops every CR and ends a line at LF, after size - 1 bytes or at the end of the file, and
// the keyed-line search as the plain steps that define it. The reader's tests and its
// differential fuzz target check the library against these; nothing here is fast.
#ifndef QZW_TESTS_RUNTIME_TEXT_READER_REFERENCE_H
#define QZW_TESTS_RUNTIME_TEXT_READER_REFERENCE_H

#include <qzwutil.h>

#include <win16/win16.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

namespace qzwref {

struct ReferenceReader {
    std::string bytes;
    std::size_t at = 0;
    // The next byte that is not a CR; -1 at the end.
    int GetC() {
        while (at < bytes.size()) {
            unsigned char c = bytes[at++];
            if (c != 0x0D) return c;
        }
        return -1;
    }
    // What FILEGETSQZW stores into a buffer of `size` bytes (before its NUL), and whether it
    // returns the buffer (false: null, at the end of the file).
    bool GetS(std::string* stored, int size) {
        stored->clear();
        for (;;) {
            int c = GetC();
            if (c == -1) return false;
            if (c == 0x0A) return true;
            if (--size == 0) return true;
            *stored += static_cast<char>(c);
        }
    }
};

// The documented search on a file's bytes: the reference reader, LSKIPSPACEQZW, LSTRTOKQZW
// and lstrcmpi on every line; the value after the key or keys, nothing when no line has them.
inline std::optional<std::string> ReferenceSearch(const std::string& bytes, const char* first,
                                                  const char* second, const char* delimiters) {
    ReferenceReader reader{bytes};
    std::string text;
    while (reader.GetS(&text, 256)) {
        char line[256];
        std::memcpy(line, text.data(), text.size());
        line[text.size()] = '\0';
        LPSTR cursor = LSKIPSPACEQZW(line);
        if (cursor == nullptr) continue;
        LPSTR token = LSTRTOKQZW(&cursor, delimiters);
        if (token == nullptr || lstrcmpi(first, token) != 0) continue;
        if (second != nullptr) {
            token = LSTRTOKQZW(&cursor, delimiters);
            if (token == nullptr || lstrcmpi(second, token) != 0) continue;
        }
        LPSTR value = LSKIPSPACEQZW(cursor);
        return std::string(value != nullptr ? value : "");
    }
    return std::nullopt;
}

} // namespace qzwref

#endif
