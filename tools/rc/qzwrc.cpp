// qzwrc - the resource compiler: turns a resource script into a data-only module file
// (a resource library) that win16's LoadLibrary loads.
//
//   qzwrc INPUT.rc OUTPUT.DLL
//
// The script holds string tables, each as many as needed:
//
//   // a comment to the end of the line
//   STRINGTABLE
//   BEGIN                       (or "{")
//       100, "OK"               (the comma is optional)
//       101, "Tab\there, quote \" and backslash \\, byte \xA9"
//   END                         (or "}")
//
// Ids are decimal, 0-65535, each given once over the whole script. A string is at most 255
// bytes (a string block's length byte) and holds no NUL; inside the quotes every byte
// stands for itself except control bytes, which must be written as escapes, and "\",
// which always starts one of \\ \" \t \n \r \xHH (HH not 00), whatever byte comes before
// it: a double-byte character whose trail byte is 0x5C is written with \\ for that byte.
//
// The output is written whole or not at all: on any error the program prints
// "qzwrc: INPUT:LINE: what" on stderr, leaves OUTPUT as it was and exits with 1 (2 for bad
// usage).
#include "kernel/string_literal.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// What win16's loader takes: a string block's length byte, and a resource library file
// of at most 64 KiB.
constexpr std::size_t kMaxStringBytes = 255;
constexpr std::size_t kMaxOutputBytes = 65536;

struct Failure {
    unsigned line;
    std::string what;
};

class Script {
public:
    explicit Script(std::string_view text) : text_(text) {}

    // Fills `strings`; false with `failure` set.
    bool Compile(std::map<unsigned, std::string>* strings, Failure* failure) {
        failure_ = failure;
        for (;;) {
            SkipSpace();
            if (AtEnd()) return true;
            std::string word = Word();
            if (word == "STRINGTABLE") {
                if (!StringTable(strings)) return false;
            } else if (word.empty()) {
                return Fail(std::string("unexpected '") + Peek() + "'");
            } else {
                return Fail("unknown statement " + word + " (only STRINGTABLE is known)");
            }
        }
    }

private:
    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

    bool Fail(std::string what) {
        *failure_ = {line_, std::move(what)};
        return false;
    }

    // Blanks, line breaks and // comments.
    void SkipSpace() {
        while (!AtEnd()) {
            char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\x1a') {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                while (!AtEnd() && text_[pos_] != '\n')
                    ++pos_;
            } else {
                break;
            }
        }
    }

    std::string Word() {
        std::string word;
        while (!AtEnd()) {
            char c = text_[pos_];
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')) break;
            word.push_back(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
            ++pos_;
        }
        return word;
    }

    bool Open() {
        SkipSpace();
        if (Peek() == '{') {
            ++pos_;
            return true;
        }
        if (Word() == "BEGIN") return true;
        return Fail("STRINGTABLE without BEGIN or {");
    }

    // Past the END or "}"; false when the next token is not one.
    bool Close() {
        SkipSpace();
        if (Peek() == '}') {
            ++pos_;
            return true;
        }
        std::size_t save = pos_;
        if (Word() == "END") return true;
        pos_ = save;
        return false;
    }

    bool StringTable(std::map<unsigned, std::string>* strings) {
        if (!Open()) return false;
        for (;;) {
            if (Close()) return true;
            SkipSpace();
            if (AtEnd()) return Fail("STRINGTABLE without END or }");
            unsigned entry_line = line_;
            unsigned long id = 0;
            std::size_t digits = 0;
            while (!AtEnd() && text_[pos_] >= '0' && text_[pos_] <= '9') {
                id = id * 10 + unsigned(text_[pos_] - '0');
                if (id > 0xFFFF) return Fail("string id over 65535");
                ++pos_;
                ++digits;
            }
            if (digits == 0) return Fail("expected a decimal string id");
            SkipSpace();
            if (Peek() == ',') {
                ++pos_;
                SkipSpace();
            }
            std::string text;
            if (!Literal(&text)) return false;
            if (!strings->emplace(unsigned(id), std::move(text)).second) {
                line_ = entry_line;
                return Fail("string id " + std::to_string(id) + " given twice");
            }
        }
    }

    bool Literal(std::string* out) {
        if (Peek() != '"') return Fail("expected a quoted string");
        ++pos_;
        for (;;) {
            if (AtEnd() || text_[pos_] == '\n') return Fail("string without its closing quote");
            unsigned char c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c == '\\') {
                char byte;
                if (const char* fault = win16::DecodeStringEscape(text_, &pos_, &byte))
                    return Fail(fault);
                out->push_back(byte);
            } else if (c < 0x20 || c == 0x7F) {
                return Fail("control byte in a string: write it as an escape");
            } else {
                out->push_back(char(c));
                ++pos_;
            }
            if (out->size() > kMaxStringBytes) return Fail("string over 255 bytes");
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    unsigned line_ = 1;
    Failure* failure_ = nullptr;
};

// The module file: [module] resources=yes, then [strings] in id order, each string quoted
// with the loader's escapes.
std::string ModuleFile(const std::map<unsigned, std::string>& strings) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "[module]\r\nresources=yes\r\n[strings]\r\n";
    for (const auto& [id, text] : strings) {
        out += std::to_string(id) + "=\"";
        for (char ch : text) {
            unsigned char c = static_cast<unsigned char>(ch);
            if (c == '\\' || c == '"') {
                out.push_back('\\');
                out.push_back(ch);
            } else if (c == '\t') {
                out += "\\t";
            } else if (c == '\n') {
                out += "\\n";
            } else if (c == '\r') {
                out += "\\r";
            } else if (c < 0x20 || c == 0x7F) {
                out += "\\x";
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 15]);
            } else {
                out.push_back(ch);
            }
        }
        out += "\"\r\n";
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qzwrc INPUT.rc OUTPUT.DLL\n");
        return 2;
    }
    const std::string input = argv[1];
    const std::filesystem::path output = argv[2];
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qzwrc: %s: cannot read\n", input.c_str());
        return 1;
    }
    std::ostringstream read;
    read << in.rdbuf();
    const std::string text = read.str();

    std::map<unsigned, std::string> strings;
    Failure failure{};
    if (text.find('\0') != std::string::npos) {
        failure = {1, "NUL byte in the script"};
    } else if (Script(text).Compile(&strings, &failure)) {
        failure.line = 0;
    }
    if (failure.line != 0) {
        std::fprintf(stderr, "qzwrc: %s:%u: %s\n", input.c_str(), failure.line,
                     failure.what.c_str());
        return 1;
    }
    const std::string bytes = ModuleFile(strings);
    if (bytes.size() > kMaxOutputBytes) {
        std::fprintf(stderr, "qzwrc: %s: the library would be over 65536 bytes\n", input.c_str());
        return 1;
    }

    // Written beside the output and renamed over it, so a failure leaves no half file.
    std::filesystem::path temporary = output;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            std::fprintf(stderr, "qzwrc: %s: cannot write\n", output.c_str());
            return 1;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, output, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        std::fprintf(stderr, "qzwrc: %s: cannot write\n", output.c_str());
        return 1;
    }
    return 0;
}
