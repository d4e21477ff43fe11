// world.cpp - the machine read from DIR/world.ini, and what the booted one says.
//
// The whole machine is built aside and every key checked before Boot (machine.cpp)
// installs it, so a malformed world boots nothing.
#include "kernel/ascii.h"
#include "kernel/host_files.h"
#include "kernel/host_world_lock.h"
#include "kernel/world_state.h"

#include <memory>

namespace win16::world {
namespace {

std::unique_ptr<Machine>& Current() {
    static auto* machine = new std::unique_ptr<Machine>;
    return *machine;
}

const std::string& Empty() {
    static const auto* empty = new std::string;
    return *empty;
}

std::string Trim(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t'))
        --e;
    return std::string(text.substr(b, e - b));
}

std::vector<std::string> SplitList(const std::string& text, char separator) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(separator, start);
        items.push_back(Trim(std::string_view(text).substr(
            start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return items;
}

// A decimal number of 1 to 9 digits, nothing else.
bool ParseNumber(const std::string& text, DWORD* value) {
    if (text.empty() || text.size() > 9) return false;
    DWORD v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<DWORD>(c - '0');
    }
    *value = v;
    return true;
}

class Loader {
public:
    explicit Loader(const std::string& dir) {
        machine_ = std::make_unique<Machine>();
        machine_->dir = dir;
        machine_->ini = dir + "/world.ini";
    }

    bool Load(std::string* error) {
        std::string bytes;
        if (!host::ReadWholeFile(machine_->ini, &bytes)) return Fail(0, "cannot be read", error);
        // An editor's mark, invisible in the line it would otherwise be reported with.
        if (bytes.starts_with("\xEF\xBB\xBF"))
            return Fail(1, "begins with a UTF-8 byte-order mark (EF BB BF); save it without one",
                        error);
        machine_->profile = ParseProfile(std::move(bytes));
        return Headers(machine_->profile.text(), error) && Drives(error) && Shares(error) &&
               MachineKeys(error) && TaskKeys(error) && OpenLock(error);
    }

    ~Loader() { host::CloseWorldLock(lock_fd_); }

    std::unique_ptr<Machine> Take() { return std::move(machine_); }
    // The lock file, given up by the loader: -1 for a world without one.
    int TakeLock() {
        int fd = lock_fd_;
        lock_fd_ = -1;
        return fd;
    }
    const std::string& Program() const { return program_; }
    const std::string& Cwd() const { return cwd_; }

private:
    bool Fail(unsigned line, const std::string& what, std::string* error) {
        if (error != nullptr) {
            *error = machine_->ini;
            if (line != 0) *error += ":" + std::to_string(line);
            *error += ": " + what;
        }
        return false;
    }

    // The parser keeps no line before the first section header, and reads a "[" line
    // without "]" as a key: in the world file both are mistakes, told with their line.
    bool Headers(std::string_view bytes, std::string* error) {
        const std::vector<ProfileSection>& sections = machine_->profile.sections();
        std::string_view head =
            bytes.substr(0, sections.empty() ? bytes.size() : sections[0].begin());
        unsigned line = 0;
        for (std::size_t pos = 0; pos < head.size();) {
            ++line;
            std::size_t lf = head.find('\n', pos);
            std::size_t end = lf == std::string_view::npos ? head.size() : lf;
            std::string_view text = TrimProfileBlanks(head.substr(pos, end - pos));
            pos = end + 1;
            if (text.empty() || text.front() == ';') continue;
            return Fail(line,
                        text.front() == '[' ? "a section header without \"]\""
                                            : "\"" + std::string(text) +
                                                  "\" stands before the first section header",
                        error);
        }
        for (const ProfileSection& s : sections)
            for (ProfileEntry e : s.entries())
                if (!e.has_value() && !e.key().empty() && e.key().front() == '[')
                    return Fail(e.line(), "a section header without \"]\"", error);
        return true;
    }

    // A key of the world file, as its checks read it.
    struct Entry {
        std::string key;
        std::string value;
        unsigned line;
    };

    // Every entry of the sections of this name (a section may be given twice), with the
    // keys that repeat refused. Sections other than the world's own belong to the
    // platform's modules and are only kept.
    bool Entries(const char* section, std::vector<Entry>* entries, std::string* error) {
        for (const ProfileSection& s : machine_->profile.sections()) {
            if (!win16::AsciiEqualNoCase(s.name(), section)) continue;
            for (ProfileEntry e : s.entries()) {
                std::string key(e.key());
                for (const Entry& seen : *entries)
                    if (win16::AsciiEqualNoCase(seen.key, key))
                        return Fail(e.line(),
                                    std::string("[") + section + "] " + key + ": given twice",
                                    error);
                if (!e.has_value())
                    return Fail(e.line(), std::string("[") + section + "] " + key + ": no value",
                                error);
                entries->push_back(Entry{std::move(key), std::string(e.value()), e.line()});
            }
        }
        return true;
    }

    // A host folder of the world (relative to its directory), canonical; false when it is
    // not an existing directory.
    bool HostFolder(const std::string& folder, std::string* out) {
        if (folder.empty()) return false;
        std::string path = folder[0] == '/' ? folder : machine_->dir + "/" + folder;
        return host::RealPath(path, out) && host::Lstat(*out) == host::EntryKind::Directory;
    }

    bool Drives(std::string* error) {
        std::vector<Entry> entries;
        if (!Entries("drives", &entries, error)) return false;
        for (const Entry& e : entries) {
            std::string where = "[drives] " + e.key;
            char letter = e.key.size() == 1 ? e.key[0] : 0;
            if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
            if (letter < 'A' || letter > 'Z')
                return Fail(e.line, where + ": not a drive letter (A to Z)", error);
            where = std::string("[drives] ") + letter + ":";
            std::vector<std::string> words = SplitList(e.value, ',');
            Root& drive = machine_->drives[letter - 'A'];
            drive.dos = std::string(1, letter) + ":";
            drive.type = DRIVE_FIXED;
            bool typed = false;
            for (std::size_t i = 1; i < words.size(); ++i) {
                const std::string& w = words[i];
                UINT type = win16::AsciiEqualNoCase(w, "fixed")       ? DRIVE_FIXED
                            : win16::AsciiEqualNoCase(w, "remote")    ? DRIVE_REMOTE
                            : win16::AsciiEqualNoCase(w, "removable") ? DRIVE_REMOVABLE
                                                                      : 0;
                if (type != 0 && !typed) {
                    drive.type = type;
                    typed = true;
                } else if (win16::AsciiEqualNoCase(w, "readonly") && !drive.read_only) {
                    drive.read_only = true;
                } else {
                    return Fail(e.line,
                                where + " \"" + w +
                                    "\": not fixed, remote, removable or readonly (once each)",
                                error);
                }
            }
            if (!HostFolder(words[0], &drive.host))
                return Fail(e.line, where + " " + words[0] + ": no such folder", error);
        }
        return true;
    }

    static bool ValidShareName(const std::string& name) {
        if (name.empty()) return false;
        for (char c : name) {
            unsigned char b = static_cast<unsigned char>(c);
            if (b <= 0x20 || b == 0x7F ||
                std::string_view(":*?<>|\"\\/").find(c) != std::string_view::npos)
                return false;
        }
        return true;
    }

    bool Shares(std::string* error) {
        std::vector<Entry> entries;
        if (!Entries("shares", &entries, error)) return false;
        for (const Entry& e : entries) {
            std::string where = "[shares] " + e.key;
            const std::string& key = e.key;
            bool unc = key.size() > 2 && (key[0] == '\\' || key[0] == '/') &&
                       (key[1] == '\\' || key[1] == '/');
            std::size_t split = unc ? key.find_first_of("\\/", 2) : std::string::npos;
            std::string server = unc ? key.substr(2, split - 2) : std::string();
            std::string volume = split != std::string::npos ? key.substr(split + 1) : "";
            if (!ValidShareName(server) || !ValidShareName(volume))
                return Fail(e.line, where + ": not \\\\SERVER\\VOLUME", error);
            Root share;
            share.dos = "\\\\" + server + "\\" + volume;
            for (char& c : share.dos)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            share.type = DRIVE_REMOTE;
            for (const Root& other : machine_->shares)
                if (other.dos == share.dos) return Fail(e.line, where + ": given twice", error);
            std::vector<std::string> words = SplitList(e.value, ',');
            for (std::size_t i = 1; i < words.size(); ++i) {
                if (!win16::AsciiEqualNoCase(words[i], "readonly") || share.read_only)
                    return Fail(e.line, where + " \"" + words[i] + "\": not readonly (once)",
                                error);
                share.read_only = true;
            }
            if (!HostFolder(words[0], &share.host))
                return Fail(e.line, where + " " + words[0] + ": no such folder", error);
            machine_->shares.push_back(std::move(share));
        }
        return true;
    }

    // A fully qualified directory on a mapped drive letter; `must_exist` asks for an
    // existing directory.
    bool Directory(const Entry* e, const std::string& where, const std::string& value,
                   bool must_exist, std::string* dos, std::string* error) {
        unsigned line = e != nullptr ? e->line : 0;
        bool drive_form = value.size() >= 2 && value[1] == ':';
        HostPath path;
        WORD result = ResolveOn(*machine_, std::string(), value.c_str(), &path);
        if (!drive_form || result == 0x0F)
            return Fail(line, where + " " + value + ": not on a mapped drive", error);
        if (result != 0) return Fail(line, where + " " + value + ": not a DOS path", error);
        if (must_exist && host::Lstat(path.host) != host::EntryKind::Directory)
            return Fail(line, where + " " + value + ": no such directory", error);
        *dos = path.dos;
        return true;
    }

    bool MachineKeys(std::string* error) {
        std::vector<Entry> entries;
        if (!Entries("machine", &entries, error)) return false;
        const Entry* windows = nullptr;
        const Entry* system = nullptr;
        const Entry* path = nullptr;
        for (const Entry& e : entries) {
            std::string where = "[machine] " + e.key;
            if (win16::AsciiEqualNoCase(e.key, "windows")) {
                windows = &e;
            } else if (win16::AsciiEqualNoCase(e.key, "system")) {
                system = &e;
            } else if (win16::AsciiEqualNoCase(e.key, "path")) {
                path = &e;
            } else if (win16::AsciiEqualNoCase(e.key, "codepage")) {
                if (e.value == "1252")
                    machine_->codepage = 1252;
                else if (e.value == "932")
                    machine_->codepage = 932;
                else
                    return Fail(e.line, where + " " + e.value + ": not 1252 or 932", error);
            } else if (win16::AsciiEqualNoCase(e.key, "screen")) {
                std::size_t x = e.value.find_first_of("xX");
                DWORD w = 0, h = 0;
                if (x == std::string::npos || !ParseNumber(e.value.substr(0, x), &w) ||
                    !ParseNumber(e.value.substr(x + 1), &h) || w == 0 || h == 0 || w > 32767 ||
                    h > 32767)
                    return Fail(e.line, where + " " + e.value + ": not WIDTHxHEIGHT (1 to 32767)",
                                error);
                machine_->screen.width = static_cast<SHORT>(w);
                machine_->screen.height = static_cast<SHORT>(h);
            } else if (win16::AsciiEqualNoCase(e.key, "lock")) {
                if (win16::AsciiEqualNoCase(e.value, "world"))
                    lock_ = true;
                else if (win16::AsciiEqualNoCase(e.value, "none"))
                    lock_ = false;
                else
                    return Fail(e.line, where + " " + e.value + ": not world or none", error);
            } else if (win16::AsciiEqualNoCase(e.key, "colors")) {
                DWORD n = 0;
                if (!ParseNumber(e.value, &n) || n < 2 || n > (DWORD(1) << 24) ||
                    (n & (n - 1)) != 0)
                    return Fail(e.line,
                                where + " " + e.value + ": not a power of two from 2 to 16777216",
                                error);
                machine_->screen.colors = n;
            } else {
                return Fail(e.line, where + ": unknown key", error);
            }
        }
        if (!Directory(windows, "[machine] windows",
                       windows != nullptr ? windows->value : std::string("C:\\WINDOWS"), true,
                       &machine_->windows, error))
            return false;
        if (!Directory(system, "[machine] system",
                       system != nullptr ? system->value : machine_->windows + "\\SYSTEM", false,
                       &machine_->system, error))
            return false;
        if (path != nullptr) {
            for (const std::string& item : SplitList(path->value, ';')) {
                if (item.empty()) continue;
                std::string dos;
                if (!Directory(path, "[machine] path", item, false, &dos, error)) return false;
                machine_->path.push_back(std::move(dos));
            }
        }
        return true;
    }

    bool TaskKeys(std::string* error) {
        std::vector<Entry> entries;
        if (!Entries("task", &entries, error)) return false;
        const Entry* program = nullptr;
        const Entry* cwd = nullptr;
        for (const Entry& e : entries) {
            if (win16::AsciiEqualNoCase(e.key, "program"))
                program = &e;
            else if (win16::AsciiEqualNoCase(e.key, "cwd"))
                cwd = &e;
            else
                return Fail(e.line, "[task] " + e.key + ": unknown key", error);
        }
        if (cwd == nullptr) {
            cwd_ = machine_->windows;
        } else {
            HostPath path;
            WORD result = ResolveOn(*machine_, std::string(), cwd->value.c_str(), &path);
            if (result != 0 || host::Lstat(path.host) != host::EntryKind::Directory)
                return Fail(cwd->line, "[task] cwd " + cwd->value + ": no such directory", error);
            cwd_ = path.dos;
        }
        std::string name = program != nullptr ? program->value : cwd_ + "\\APP.EXE";
        HostPath path;
        if (ResolveOn(*machine_, cwd_, name.c_str(), &path) != 0)
            return Fail(program != nullptr ? program->line : 0,
                        "[task] program " + name + ": not a DOS path of the world", error);
        program_ = path.dos;
        return true;
    }

    // The processes that boot the world take turns through its lock file; a world that
    // cannot have one does not boot, unless it says that it runs without.
    bool OpenLock(std::string* error) {
        if (!lock_) return true;
        std::string why;
        int open_error = 0;
        lock_fd_ = host::OpenWorldLock(machine_->dir, &why, &open_error);
        if (lock_fd_ >= 0) return true;
        if (error == nullptr) return false;
        const std::string lock = machine_->dir + "/" + host::kWorldLockName;
        const char* turns = "; the processes that boot this world take turns through it: ";
        // A file that is there was refused for writing: its mode, or a read-only mount.
        if (open_error != 0 && host::Lstat(lock) == host::EntryKind::File)
            *error = lock + ": exists and cannot be opened for writing (" + why + ")" + turns +
                     "make it writable (or mount its file system read-write), or set "
                     "[machine] lock=none to run without";
        else
            *error = lock + ": cannot be made (" + why + ")" + turns +
                     "make the directory writable, or set [machine] lock=none to run without";
        return false;
    }

    std::unique_ptr<Machine> machine_;
    std::string program_;
    std::string cwd_;
    bool lock_ = true;
    int lock_fd_ = -1;
};

} // namespace

bool LoadWorld(const std::string& dir, LoadedWorld* world, std::string* error) {
    Loader loader(dir);
    if (!loader.Load(error)) return false;
    world->machine = loader.Take();
    world->program = loader.Program();
    world->cwd = loader.Cwd();
    world->lock_fd = loader.TakeLock();
    return true;
}

void InstallMachine(std::unique_ptr<Machine> machine) {
    Current() = std::move(machine);
}

const Machine* CurrentMachine() {
    return Current().get();
}

Machine* CurrentMachineTables() {
    return Current().get();
}

bool Booted() {
    return Current() != nullptr;
}

const std::string& Directory() {
    return Current() ? Current()->dir : Empty();
}

Screen ScreenOf() {
    return Current() ? Current()->screen : Screen();
}

const std::string& WindowsDirectory() {
    return Current() ? Current()->windows : Empty();
}

const std::string& SystemDirectory() {
    return Current() ? Current()->system : Empty();
}

const ProfileSection* WorldSection(std::string_view name) {
    return Current() ? Current()->profile.FindSection(name) : nullptr;
}

std::vector<std::string> SearchDirectories() {
    std::vector<std::string> dirs;
    const Machine* machine = CurrentMachine();
    if (machine == nullptr) return dirs;
    const Task* task = CurrentTaskState();
    if (task != nullptr) dirs.push_back(task->cwd);
    dirs.push_back(machine->windows);
    dirs.push_back(machine->system);
    if (task != nullptr) {
        // The program's directory: its DOS form up to the last backslash (a root keeps
        // it). In 932 a trail byte may be 0x5C, so the separators are found stepping over
        // double-byte characters.
        const std::string& program = task->program;
        std::size_t slash = 0;
        for (std::size_t i = 0; i < program.size(); ++i) {
            if (IsDBCSLeadByte(static_cast<BYTE>(program[i])) && i + 1 < program.size())
                ++i;
            else if (program[i] == '\\')
                slash = i;
        }
        std::string dir = program.substr(0, slash);
        if (dir.size() == 2 && dir[1] == ':') dir += '\\';
        dirs.push_back(dir);
    }
    for (const std::string& dir : machine->path)
        dirs.push_back(dir);
    for (const Root& drive : machine->drives)
        if (drive.type == DRIVE_REMOTE) dirs.push_back(drive.dos + "\\");
    for (const Root& share : machine->shares)
        dirs.push_back(share.dos + "\\");
    return dirs;
}

} // namespace win16::world
