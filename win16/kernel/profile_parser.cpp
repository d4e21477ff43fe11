// profile_parser.cpp - reading profile (.INI) files into sections and keys, with the byte
// offsets the writers need to change one line and keep the rest of the file as it was.
#include "kernel/profile_parser.h"
#include "kernel/charset.h"

namespace win16 {

std::string_view TrimProfileBlanks(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsProfileBlank(text[b]))
        ++b;
    while (e > b && IsProfileBlank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

std::vector<std::string_view> SplitProfileList(std::string_view list) {
    std::vector<std::string_view> items;
    for (;;) {
        std::size_t comma = list.find(',');
        std::string_view item = TrimProfileBlanks(list.substr(0, comma));
        if (!item.empty()) items.push_back(item);
        if (comma == std::string_view::npos) return items;
        list.remove_prefix(comma + 1);
    }
}

std::string FoldProfileName(std::string_view name) {
    const CharSet& cs = CurrentCharSet();
    std::string folded(name);
    for (std::size_t i = 0; i < folded.size(); ++i) {
        BYTE b = static_cast<BYTE>(folded[i]);
        if (cs.dbcs && (cs.type[b] & kCharLead) && i + 1 < folded.size()) {
            ++i; // the trail byte is not a letter of its own
            continue;
        }
        folded[i] = static_cast<char>(cs.lower[b]);
    }
    return folded;
}

namespace {

// The bytes of a name as FoldProfileName gives them, one at a time.
class FoldedBytes {
public:
    FoldedBytes(std::string_view name, const CharSet& cs) : name_(name), cs_(cs) {}
    bool Next(BYTE* out) {
        if (at_ >= name_.size()) return false;
        BYTE b = static_cast<BYTE>(name_[at_++]);
        if (trail_) {
            trail_ = false;
            *out = b; // the trail byte is not a letter of its own
        } else if (cs_.dbcs && (cs_.type[b] & kCharLead) && at_ < name_.size()) {
            trail_ = true;
            *out = b;
        } else {
            *out = cs_.lower[b];
        }
        return true;
    }

private:
    std::string_view name_;
    const CharSet& cs_;
    std::size_t at_ = 0;
    bool trail_ = false;
};

} // namespace

std::uint32_t ProfileNameIndex::Hash(std::string_view name) {
    FoldedBytes bytes(name, CurrentCharSet());
    std::uint32_t hash = 2166136261u; // FNV-1a
    BYTE b;
    while (bytes.Next(&b))
        hash = (hash ^ b) * 16777619u;
    return hash;
}

bool ProfileNameIndex::SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false; // folding keeps the length
    const CharSet& cs = CurrentCharSet();
    FoldedBytes x(a, cs), y(b, cs);
    BYTE p, q = 0;
    while (x.Next(&p)) {
        y.Next(&q);
        if (p != q) return false;
    }
    return true;
}

ProfileFile ParseProfile(std::string_view bytes) {
    ProfileFile file;
    file.codepage = CurrentCharSet().codepage;
    std::size_t first_lf = bytes.find('\n');
    file.crlf = first_lf == std::string_view::npos || (first_lf > 0 && bytes[first_lf - 1] == '\r');

    ProfileSection* current = nullptr;
    unsigned line_no = 0;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        ++line_no;
        std::size_t lf = bytes.find('\n', pos);
        std::size_t next = lf == std::string_view::npos ? bytes.size() : lf + 1;
        std::string_view text = TrimProfileBlanks(
            bytes.substr(pos, (lf == std::string_view::npos ? bytes.size() : lf) - pos));
        std::size_t begin = pos;
        pos = next;
        if (text.empty()) continue;
        if (text.front() == '[') {
            std::size_t close = text.rfind(']');
            if (close != std::string_view::npos) {
                if (current) current->end = begin;
                ProfileSection& s = file.sections.emplace_back();
                s.name = std::string(TrimProfileBlanks(text.substr(1, close - 1)));
                s.line = line_no;
                s.begin = begin;
                s.end = bytes.size();
                s.append_at = next;
                current = &s;
                continue;
            }
            // "[" without "]" is an ordinary key line.
        }
        if (!current) continue;
        current->append_at = next;
        if (text.front() == ';') continue;
        ProfileEntry e;
        std::size_t eq = text.find('=');
        if (eq == std::string_view::npos) {
            e.key = std::string(text);
            e.has_value = false;
        } else {
            e.key = std::string(TrimProfileBlanks(text.substr(0, eq)));
            e.value = std::string(TrimProfileBlanks(text.substr(eq + 1)));
            e.has_value = true;
        }
        if (e.key.empty()) continue;
        e.line = line_no;
        e.begin = begin;
        e.end = next;
        current->entries.push_back(std::move(e));
    }

    file.section_index.Build(file.sections.size(), [&file](std::size_t i) -> std::string_view {
        return file.sections[i].name;
    });
    for (ProfileSection& s : file.sections) {
        s.entries.shrink_to_fit(); // a cached file holds no room to grow
        s.key_index.Build(s.entries.size(),
                          [&s](std::size_t k) -> std::string_view { return s.entries[k].key; });
    }
    file.sections.shrink_to_fit();
    return file;
}

const ProfileSection* ProfileFile::FindSection(std::string_view name) const {
    if (codepage == CurrentCharSet().codepage) {
        std::size_t i = section_index.Find(
            name, [this](std::size_t k) -> std::string_view { return sections[k].name; });
        return i == ProfileNameIndex::npos ? nullptr : &sections[i];
    }
    std::string folded = FoldProfileName(name);
    for (const ProfileSection& s : sections)
        if (FoldProfileName(s.name) == folded) return &s;
    return nullptr;
}

const ProfileEntry* ProfileFile::FindIn(const ProfileSection& section, std::string_view key) const {
    if (codepage == CurrentCharSet().codepage) {
        std::size_t i = section.key_index.Find(
            key, [&section](std::size_t k) -> std::string_view { return section.entries[k].key; });
        return i == ProfileNameIndex::npos ? nullptr : &section.entries[i];
    }
    std::string folded = FoldProfileName(key);
    for (const ProfileEntry& e : section.entries)
        if (FoldProfileName(e.key) == folded) return &e;
    return nullptr;
}

const ProfileEntry* ProfileFile::Find(std::string_view section, std::string_view key) const {
    const ProfileSection* s = FindSection(section);
    return s ? FindIn(*s, key) : nullptr;
}

} // namespace win16
