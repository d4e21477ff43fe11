// Fuzz target: any bytes as a profile file. Parsing never fails; every key it lists is
// found again; a write edits the bytes in memory and the output, parsed again, holds the
// written key (or lacks the deleted one) while every other section and key reads as
// before; reads through the call into buffers of any size stay inside them.
// Input: a buffer size byte, an operation byte (bits 0-1 the operation, bit 2 code page
// 932), a pick byte, up to 16 bytes of value up to the first 0xFF, then the file.
#include "win16/kernel/profile_parser.h"
#include "win16/kernel/profile.h"

#include <win16/testing.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

std::string CString(const std::string& s) {
    return s.substr(0, s.find('\0'));
}

const std::string& ScratchFile() {
    static const std::string path = "/dev/shm/qzw-fuzz-profile-" + std::to_string(getpid());
    return path;
}

void Save(const std::string& bytes) {
    int fd = open(ScratchFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    Check(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    close(fd);
}

// Reads the file through the string call into a buffer of exactly `size` bytes, so the
// sanitizer sees any write past it.
void ReadInto(const char* section, const char* key, SHORT size) {
    std::vector<char> buffer(size > 0 ? size : 1);
    SHORT n =
        win16::profile::GetString(ScratchFile(), section, key, "default  ", buffer.data(), size);
    Check(n >= 0 && (size == 0 ? n == 0 : n < size));
}

bool SameEntry(const win16::ProfileEntry& a, const win16::ProfileEntry& b) {
    if (!a || !b) return !a == !b;
    return a.has_value() == b.has_value() && a.value() == b.value();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool setup = [] {
        win16::testing::SetProfileCacheEnabled(false);
        return true;
    }();
    (void)setup;
    if (size < 3) return 0;
    const SHORT buffer_size = data[0];
    const unsigned op = data[1] % 4;
    // Names fold and match by double-byte characters in 932.
    win16::testing::SetCodePage(data[1] & 4 ? 932 : 1252);
    const unsigned pick = data[2];
    const char* rest = reinterpret_cast<const char*>(data + 3);
    std::size_t n = size - 3;
    const void* cut = std::memchr(rest, '\xFF', n < 16 ? n : 16);
    std::size_t value_len = cut ? static_cast<const char*>(cut) - rest : 0;
    const std::string value = CString(std::string(rest, value_len));
    const std::string bytes(rest + (cut ? value_len + 1 : 0), n - (cut ? value_len + 1 : 0));

    const win16::ProfileFile parsed = win16::ParseProfile(bytes);
    for (const win16::ProfileSection& s : parsed.sections()) {
        Check(parsed.FindSection(s.name()) != nullptr);
        Check(s.begin() <= s.append_at() && s.append_at() <= s.end() && s.end() <= bytes.size());
        for (win16::ProfileEntry e : s.entries()) {
            Check(!e.key().empty() && s.begin() < e.begin() && e.end() <= s.end());
            Check(static_cast<bool>(parsed.FindIn(s, e.key())));
        }
    }

    // The section and key: an existing pair picked by the pick byte, or new names.
    std::string section = "fz", key = "k";
    if (!parsed.sections().empty() && pick < 0xF0) {
        const win16::ProfileSection& s = parsed.sections()[pick % parsed.sections().size()];
        section = CString(std::string(s.name()));
        if (!s.entries().empty())
            key = CString(std::string(s.entries()[(pick / 7) % s.entries().size()].key()));
    }

    Save(bytes);
    ReadInto(section.c_str(), key.c_str(), buffer_size);
    ReadInto(section.c_str(), nullptr, buffer_size);
    (void)win16::profile::GetInt(ScratchFile(), section.c_str(), key.c_str(), -1);
    unlink(ScratchFile().c_str());

    // op 0, 1: set the value; 2: delete the key; 3: delete the section.
    const char* k = op == 3 ? nullptr : key.c_str();
    const char* v = op == 2 || op == 3 ? nullptr : value.c_str();
    std::string out;
    if (!win16::profile::EditProfile(bytes, parsed, section.c_str(), k, v, &out)) return 0;
    const win16::ProfileFile again = win16::ParseProfile(out);
    // The calls trim the caller's names; the parser's lookups take them as they are.
    const std::string_view ts = win16::TrimProfileBlanks(section);
    const std::string_view tk = win16::TrimProfileBlanks(key);
    const std::string fs = win16::FoldProfileName(ts);
    const std::string fk = win16::FoldProfileName(tk);
    if (op == 3) {
        Check(again.FindSection(ts) == nullptr);
    } else if (op == 2) {
        Check(!again.Find(ts, tk));
    } else {
        win16::ProfileEntry e = again.Find(ts, tk);
        Check(e && e.has_value() && e.value() == win16::TrimProfileBlanks(value));
    }
    for (const win16::ProfileSection& s : parsed.sections()) {
        bool same_section = win16::FoldProfileName(s.name()) == fs;
        if (same_section && op == 3) continue;
        for (win16::ProfileEntry e : s.entries()) {
            if (same_section && win16::FoldProfileName(e.key()) == fk) continue;
            Check(SameEntry(parsed.Find(s.name(), e.key()), again.Find(s.name(), e.key())));
        }
    }
    return 0;
}
