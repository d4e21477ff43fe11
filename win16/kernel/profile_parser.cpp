// profile_parser.cpp - reading profile (.INI) files into sections and keys, with the byte
// offsets the writers need to change one line and keep the rest of the file as it was.
#include "kernel/profile_parser.h"
#include "kernel/charset.h"

#include <bit>
#include <cstring>

namespace win16 {

std::string_view TrimProfileBlanks(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsProfileBlank(text[b]))
        ++b;
    while (e > b && IsProfileBlank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

std::optional<unsigned long> ParseProfileNumber(std::string_view text, unsigned long max) {
    text = TrimProfileBlanks(text);
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    unsigned long value = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * base + digit;
        if (value > max) return std::nullopt; // checked at every digit, so it never wraps
    }
    return value;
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

constexpr std::uint64_t kHashMultiplier = 0x9E3779B97F4A7C15u;
constexpr std::uint64_t kWordMultiplier = 0xD6E8FEB86659FD93u;

// A byte as the name hash takes it: ASCII with its 0x20 bit set, others folded. Any two
// bytes that fold alike give the same (charset.cpp asserts what this needs of the
// tables), whatever their place in a double-byte character.
BYTE HashByte(char c, const CharSet& cs) {
    BYTE b = static_cast<BYTE>(c);
    return b < 0x80 ? BYTE(b | 0x20) : cs.lower[b];
}

// Eight bytes as HashByte takes them, one at a time: for words with bytes above ASCII.
[[gnu::noinline]] std::uint64_t HashBytesOf(std::uint64_t word, const CharSet& cs) {
    std::uint64_t out = 0;
    for (unsigned shift = 0; shift < 64; shift += 8)
        out |= std::uint64_t(HashByte(static_cast<char>(word >> shift), cs)) << shift;
    return out;
}

// Eight bytes as HashByte takes them; all ASCII, the usual case, at once.
inline std::uint64_t HashWord(std::uint64_t word, const CharSet& cs) {
    if ((word & 0x8080808080808080u) == 0) [[likely]]
        return word | 0x2020202020202020u;
    return HashBytesOf(word, cs);
}

std::uint64_t Load8(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

std::uint64_t Load4(const char* p) {
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

} // namespace

// Names that fold alike hash alike. The name is read a word at a time: its first and last
// eight bytes (overlapping when it is shorter than 16), or four, and the words between,
// with few instructions and no multiply waiting for another; a parse hashes every key.
// Inline: every name of a file is hashed, and the calls would cost as much again.
[[gnu::always_inline]] inline std::uint32_t ProfileNameIndex::Hash(std::string_view name,
                                                                   const CharSet& cs) {
    const char* p = name.data();
    const std::size_t n = name.size();
    std::uint64_t first = 0, last = 0;
    if (n >= 8) {
        first = HashWord(Load8(p), cs);
        last = HashWord(Load8(p + n - 8), cs);
        for (std::size_t at = 8; at + 8 < n; at += 8)
            first =
                ((first << 23) | (first >> 41)) ^ (HashWord(Load8(p + at), cs) * kWordMultiplier);
    } else if (n >= 4) {
        first = HashWord(Load4(p), cs);
        last = HashWord(Load4(p + n - 4), cs);
    } else if (n > 0) {
        first = std::uint64_t(HashByte(p[0], cs)) | std::uint64_t(HashByte(p[n / 2], cs)) << 8 |
                std::uint64_t(HashByte(p[n - 1], cs)) << 16;
    }
    std::uint64_t hash = first * kWordMultiplier;
    last *= kHashMultiplier;
    hash ^= ((last << 31) | (last >> 33)) ^ n;
    hash = (hash ^ (hash >> 29)) * kHashMultiplier;
    return std::uint32_t(hash >> 32);
}

bool ProfileNameIndex::SameName(std::string_view a, std::string_view b, const CharSet& cs) {
    if (a.size() != b.size()) return false; // folding keeps the length
    if (!cs.dbcs) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (cs.lower[static_cast<BYTE>(a[i])] != cs.lower[static_cast<BYTE>(b[i])])
                return false;
        return true;
    }
    FoldedBytes x(a, cs), y(b, cs);
    BYTE p, q = 0;
    while (x.Next(&p)) {
        y.Next(&q);
        if (p != q) return false;
    }
    return true;
}

template <typename NameOf> void ProfileNameIndex::Build(std::size_t count, NameOf name_of) {
    const CharSet& cs = CurrentCharSet();
    std::vector<std::uint32_t> hashes(count);
    for (std::size_t i = 0; i < count; ++i)
        hashes[i] = Hash(name_of(i), cs);
    BuildFromHashes(count, hashes.data());
}

void ProfileNameIndex::BuildFromHashes(std::size_t count, const std::uint32_t* hashes) {
    table_.clear();
    buckets_ = 0;
    index_mask_ = 0;
    index_bits_ = 0;
    if (count == 0) return;
    while (index_mask_ < count - 1) {
        index_mask_ = index_mask_ * 2 + 1;
        ++index_bits_;
    }
    buckets_ = std::uint32_t(count);
    table_.assign(buckets_ + count, 0);
    std::uint32_t* ends = table_.data();
    std::uint32_t* names = ends + buckets_;
    // First the buckets' sizes, then their starts, then each name put at its bucket's next
    // word, which leaves the ends.
    for (std::size_t i = 0; i < count; ++i)
        ++ends[BucketOf(hashes[i])];
    std::uint32_t start = 0;
    for (std::uint32_t b = 0; b < buckets_; ++b) {
        std::uint32_t size = ends[b];
        ends[b] = start;
        start += size;
    }
    for (std::size_t i = 0; i < count; ++i)
        names[ends[BucketOf(hashes[i])]++] = TagOf(hashes[i]) | std::uint32_t(i);
}

template <typename NameOf>
std::size_t ProfileNameIndex::Find(std::string_view name, NameOf name_of) const {
    if (buckets_ == 0) return npos;
    const CharSet& cs = CurrentCharSet();
    const std::uint32_t hash = Hash(name, cs);
    const std::uint32_t tag = TagOf(hash);
    const std::size_t b = BucketOf(hash);
    const std::uint32_t* ends = table_.data();
    const std::uint32_t* names = ends + buckets_;
    for (std::uint32_t k = b == 0 ? 0 : ends[b - 1]; k < ends[b]; ++k) {
        std::uint32_t i = names[k] & index_mask_;
        if ((names[k] & ~index_mask_) == tag && SameName(name_of(i), name, cs)) return i;
    }
    return npos;
}

std::size_t ProfileEntry::AfterKey() const {
    std::size_t at = std::size_t(key_.at) + key_.size;
    while (at < text_.size() && IsProfileBlank(text_[at]))
        ++at;
    return at;
}

// Between the name and "=" there are only blanks: the name is what comes before the first
// "=". A line without one has nothing but blanks after its name.
bool ProfileEntry::has_value() const {
    std::size_t at = AfterKey();
    return at < text_.size() && text_[at] == '=';
}

std::string_view ProfileEntry::value() const {
    std::size_t at = AfterKey();
    if (at >= text_.size() || text_[at] != '=') return {};
    std::string_view rest = text_.substr(at + 1);
    return TrimProfileBlanks(rest.substr(0, rest.find('\n')));
}

// The name is the line's first byte that is not a blank.
std::size_t ProfileEntry::begin() const {
    std::size_t at = key_.at;
    while (at > 0 && text_[at - 1] != '\n')
        --at;
    return at;
}

std::size_t ProfileEntry::end() const {
    std::size_t lf = text_.find('\n', std::size_t(key_.at) + key_.size);
    return lf == std::string_view::npos ? text_.size() : lf + 1;
}

namespace {

// Lines of the text: its line breaks, and a last line without one. Sixteen bytes at a time
// (the compiler's vector types: SSE2 or NEON), four at once, each lane counting up to 255
// rounds before the lanes are added up.
std::size_t CountLines(std::string_view text) {
    using Bytes = unsigned char __attribute__((vector_size(16)));
    auto matches = [](const char* p) {
        Bytes v;
        std::memcpy(&v, p, sizeof v);
        return reinterpret_cast<Bytes>(v == '\n'); // a match is all ones: -1
    };
    const char* p = text.data();
    std::size_t n = text.size();
    std::size_t breaks = 0;
    while (n >= 64) {
        std::size_t rounds = n / 64 < 255 ? n / 64 : 255;
        Bytes a = {}, b = {}, c = {}, d = {};
        for (std::size_t i = 0; i < rounds; ++i, p += 64) {
            a -= matches(p);
            b -= matches(p + 16);
            c -= matches(p + 32);
            d -= matches(p + 48);
        }
        n -= rounds * 64;
        for (unsigned k = 0; k < 16; ++k)
            breaks += std::size_t(a[k]) + b[k] + c[k] + d[k];
    }
    for (; n > 0; --n, ++p)
        breaks += *p == '\n';
    return breaks + (!text.empty() && text.back() != '\n');
}

// The first "=" in text[from, to), or `to`. Names are short: eight bytes at a time from
// where the name starts (text, not only the line, holds them), with no call.
std::size_t FindEquals(std::string_view text, std::size_t from, std::size_t to) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101u;
        for (; from < to && from + 8 <= text.size(); from += 8) {
            std::uint64_t word = Load8(text.data() + from) ^ (kOnes * '=');
            // The lowest byte that was "=" is the lowest with its high bit set here.
            std::uint64_t found = (word - kOnes) & ~word & (kOnes << 7);
            if (found != 0) {
                std::size_t at = from + std::countr_zero(found) / 8;
                return at < to ? at : to;
            }
        }
    }
    for (; from < to; ++from)
        if (text[from] == '=') return from;
    return to;
}

unsigned LineAt(std::string_view text, std::size_t at) {
    std::size_t breaks = 0;
    for (std::size_t i = 0; i < at; ++i)
        breaks += text[i] == '\n';
    return static_cast<unsigned>(breaks + 1);
}

} // namespace

unsigned ProfileEntry::line() const {
    return LineAt(text_, begin());
}

unsigned ProfileSection::line() const {
    return LineAt(text_, begin_);
}

ProfileFile ParseProfile(std::string text) {
    ProfileFile file;
    file.text_ = std::make_unique<const std::string>(std::move(text));
    const std::string_view bytes = std::string_view(*file.text_).substr(0, kProfileTextLimit);
    file.codepage_ = CurrentCharSet().codepage;
    std::size_t first_lf = bytes.find('\n');
    file.crlf_ =
        first_lf == std::string_view::npos || (first_lf > 0 && bytes[first_lf - 1] == '\r');

    std::vector<ProfileKeyAt>& keys = file.keys_;
    std::vector<ProfileSection>& sections = file.sections_;
    // Each key's name is hashed as it is read, while it is at hand; a section's keys are
    // indexed when it ends.
    const CharSet& cs = CurrentCharSet();
    std::vector<std::uint32_t> hashes; // of the current section's key names
    auto close = [&](ProfileSection& s, std::size_t end) {
        s.end_ = std::uint32_t(end);
        s.count_ = std::uint32_t(keys.size() - s.first_);
        s.key_index_.BuildFromHashes(s.count_, hashes.data());
        hashes.clear();
    };

    const char* data = bytes.data();
    const std::size_t size = bytes.size();
    // At most one key per line: room for them all at once, so that the keys are never
    // moved while the file is read.
    keys.reserve(CountLines(bytes));
    ProfileSection* current = nullptr;
    std::size_t pos = 0;
    while (pos < size) {
        const void* found = std::memchr(data + pos, '\n', size - pos);
        std::size_t line_end = found ? std::size_t(static_cast<const char*>(found) - data) : size;
        std::size_t next = found ? line_end + 1 : size;
        std::size_t begin = pos;
        pos = next;
        // The line's text, blanks around it dropped: [b, e).
        std::size_t b = begin, e = line_end;
        while (b < e && IsProfileBlank(data[b]))
            ++b;
        while (e > b && IsProfileBlank(data[e - 1]))
            --e;
        if (b == e) continue;
        if (data[b] == '[') {
            std::size_t close_at = e - 1;
            while (close_at > b && data[close_at] != ']')
                --close_at;
            if (close_at > b) {
                if (current) close(*current, begin);
                ProfileSection& s = sections.emplace_back();
                std::string_view name = TrimProfileBlanks(bytes.substr(b + 1, close_at - b - 1));
                s.name_at_ = std::uint32_t(name.data() - data);
                s.name_size_ = std::uint32_t(name.size());
                s.begin_ = std::uint32_t(begin);
                s.append_at_ = std::uint32_t(next);
                s.first_ = std::uint32_t(keys.size());
                current = &s;
                continue;
            }
            // "[" without "]" is an ordinary key line.
        }
        if (!current) continue;
        current->append_at_ = std::uint32_t(next);
        if (data[b] == ';') continue;
        // The name: the text before the first "=", or all of it.
        std::size_t key_end = FindEquals(bytes, b, e);
        while (key_end > b && IsProfileBlank(data[key_end - 1]))
            --key_end;
        if (key_end == b) continue;
        keys.push_back(ProfileKeyAt{std::uint32_t(b), std::uint32_t(key_end - b)});
        hashes.push_back(ProfileNameIndex::Hash(bytes.substr(b, key_end - b), cs));
    }
    if (current) close(*current, size);

    // A cached file holds little room to grow: comment and blank lines took some.
    if (keys.capacity() - keys.size() > keys.size() / 8) keys.shrink_to_fit();
    sections.shrink_to_fit();
    for (ProfileSection& s : sections) {
        s.text_ = bytes;
        s.keys_ = keys.data() + s.first_;
    }
    file.section_index_.Build(sections.size(), [&sections](std::size_t i) -> std::string_view {
        return sections[i].name();
    });
    return file;
}

const ProfileSection* ProfileFile::FindSection(std::string_view name) const {
    if (codepage_ == CurrentCharSet().codepage) {
        std::size_t i = section_index_.Find(
            name, [this](std::size_t k) -> std::string_view { return sections_[k].name(); });
        return i == ProfileNameIndex::npos ? nullptr : &sections_[i];
    }
    std::string folded = FoldProfileName(name);
    for (const ProfileSection& s : sections_)
        if (FoldProfileName(s.name()) == folded) return &s;
    return nullptr;
}

ProfileEntry ProfileFile::FindIn(const ProfileSection& section, std::string_view key) const {
    if (codepage_ == CurrentCharSet().codepage) {
        std::size_t i = section.key_index_.Find(
            key, [&section](std::size_t k) -> std::string_view { return section.KeyName(k); });
        return i == ProfileNameIndex::npos ? ProfileEntry() : section.entries()[i];
    }
    std::string folded = FoldProfileName(key);
    for (ProfileEntry e : section.entries())
        if (FoldProfileName(e.key()) == folded) return e;
    return ProfileEntry();
}

ProfileEntry ProfileFile::Find(std::string_view section, std::string_view key) const {
    const ProfileSection* s = FindSection(section);
    return s ? FindIn(*s, key) : ProfileEntry();
}

} // namespace win16
