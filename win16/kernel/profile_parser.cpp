// profile_parser.cpp - reading profile (.INI) files into sections and keys, with the byte
// offsets the writers need to change one line and keep the rest of the file as it was.
#include "kernel/profile_parser.h"
#include "user/charset.h"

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

    for (std::size_t i = 0; i < file.sections.size(); ++i) {
        ProfileSection& s = file.sections[i];
        file.section_index.emplace(FoldProfileName(s.name), i);
        s.key_index.reserve(s.entries.size());
        for (std::size_t k = 0; k < s.entries.size(); ++k)
            s.key_index.emplace(FoldProfileName(s.entries[k].key), k);
    }
    return file;
}

const ProfileSection* ProfileFile::FindSection(std::string_view name) const {
    std::string folded = FoldProfileName(name);
    if (codepage == CurrentCharSet().codepage) {
        auto it = section_index.find(folded);
        return it == section_index.end() ? nullptr : &sections[it->second];
    }
    for (const ProfileSection& s : sections)
        if (FoldProfileName(s.name) == folded) return &s;
    return nullptr;
}

const ProfileEntry* ProfileFile::FindIn(const ProfileSection& section, std::string_view key) const {
    std::string folded = FoldProfileName(key);
    if (codepage == CurrentCharSet().codepage) {
        auto it = section.key_index.find(folded);
        return it == section.key_index.end() ? nullptr : &section.entries[it->second];
    }
    for (const ProfileEntry& e : section.entries)
        if (FoldProfileName(e.key) == folded) return &e;
    return nullptr;
}

const ProfileEntry* ProfileFile::Find(std::string_view section, std::string_view key) const {
    const ProfileSection* s = FindSection(section);
    return s ? FindIn(*s, key) : nullptr;
}

} // namespace win16
