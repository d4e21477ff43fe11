// Where a value of the settings files came from, and values as JSON for scripts.
//
// The origin is the platform's note of the last profile read: the file that read went to
// and whether that file held the key. The library's reads end with the read that decided
// the value (the per-user file's when it answered, else the global file's), so the note
// after a library call names the file the value came from, or tells that the default was
// given. Nothing here decides the fallback a second time: a read that found the key yet
// handed back its own default is the one case the note alone cannot settle (see
// LastReadOrigin).
//
// JSON texts are UTF-8; the emulated machine's texts are bytes of its code page (1252 or
// 932). Each text is converted; where a byte has no character (0x81 in 1252, a lone lead
// byte in 932) it becomes U+FFFD and the text's bytes are given beside it as hex.
#include "tools/qzw/commands.h"

#include <qzwutil.h>
#include <win16/world.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <string>

#include <iconv.h>

namespace qzw {
namespace {

// The UTF-8 form of `bytes` of the machine's code page; false when some byte had no
// character and was given as U+FFFD.
bool ToUtf8(const std::string& bytes, std::string* out) {
    out->clear();
    // One converter per code page for the process: a list converts many texts.
    static iconv_t converters[2] = {reinterpret_cast<iconv_t>(-1), reinterpret_cast<iconv_t>(-1)};
    bool dbcs = win16::world::CodePage() == 932;
    iconv_t& cd = converters[dbcs ? 1 : 0];
    if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", dbcs ? "CP932" : "CP1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) { // no converter: ASCII only
        bool exact = true;
        for (char c : bytes) {
            exact = exact && static_cast<unsigned char>(c) < 0x80;
            *out += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : "\xEF\xBF\xBD";
        }
        return exact;
    }
    bool exact = true;
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // the initial state
    std::string input = bytes;
    char* in = input.data();
    std::size_t in_left = input.size();
    char chunk[256];
    while (in_left > 0) {
        char* to = chunk;
        std::size_t to_left = sizeof chunk;
        std::size_t done = iconv(cd, &in, &in_left, &to, &to_left);
        out->append(chunk, static_cast<std::size_t>(to - chunk));
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A byte without a character, or a lead byte at the end: one byte, shown as such.
            *out += "\xEF\xBF\xBD";
            ++in;
            --in_left;
            exact = false;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return exact;
}

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (char c : bytes) {
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

// Sets `name` to the text, and `name`_bytes to its bytes when the conversion is not exact.
void PutText(nlohmann::ordered_json& object, const std::string& name, const std::string& bytes) {
    std::string utf8;
    bool exact = ToUtf8(bytes, &utf8);
    object[name] = utf8;
    if (!exact) object[name + "_bytes"] = Hex(bytes);
}

} // namespace

std::string MachineTextAsUtf8(const std::string& bytes) {
    std::string text;
    ToUtf8(bytes, &text);
    return text;
}

ValueOrigin LastReadOrigin(const Library& lib) {
    win16::world::ProfileCall read = win16::world::LastProfileRead();
    ValueOrigin origin;
    if (read.made && read.found && read.gave_default) {
        // The per-user reads pass a marker default and take it back as "missing": a per-user
        // value equal to the marker, with no global read after it, gave the caller's default.
        // A global read that gave its default gave the file's value, the same text.
        auto* global_path = QZW_EXPORT(lib, GETGLOBALPATHQZW);
        char global[256];
        if (global_path == nullptr || global_path(global, sizeof global) == 0 ||
            lstrcmpi(global, read.dos.c_str()) != 0)
            return origin;
    }
    if (read.made && read.found) {
        origin.from_file = true;
        origin.dos = read.dos;
        origin.host = read.host;
    }
    return origin;
}

std::string OriginText(const ValueOrigin& origin) {
    if (!origin.from_file) return "default";
    return "file:" + origin.dos + (origin.host.empty() ? "" : " (" + origin.host + ")");
}

void PrintJson(const ReportedValue& value) {
    nlohmann::ordered_json object;
    PutText(object, "section", value.section);
    PutText(object, "key", value.key);
    if (value.numeric)
        object["value"] = std::stol(value.value);
    else
        PutText(object, "value", value.value);
    if (!value.entries.empty()) {
        nlohmann::ordered_json entries = nlohmann::ordered_json::array();
        for (const std::string& entry : value.entries) {
            std::string utf8;
            ToUtf8(entry, &utf8); // an inexact entry's bytes are in value_bytes
            entries.push_back(utf8);
        }
        object["entries"] = entries;
    }
    object["origin"] = value.origin.from_file ? "file" : "default";
    if (value.origin.from_file) {
        PutText(object, "file", value.origin.dos);
        object["host_path"] = value.origin.host; // the host's own bytes
    }
    std::printf("%s\n",
                object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

} // namespace qzw
