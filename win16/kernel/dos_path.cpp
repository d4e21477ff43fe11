// dos_path.cpp - DOS paths to host paths: drive letters and \\SERVER\VOL shares onto the
// world's folders, without ever leaving them.
//
// The name is settled lexically first ("/" as "\", "." dropped, ".." stopping at the
// root), then mapped one component at a time onto existing host entries without regard
// to case. A symbolic link is followed only when its target lies inside the same root,
// and the target's canonical path replaces it, so the host path handed back holds no
// link at all.
//
// In 932 the splitting steps over double-byte characters, whose trail byte may be "\"; a
// lead byte before a byte that cannot be a trail byte ("/" among them) stands alone, so no
// host separator ever hides inside a component. A component ending in a lead byte is
// refused like one holding a wildcard: its DOS form would read back as another name.
//
// A full mapping costs a few lstat calls per component (and a listing when the case
// differs), so answers are memoized: for a name whose every component exists, reached
// through no link, the answer is kept per name as given (with the current directory for a
// name that depends on it), up to kMemoEntries, while the kernel's change generation
// (host_cache.h) stands. No hit costs a syscall; what keeps the memo right instead:
// - every create, delete or rename the platform makes itself, and each Shutdown, moves the
//   generation on and so forgets every answer; so does a change any other of the kernel's
//   caches sees in a watched directory;
// - a host operation that finds a memoized path missing, not a directory or a link
//   (host::PathEvent::Failed) moves the generation on, and the profile calls then map the
//   name afresh. A change made on the host behind the platform's back is thus seen at the
//   next failure, never by reading another file's data: a file or directory deleted or
//   renamed to another case is looked up again (OpenFile reports that one call as file not
//   found, the next one maps afresh); a case variant added next to a memoized name is not
//   seen while the memoized one exists (both match; DOS could not hold both).
// - host paths hold no link, and the host code opens, deletes and writes through no link
//   (openat2 RESOLVE_NO_SYMLINKS), so a directory replaced by a link leading out after it
//   was memoized is refused at use (access denied), not followed; that failure also
//   forgets the memo, and the next mapping sees the link and refuses it.
// Nothing is memoized through a link (its target may change) or after an error.
#include "kernel/host_cache.h"
#include "kernel/host_files.h"
#include "kernel/world_state.h"

#include <win16/testing.h>

#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace win16::world {
namespace {

// A DOS path may name at most this many bytes fully qualified (the DOS limit of a path
// with its drive); OpenFile's own limit (127) is tighter.
constexpr std::size_t kMaxDosPath = 259;
// A host name component may not be longer.
constexpr std::size_t kMaxComponent = 255;

bool IsLead(WORD codepage, unsigned char b) {
    return codepage == 932 && ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC));
}

// The bytes of the character at text[i]: 2 for a lead byte before a trail byte, else 1. A
// lead byte before anything else ("/", ":", a control byte, the end) is a byte of its own,
// so that byte is seen for what it is.
std::size_t CharSize(bool lead, std::string_view text, std::size_t i) {
    return lead && i + 1 < text.size() && IsTrailByte(static_cast<BYTE>(text[i + 1])) ? 2 : 1;
}

std::size_t CharSize(WORD codepage, std::string_view text, std::size_t i) {
    return CharSize(IsLead(codepage, static_cast<unsigned char>(text[i])), text, i);
}

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Upper case for the DOS form: ASCII letters only, trail bytes of a double-byte character
// left alone (in 932 a trail byte may be a letter's value).
std::string UpperName(WORD codepage, const std::string& name) {
    std::string out = name;
    for (std::size_t i = 0; i < out.size(); i += CharSize(codepage, out, i))
        out[i] = UpperAscii(out[i]);
    return out;
}

bool SameName(WORD codepage, const std::string& a, const std::string& b) {
    return a.size() == b.size() && UpperName(codepage, a) == UpperName(codepage, b);
}

// Splits at "\" (and "/"), stepping over double-byte characters: in 932 a trail byte can
// be 0x5C, never 0x2F, so a "/" always separates. Empty components (doubled separators)
// are dropped.
std::vector<std::string> Split(WORD codepage, const std::string& text) {
    std::vector<std::string> parts;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (CharSize(codepage, text, i) == 2) {
            current += c;
            current += text[++i];
            continue;
        }
        if (c == '\\' || c == '/') {
            if (!current.empty()) parts.push_back(std::move(current));
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Bytes DOS refuses in a name: control bytes and the wildcard, device and quoting
// characters. Trail bytes of a double-byte character are exempt. A name may not end in a
// lead byte: its DOS form, with a "\" after it, would read as another name.
bool ValidComponent(WORD codepage, const std::string& name) {
    for (std::size_t i = 0; i < name.size();) {
        unsigned char b = static_cast<unsigned char>(name[i]);
        std::size_t size = CharSize(codepage, name, i);
        i += size;
        if (size == 2) continue;
        if (IsLead(codepage, b)) return false; // before a byte that is no trail byte
        if (b < 0x20 || b == 0x7F || b == '/' || std::strchr(":*?<>|\"", b) != nullptr)
            return false;
    }
    return true;
}

bool InsideRoot(const std::string& root, const std::string& path) {
    if (path.compare(0, root.size(), root) != 0) return false;
    return path.size() == root.size() || path[root.size()] == '/' || root == "/";
}

// The root a fully qualified name starts with, and the text after it. 0, or a DOS error.
WORD FindRoot(const Machine& machine, const std::string& text, const Root** root,
              std::string* rest) {
    if (text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1])) {
        std::size_t server_end = 2;
        while (server_end < text.size() && !IsSeparator(text[server_end]))
            ++server_end;
        std::size_t volume_end = server_end + 1;
        while (volume_end < text.size() && !IsSeparator(text[volume_end]))
            ++volume_end;
        if (server_end >= text.size() || volume_end == server_end + 1) return 3;
        std::string unc = "\\\\" + UpperName(0, text.substr(2, server_end - 2)) + "\\" +
                          UpperName(0, text.substr(server_end + 1, volume_end - server_end - 1));
        for (const Root& share : machine.shares) {
            if (share.dos == unc) {
                *root = &share;
                *rest = volume_end < text.size() ? text.substr(volume_end) : std::string();
                return 0;
            }
        }
        return 3;
    }
    if (text.size() >= 2 && text[1] == ':') {
        char letter = UpperAscii(text[0]);
        if (letter < 'A' || letter > 'Z') return 0x0F;
        const Root& drive = machine.drives[letter - 'A'];
        if (drive.type == 0) return 0x0F;
        *root = &drive;
        *rest = text.substr(2);
        return 0;
    }
    return 3;
}

// Full mapping. *complete: every component exists and none is a link, so the answer may
// be memoized.
WORD ResolveFull(const Machine& machine, const std::string& cwd, const char* dos, HostPath* out,
                 bool* complete) {
    *complete = false;
    if (dos == nullptr) return 3;
    std::size_t length = std::strlen(dos);
    if (length == 0) return 2;
    if (length > 4 * kMaxDosPath) return 3; // no work on absurd input
    const WORD codepage = machine.codepage;
    std::string text(dos, length);

    // Where the name starts: its own root, or the current directory's (drive-relative
    // "C:NAME" against the current directory only when that is on C:).
    const Root* root = nullptr;
    std::string rest;
    std::vector<std::string> parts;
    const Root* cwd_root = nullptr;
    std::string cwd_rest;
    if (!cwd.empty() && FindRoot(machine, cwd, &cwd_root, &cwd_rest) != 0) cwd_root = nullptr;
    bool unc = text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1]);
    bool has_drive = !unc && text.size() >= 2 && text[1] == ':';
    if (unc || has_drive) {
        WORD error = FindRoot(machine, text, &root, &rest);
        if (error != 0) return error;
        if (has_drive && (rest.empty() || !IsSeparator(rest[0])) && root == cwd_root)
            parts = Split(codepage, cwd_rest);
    } else {
        if (cwd_root == nullptr) return 3;
        root = cwd_root;
        rest = text;
        if (!IsSeparator(text[0])) parts = Split(codepage, cwd_rest);
    }

    // Lexical settling; ".." never climbs above the root.
    std::vector<std::string> given = Split(codepage, rest);
    for (std::size_t i = 0; i < given.size(); ++i) {
        std::string& name = given[i];
        bool last = i + 1 == given.size();
        if (name == ".") continue;
        if (name == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        if (!ValidComponent(codepage, name)) return last ? 2 : 3;
        // DOS drops trailing dots and blanks ("README." is README); a name of nothing
        // else ("...") is no name.
        while (!name.empty() && (name.back() == '.' || name.back() == ' '))
            name.pop_back();
        if (name.empty() || name.size() > kMaxComponent) return last ? 2 : 3;
        parts.push_back(std::move(name));
    }

    std::string dos_form = root->dos + "\\";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) dos_form += '\\';
        dos_form += UpperName(codepage, parts[i]);
    }
    if (dos_form.size() > kMaxDosPath) return 3;

    // From here on a failure still tells the qualified name (OpenFile shows it).
    if (out != nullptr) {
        out->host.clear();
        out->dos = dos_form;
        out->read_only = root->read_only;
        out->drive_type = root->type;
    }

    // Onto the host, one existing entry at a time.
    std::string host = root->host;
    std::vector<std::string> listing;
    bool through_link = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& name = parts[i];
        bool last = i + 1 == parts.size();
        std::string candidate = host + "/" + name;
        host::EntryKind kind = host::Probe(candidate);
        if (kind == host::EntryKind::Missing) {
            // Most names are on disk as given, in upper or in lower case: try those before
            // listing the directory.
            std::string upper = UpperName(codepage, name);
            std::string lower = name;
            for (char& c : lower)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            for (const std::string* alternative : {&upper, &lower}) {
                if (*alternative == name) continue;
                std::string path = host + "/" + *alternative;
                kind = host::Probe(path);
                if (kind != host::EntryKind::Missing) {
                    candidate = path;
                    break;
                }
            }
        }
        if (kind == host::EntryKind::Missing && host::ListDirectory(host, &listing)) {
            for (const std::string& entry : listing) {
                if (SameName(codepage, entry, name)) {
                    candidate = host + "/" + entry;
                    kind = host::Probe(candidate);
                    break;
                }
            }
        }
        if (kind == host::EntryKind::Missing) {
            if (!last) return 3;
            host = candidate; // the last component as given, for a file to be created
            if (out != nullptr) out->host = std::move(host);
            return 0;
        }
        if (kind == host::EntryKind::Link) {
            std::string target;
            if (!host::RealPath(candidate, &target) || !InsideRoot(root->host, target)) return 5;
            candidate = target;
            kind = host::Probe(candidate);
            through_link = true;
        }
        if (!last && kind != host::EntryKind::Directory) return 3;
        host = candidate;
    }

    if (out != nullptr) out->host = std::move(host);
    *complete = !through_link;
    return 0;
}

// Cleared when full: the names a program uses are few, and a clear costs one mapping each.
constexpr std::size_t kMemoEntries = 1024;

struct Memo {
    std::mutex mutex;
    bool enabled = true;
    std::uint64_t generation = 0; // the change generation the answers are for
    std::unordered_map<std::string, HostPath> answers;
    std::unordered_set<std::string> hosts; // the host paths in answers
};

Memo& TheMemo() {
    static Memo* memo = new Memo; // outlives the static destructors of other units
    return *memo;
}

void ForgetAll(Memo& memo) {
    memo.answers.clear();
    memo.hosts.clear();
}

// The answers under the lock, as of the generation `now`.
void Settle(Memo& memo, std::uint64_t now) {
    if (memo.generation == now) return;
    ForgetAll(memo);
    memo.generation = now;
}

void OnPathEvent(host::PathEvent event, const std::string& path) {
    if (event != host::PathEvent::Failed) return; // a change moves the generation on itself
    Memo& memo = TheMemo();
    bool known;
    {
        std::lock_guard<std::mutex> lock(memo.mutex);
        known = memo.hosts.count(path) != 0;
    }
    if (known) cache::Change();
}

// The memo's key: the name as given, and for a name that is not fully qualified ("X",
// "\X", "C:X") the current directory it is taken against.
std::string MemoKey(const char* dos, std::size_t length, const std::string& cwd) {
    bool unc = length >= 2 && IsSeparator(dos[0]) && IsSeparator(dos[1]);
    bool qualified = unc || (length >= 3 && dos[1] == ':' && IsSeparator(dos[2]));
    std::string key(dos, length);
    if (!qualified) {
        key += '\0';
        key += cwd;
    }
    return key;
}

} // namespace

bool IsTrailByte(BYTE b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

std::size_t DosCharSize(std::string_view text, std::size_t i) {
    return CharSize(IsDBCSLeadByte(static_cast<BYTE>(text[i])) != 0, text, i);
}

std::string_view FinalDosComponent(std::string_view name) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size(); i += DosCharSize(name, i))
        if (name[i] == '\\' || name[i] == '/' || name[i] == ':') start = i + 1;
    return name.substr(start);
}

void ListenToHostPaths() {
    host::SetPathEventListener(OnPathEvent);
}

WORD ResolveOn(const Machine& machine, const std::string& cwd, const char* dos, HostPath* out) {
    bool complete = false;
    return ResolveFull(machine, cwd, dos, out, &complete);
}

WORD ResolveDosPathMemo(const char* dos, HostPath* out, bool use_memo, bool* from_memo) {
    if (from_memo != nullptr) *from_memo = false;
    const Machine* machine = CurrentMachine();
    if (machine == nullptr || dos == nullptr) return 3;
    static const std::string kNoDirectory;
    const Task* task = CurrentTaskState();
    const std::string& cwd = task != nullptr ? task->cwd : kNoDirectory;
    std::size_t length = std::strlen(dos);
    if (length > 4 * kMaxDosPath) return 3;
    std::string key = MemoKey(dos, length, cwd);
    Memo& memo = TheMemo();
    bool enabled = cache::Enabled();
    std::uint64_t generation = cache::Known();
    {
        std::lock_guard<std::mutex> lock(memo.mutex);
        Settle(memo, generation);
        enabled = enabled && memo.enabled;
        auto it = use_memo && enabled ? memo.answers.find(key) : memo.answers.end();
        if (it != memo.answers.end()) {
            if (out != nullptr) *out = it->second;
            if (from_memo != nullptr) *from_memo = true;
            return 0;
        }
    }
    // Mapped without the lock: the host calls may fail and tell the memo so.
    HostPath local;
    HostPath* path = out != nullptr ? out : &local;
    bool complete = false;
    WORD error = ResolveFull(*machine, cwd, dos, path, &complete);
    // An answer mapped across a change is not stored: the change may have come after a
    // component was looked at.
    std::uint64_t now = cache::Known();
    std::lock_guard<std::mutex> lock(memo.mutex);
    Settle(memo, now);
    if (error == 0 && complete) {
        if (enabled && now == generation) {
            if (memo.answers.size() >= kMemoEntries) ForgetAll(memo);
            memo.hosts.insert(path->host);
            memo.answers.insert_or_assign(std::move(key), *path);
        }
    } else if (!use_memo) {
        // A fresh mapping that finds a link or a missing part now: the old answer goes.
        memo.answers.erase(key);
    }
    return error;
}

WORD ResolveDosPath(const char* dos, HostPath* out) {
    return ResolveDosPathMemo(dos, out, true, nullptr);
}

} // namespace win16::world

namespace win16::testing {

void SetDosPathMemoEnabled(bool on) {
    auto& memo = world::TheMemo();
    std::lock_guard<std::mutex> lock(memo.mutex);
    memo.enabled = on;
    world::ForgetAll(memo);
}

} // namespace win16::testing
