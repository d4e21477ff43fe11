// dos_path.cpp - DOS paths to host paths: drive letters and \\SERVER\VOL shares onto the
// world's folders, without ever leaving them.
//
// The name is settled lexically first ("/" as "\", "." dropped, ".." stopping at the
// root), then mapped one component at a time onto existing host entries without regard
// to case. A symbolic link is followed only when its target lies inside the same root,
// and the target's canonical path replaces it, so the host path handed back holds no
// link at all.
#include "kernel/host_files.h"
#include "kernel/world_state.h"

#include <cstring>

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

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Upper case for the DOS form: ASCII letters only, trail bytes of a double-byte character
// left alone (in 932 a trail byte may be a letter's value).
std::string UpperName(WORD codepage, const std::string& name) {
    std::string out = name;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (IsLead(codepage, static_cast<unsigned char>(out[i])) && i + 1 < out.size()) {
            ++i;
            continue;
        }
        out[i] = UpperAscii(out[i]);
    }
    return out;
}

bool SameName(WORD codepage, const std::string& a, const std::string& b) {
    return a.size() == b.size() && UpperName(codepage, a) == UpperName(codepage, b);
}

// Splits at "\" (and "/"), stepping over double-byte characters: in 932 a trail byte can
// be 0x5C. Empty components (doubled separators) are dropped.
std::vector<std::string> Split(WORD codepage, const std::string& text) {
    std::vector<std::string> parts;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (IsLead(codepage, static_cast<unsigned char>(c)) && i + 1 < text.size()) {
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
// characters. Trail bytes of a double-byte character are exempt.
bool ValidComponent(WORD codepage, const std::string& name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(name[i]);
        if (IsLead(codepage, b) && i + 1 < name.size()) {
            ++i;
            continue;
        }
        if (b < 0x20 || b == 0x7F || std::strchr(":*?<>|\"", b) != nullptr) return false;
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

} // namespace

WORD ResolveOn(const Machine& machine, const std::string& cwd, const char* dos, HostPath* out) {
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
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& name = parts[i];
        bool last = i + 1 == parts.size();
        std::string candidate = host + "/" + name;
        host::EntryKind kind = host::Lstat(candidate);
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
                kind = host::Lstat(path);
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
                    kind = host::Lstat(candidate);
                    break;
                }
            }
        }
        if (kind == host::EntryKind::Missing) {
            if (!last) return 3;
            host = candidate; // the last component as given, for a file to be created
            break;
        }
        if (kind == host::EntryKind::Link) {
            std::string target;
            if (!host::RealPath(candidate, &target) || !InsideRoot(root->host, target)) return 5;
            candidate = target;
            kind = host::Lstat(candidate);
        }
        if (!last && kind != host::EntryKind::Directory) return 3;
        host = candidate;
    }

    if (out != nullptr) out->host = std::move(host);
    return 0;
}

WORD ResolveDosPath(const char* dos, HostPath* out) {
    const Machine* machine = CurrentMachine();
    if (machine == nullptr) return 3;
    const Task* task = CurrentTaskState();
    return ResolveOn(*machine, task != nullptr ? task->cwd : std::string(), dos, out);
}

} // namespace win16::world
