// qzwrc - the resource compiler: turns a resource script into a data-only module file
// (a resource library) that win16's LoadLibrary loads, or into a C++ source that holds a
// built-in module's own resources.
//
//   qzwrc INPUT.rc OUTPUT.DLL
//   qzwrc --image SYMBOL INPUT.rc OUTPUT.cpp
//
// The second form writes the [strings] and [bitmaps] sections of the module file as
// `extern const char SYMBOL[]` and `extern const std::size_t SYMBOL_size`, for a
// BuiltinModule's `resources` (no size limit applies to it).
//
// The script holds string tables and bitmaps, as many as needed:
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
//   QZW40 BITMAP "QZW40.bmp"    a bitmap by name (letters, digits and _, not starting with
//   12 BITMAP "pics\\twelve.bmp"  a digit; names are compared without case) or by decimal
//                               ordinal 1-65535, each once
//
// The file name is a quoted string as above, relative to the script's folder; "\" in it
// (written \\) separates folders as "/" does. The file must be a Windows .bmp: the 14-byte
// file header ("BM", the file's size, the offset of the pixel rows) and a packed DIB
// that the loader takes (see win16/kernel/packed_dib.h); the packed DIB is kept. The
// load options PRELOAD LOADONCALL FIXED MOVEABLE DISCARDABLE PURE IMPURE may stand after
// STRINGTABLE and BITMAP, and are ignored.
//
// The output is written whole or not at all: on any error the program prints
// "qzwrc: INPUT:LINE: what" on stderr, leaves OUTPUT as it was and exits with 1 (2 for bad
// usage).
#include "kernel/packed_dib.h"
#include "kernel/string_literal.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// What win16's loader takes: a string block's length byte, and a resource library file
// of at most 64 KiB.
constexpr std::size_t kMaxStringBytes = 255;
constexpr std::size_t kMaxOutputBytes = 65536;
constexpr std::size_t kFileHeaderBytes = 14; // BITMAPFILEHEADER

struct Failure {
    unsigned line;
    std::string what;
};

struct Bitmap {
    std::string key; // the module file's key: the name as written, or the ordinal in decimal
    std::string bytes;
};

struct Resources {
    std::map<unsigned, std::string> strings;
    std::vector<Bitmap> bitmaps; // in script order
};

bool ReadHostFile(const std::filesystem::path& path, std::string* bytes) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream read;
    read << in.rdbuf();
    if (in.bad()) return false;
    *bytes = read.str();
    return true;
}

// The packed DIB of a .bmp file: the info header and colour table, then the rows from
// where the file header says they start. nullptr, or what is wrong with the file.
const char* PackedDibOfBmp(std::string_view file, std::string* out) {
    if (file.size() < kFileHeaderBytes || file[0] != 'B' || file[1] != 'M')
        return "not a .bmp file (no \"BM\" file header)";
    if (win16::DibDword(file, 2) != file.size()) return "the .bmp file header gives another size";
    const std::uint32_t rows_at = win16::DibDword(file, 10);
    std::string_view dib = file.substr(kFileHeaderBytes);
    win16::DibLayout layout;
    if (const char* fault = win16::ReadDibLayout(dib, &layout)) return fault;
    const std::size_t table_end = kFileHeaderBytes + layout.header + layout.table_bytes;
    if (rows_at < table_end || rows_at > file.size())
        return "the .bmp pixel offset lies inside its header or past its end";
    if (table_end > file.size()) return "bitmap shorter than its header";
    out->assign(dib.substr(0, layout.header + layout.table_bytes));
    out->append(file.substr(rows_at));
    return win16::CheckPackedDib(*out);
}

bool IsNameByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

class Script {
public:
    Script(std::string_view text, std::filesystem::path folder)
        : text_(text), folder_(std::move(folder)) {}

    // Fills `out`; false with `failure` set.
    bool Compile(Resources* out, Failure* failure) {
        failure_ = failure;
        for (;;) {
            SkipSpace();
            if (AtEnd()) return true;
            unsigned statement_line = line_;
            std::string name = Name();
            if (name.empty()) return Fail(std::string("unexpected '") + Peek() + "'");
            if (Upper(name) == "STRINGTABLE") {
                if (!StringTable(&out->strings)) return false;
                continue;
            }
            SkipSpace();
            std::string type = Upper(Name());
            if (type.empty())
                return Fail("unknown statement " + name +
                            " (expected STRINGTABLE or NAME BITMAP \"FILE\")");
            if (type != "BITMAP")
                return Fail("unknown resource type " + type + " (only BITMAP is known)");
            if (!BitmapStatement(name, statement_line, &out->bitmaps)) return false;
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

    // A run of letters, digits and "_", as written.
    std::string Name() {
        std::string name;
        while (!AtEnd() && IsNameByte(text_[pos_]))
            name.push_back(text_[pos_++]);
        return name;
    }

    // The load options of the platform's resource compilers, which mean nothing here.
    void SkipLoadOptions() {
        static const char* const kOptions[] = {"PRELOAD",     "LOADONCALL", "FIXED", "MOVEABLE",
                                               "DISCARDABLE", "PURE",       "IMPURE"};
        for (;;) {
            SkipSpace();
            std::size_t save = pos_;
            std::string word = Upper(Name());
            bool option = false;
            for (const char* known : kOptions)
                option = option || word == known;
            if (!option) {
                pos_ = save;
                return;
            }
        }
    }

    bool Open() {
        SkipLoadOptions();
        if (Peek() == '{') {
            ++pos_;
            return true;
        }
        if (Upper(Name()) == "BEGIN") return true;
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
        if (Upper(Name()) == "END") return true;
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

    // NAME BITMAP [options] "FILE", past the type word.
    bool BitmapStatement(const std::string& name, unsigned statement_line,
                         std::vector<Bitmap>* bitmaps) {
        Bitmap bitmap;
        if (name[0] >= '0' && name[0] <= '9') {
            unsigned long ordinal = 0;
            for (char c : name) {
                if (c < '0' || c > '9' || ordinal > 0xFFFF) {
                    ordinal = 0x10000;
                    break;
                }
                ordinal = ordinal * 10 + unsigned(c - '0');
            }
            if (ordinal == 0 || ordinal > 0xFFFF)
                return Fail("bitmap " + name +
                            ": an ordinal is 1-65535, a name starts with a "
                            "letter or _");
            bitmap.key = std::to_string(ordinal);
        } else {
            bitmap.key = name;
        }
        for (const Bitmap& seen : *bitmaps) {
            if (Upper(seen.key) == Upper(bitmap.key)) {
                line_ = statement_line;
                return Fail("bitmap " + name + " given twice");
            }
        }
        SkipLoadOptions();
        std::string file;
        if (!Literal(&file)) return false;
        if (file.empty()) return Fail("bitmap " + name + ": empty file name");
        for (char& c : file)
            if (c == '\\') c = '/';
        std::filesystem::path path = folder_ / file;
        std::string bytes;
        if (!ReadHostFile(path, &bytes)) return Fail("bitmap " + name + ": cannot read " + file);
        if (const char* fault = PackedDibOfBmp(bytes, &bitmap.bytes))
            return Fail("bitmap " + name + ": " + file + ": " + fault);
        bitmaps->push_back(std::move(bitmap));
        return true;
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
    std::filesystem::path folder_;
    std::size_t pos_ = 0;
    unsigned line_ = 1;
    Failure* failure_ = nullptr;
};

// The resource sections: [strings] in id order, each string quoted with the loader's
// escapes, then [bitmaps] (when there are any) in script order.
std::string ResourceSections(const Resources& resources) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "[strings]\r\n";
    for (const auto& [id, text] : resources.strings) {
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
    if (!resources.bitmaps.empty()) {
        out += "[bitmaps]\r\n";
        for (const Bitmap& bitmap : resources.bitmaps)
            out += bitmap.key + "=" + win16::EncodeBase64(bitmap.bytes) + "\r\n";
    }
    return out;
}

// A C++ source holding `image` as SYMBOL and SYMBOL_size, in string literals of short
// lines; every byte other than printable ASCII (and " \ ?) as a three-digit octal escape,
// which no following digit can extend.
std::string ImageSource(const std::string& symbol, const std::string& input,
                        std::string_view image) {
    std::string out = "// Generated by qzwrc from " + input +
                      ": the module's own resources, as module-file sections. Do not edit.\n"
                      "#include <cstddef>\n\n"
                      "extern const char " +
                      symbol + "[];\nextern const std::size_t " + symbol + "_size;\n\nconst char " +
                      symbol + "[] =\n";
    std::size_t column = 0;
    out += "    \"";
    for (std::size_t i = 0; i < image.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(image[i]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            out.push_back(char(c));
            ++column;
        } else {
            out.push_back('\\');
            out.push_back(char('0' + (c >> 6)));
            out.push_back(char('0' + (c >> 3 & 7)));
            out.push_back(char('0' + (c & 7)));
            column += 4;
        }
        if ((column >= 76 || c == '\n') && i + 1 < image.size()) {
            out += "\"\n    \"";
            column = 0;
        }
    }
    out += "\";\nconst std::size_t " + symbol + "_size = sizeof " + symbol + " - 1;\n";
    return out;
}

bool IsIdentifier(const std::string& text) {
    if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
    for (char c : text)
        if (!IsNameByte(c)) return false;
    return true;
}

// Written beside the output and renamed over it, so a failure leaves no half file.
bool WriteWhole(const std::filesystem::path& output, const std::string& bytes) {
    std::filesystem::path temporary = output;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, output, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace

const char kUsage[] = "usage: qzwrc INPUT.rc OUTPUT.DLL\n"
                      "       qzwrc --image SYMBOL INPUT.rc OUTPUT.cpp\n";

int main(int argc, char** argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::printf("%s\nCompiles the string tables and bitmaps of a resource script into a "
                    "resource library\n(OUTPUT.DLL), or, with --image, into a C++ source holding "
                    "a built-in module's\nresources as SYMBOL and SYMBOL_size. Exit status 1 for "
                    "an error in the script,\n2 for bad usage.\n",
                    kUsage);
        return 0;
    }
    std::string symbol;
    if (argc == 5 && std::string_view(argv[1]) == "--image") {
        symbol = argv[2];
        if (!IsIdentifier(symbol)) {
            std::fprintf(stderr, "qzwrc: --image %s: not a C++ name\n", symbol.c_str());
            return 2;
        }
        argv += 2;
        argc -= 2;
    }
    if (argc != 3) {
        std::fprintf(stderr, "%s(qzwrc --help for more)\n", kUsage);
        return 2;
    }
    const std::string input = argv[1];
    const std::filesystem::path output = argv[2];
    std::string text;
    if (!ReadHostFile(input, &text)) {
        std::fprintf(stderr, "qzwrc: %s: cannot read\n", input.c_str());
        return 1;
    }

    Resources resources;
    Failure failure{};
    if (text.find('\0') != std::string::npos) {
        failure = {1, "NUL byte in the script"};
    } else if (Script(text, std::filesystem::path(input).parent_path())
                   .Compile(&resources, &failure)) {
        failure.line = 0;
    }
    if (failure.line != 0) {
        std::fprintf(stderr, "qzwrc: %s:%u: %s\n", input.c_str(), failure.line,
                     failure.what.c_str());
        return 1;
    }
    std::string bytes;
    if (symbol.empty()) {
        bytes = "[module]\r\nresources=yes\r\n" + ResourceSections(resources);
        if (bytes.size() > kMaxOutputBytes) {
            std::fprintf(stderr, "qzwrc: %s: the library would be over 65536 bytes\n",
                         input.c_str());
            return 1;
        }
    } else {
        bytes = ImageSource(symbol, std::filesystem::path(input).filename().string(),
                            ResourceSections(resources));
    }
    if (!WriteWhole(output, bytes)) {
        std::fprintf(stderr, "qzwrc: %s: cannot write\n", output.c_str());
        return 1;
    }
    return 0;
}
