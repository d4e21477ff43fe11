// qzw world init DIR, qzw world path - the sample world and where the tool finds its world.
//
// The sample world is one machine: drive C (fixed) with the Windows directory, the program
// of its one task and local profile and script directories; drive F (remote) and the share
// \\SERVER\VOL with the server's copies; the global settings file naming both in its Paths
// lists; the module files of QZWUTIL, the network client and the sockets library (its
// [winsock] table in world.ini); and the German resource library in C:\LANG, the LANG_CFG
// list. The default world is made
// from the same files.
#include "tools/qzw/commands.h"

#include <win16/world.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qzw {
namespace {

namespace fs = std::filesystem;

struct SampleFile {
    const char* path; // relative to the world directory
    const char* text; // files on the emulated disk have DOS line ends
};

constexpr const char* kWorldIni =
    R"(; The machine: drives and shares onto folders of this directory, the Windows
; directory, one task, and what the network client reports.
[machine]
windows=C:\WINDOWS
system=C:\WINDOWS\SYSTEM
path=C:\BIN
codepage=1252

[drives]
C=c,fixed
F=f,remote

[shares]
\\SERVER\VOL=share

[task]
program=C:\APPS\DEMO.EXE
cwd=C:\APPS

[netclient]
login=DEMO
servers=SERVER
status=0x04
default=1

[winsock]
; The sockets library answers from this table only, so the sample gives the same answers
; on every machine. backend=host would ask the machine's resolver instead.
backend=table
hostname=DEMOPC
host.1=localhost,127.0.0.1
host.2=demopc.demo.lan,192.168.1.10,DEMOPC
host.3=server.demo.lan,192.168.1.2,SERVER,fileserver
fail.offline.demo.lan=11002
)";

const SampleFile kSampleFiles[] = {
    {"c/WINDOWS/QZW_GLBL.INI",
     "; Site-wide settings of the suite: every application reads them, none writes them.\r\n"
     "[Paths]\r\n"
     "PROFILE=C:\\PROFILES;F:\\PROFILES\r\n"
     "SCRIPTS=C:\\SCRIPTS;\\\\SERVER\\VOL\\SCRIPTS\r\n"
     "LANG_CFG=C:\\LANG\r\n"
     "\r\n"
     "[Terminal]\r\n"
     "Emulation=VT100\r\n"
     "Columns=80\r\n"},
    {"c/WINDOWS/SYSTEM/QZWUTIL.DLL", "[module]\r\nbuiltin=QZWUTIL\r\n"},
    {"c/WINDOWS/SYSTEM/VRCALLS.DLL", "[module]\r\nbuiltin=VRCALLS\r\n"},
    {"c/WINDOWS/SYSTEM/WINSOCK.DLL", "[module]\r\nbuiltin=WINSOCK\r\n"},
    {"c/PROFILES/LOCAL.PRF", "; Session profile: one setting a line, its name first.\r\n"
                             "host localhost\r\n"
                             "port 23\r\n"
                             "terminal VT100\r\n"},
    {"f/PROFILES/DEMO.PRF", "; Session profile kept on the server.\r\n"
                            "host SERVER\r\n"
                            "port 23\r\n"
                            "terminal VT220\r\n"
                            "login DEMO\r\n"
                            "color foreground white\r\n"
                            "color background blue\r\n"},
    {"c/SCRIPTS/DIAL.SCR", "; Dial-up script.\r\nwait CONNECT\r\nsend \\r\r\n"},
    {"share/SCRIPTS/LOGIN.SCR", "; Login script.\r\nwait login:\r\nsend DEMO\\r\r\n"},
};

// Directories that hold no file of their own.
const char* const kSampleDirectories[] = {"c/APPS", "c/BIN"};

// The German resource library as the build compiled it from res/lang/QZWDEU.rc: the file
// QZWDEU.DLL beside this program. Empty when it is not there.
std::string CompiledLanguageLibrary() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::string();
    std::ifstream in(self.parent_path() / "QZWDEU.DLL", std::ios::binary);
    if (!in) return std::string();
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes;
}

// Writes dir/name; on failure *error says which file and the host's reason.
bool WriteFile(const fs::path& dir, const char* name, const std::string& text, std::string* error) {
    fs::path path = dir / name;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    int fd = ec ? -1 : open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    bool ok = fd >= 0;
    for (std::size_t done = 0; ok && done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    int e = ec ? ec.value() : errno;
    if (fd >= 0 && close(fd) != 0 && ok) {
        e = errno;
        ok = false;
    }
    if (!ok) *error = std::string("cannot write ") + name + " (" + std::strerror(e) + ")";
    return ok;
}

bool WriteSampleFiles(const fs::path& dir, std::string* error) {
    if (!WriteFile(dir, "world.ini", kWorldIni, error)) return false;
    for (const SampleFile& file : kSampleFiles)
        if (!WriteFile(dir, file.path, file.text, error)) return false;
    std::string german = CompiledLanguageLibrary();
    if (german.empty()) {
        *error = "QZWDEU.DLL, the compiled German resource library, is not beside the qzw "
                 "program (build the target qzw_lang)";
        return false;
    }
    if (!WriteFile(dir, "c/LANG/QZWDEU.DLL", german, error)) return false;
    for (const char* sub : kSampleDirectories) {
        std::error_code ec;
        fs::create_directories(dir / sub, ec);
        if (ec) {
            *error = std::string("cannot make ") + sub + " (" + ec.message() + ")";
            return false;
        }
    }
    return true;
}

// Directories that world init writes into before the world is put in place are named
// "PREFIX.PID" after the process writing them, so that a later init can tell, and remove,
// what a killed one left behind.
constexpr const char* kStagingTag = ".qzw-init.";

// Removes the entries of dir named prefix + PID whose process no longer runs. Returns
// whether one of them still held world.ini: a world init into dir was killed before it
// had moved everything up.
bool RemoveDeadStaging(const fs::path& dir, const std::string& prefix) {
    bool unfinished = false;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        char* rest = nullptr;
        long pid = std::strtol(name.c_str() + prefix.size(), &rest, 10);
        if (*rest != '\0' || pid <= 0 || pid == static_cast<long>(getpid())) continue;
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        unfinished |= fs::is_regular_file(fs::symlink_status(it->path() / "world.ini", ignored));
        fs::remove_all(it->path(), ignored);
    }
    return unfinished;
}

// Whether a and b are the same tree: directories with the same names, files with the same
// bytes, and nothing else (no links).
bool SameTree(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    fs::file_status sa = fs::symlink_status(a, ec);
    fs::file_status sb = fs::symlink_status(b, ec);
    if (fs::is_regular_file(sa) && fs::is_regular_file(sb)) {
        std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
        if (!fa || !fb) return false;
        return std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
                          std::istreambuf_iterator<char>(fb), std::istreambuf_iterator<char>());
    }
    if (!fs::is_directory(sa) || !fs::is_directory(sb)) return false;
    std::vector<std::string> names_a, names_b;
    for (fs::directory_iterator it(a, ec), end; !ec && it != end; it.increment(ec))
        names_a.push_back(it->path().filename().string());
    if (ec) return false;
    for (fs::directory_iterator it(b, ec), end; !ec && it != end; it.increment(ec))
        names_b.push_back(it->path().filename().string());
    if (ec) return false;
    std::sort(names_a.begin(), names_a.end());
    std::sort(names_b.begin(), names_b.end());
    if (names_a != names_b) return false;
    for (const std::string& name : names_a)
        if (!SameTree(a / name, b / name)) return false;
    return true;
}

// A fresh staging directory (a leftover of a dead process that had this one's PID is
// removed first: no other process can be writing it), beside the world `dir` or in it. A
// place that takes no new directory (a read-only or a virtual file system such as /proc) is
// told as what stops dir being made.
bool MakeStaging(const std::string& dir, const fs::path& staging, std::string* error) {
    std::error_code ec;
    fs::remove_all(staging, ec);
    if (mkdir(staging.c_str(), 0700) != 0) {
        *error = dir + ": cannot be made: " + staging.parent_path().string() +
                 " takes no new directory (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

// Writes the sample into staging and checks that it boots; a failure is told as one of dir.
bool WriteAndCheck(const std::string& dir, const fs::path& staging, std::string* error) {
    if (!WriteSampleFiles(staging, error)) {
        if (error->compare(0, 6, "cannot") == 0) *error = dir + ": " + *error;
        return false;
    }
    // The sample must boot; a failure here is a fault of this tool or of the platform.
    std::string boot_error;
    bool ok = win16::world::Boot(staging.string(), &boot_error);
    win16::world::Shutdown();
    if (!ok) *error = "the sample world does not boot: " + boot_error;
    return ok;
}

// Renames from onto to, which must not exist; -1 with errno EEXIST (or ENOTEMPTY) when it
// does. A file system without the no-replace rename (some network ones) gets a link and an
// unlink for a file, and a plain rename for a directory, which never replaces one that holds
// anything.
int MoveNoReplace(const fs::path& from, const fs::path& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return -1;
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) return -1;
    if (S_ISDIR(st.st_mode)) {
        if (lstat(to.c_str(), &st) == 0) {
            errno = EEXIST;
            return -1;
        }
        return std::rename(from.c_str(), to.c_str());
    }
    if (link(from.c_str(), to.c_str()) != 0) return -1;
    unlink(from.c_str());
    return 0;
}

std::string NotEmpty(const std::string& dir) {
    return dir + ": not empty (a world is written only into a new or empty directory)";
}

// World init into a directory that exists and is empty: the directory itself is kept (it
// may be a mount point, or have an owner and permissions of its own). The world is written
// into a staging directory inside it, then its entries are moved up, world.ini last, so the
// directory holds no world.ini until the rest is in place. Nothing of an entry that another
// process put there is replaced; a failure takes back what was moved.
// With `finish`, the directory holds what a killed init had moved up: each of its entries
// must be the same as the one written now, and stays; the others are moved up beside them.
// Anything else in it (another entry, one that was changed since) refuses the directory.
bool FillEmptyDirectory(const std::string& dir, const fs::path& target, bool finish,
                        std::string* error) {
    const std::string own = kStagingTag + std::to_string(getpid());
    fs::path staging = target / own;
    if (!MakeStaging(dir, staging, error)) return false;
    bool ok = WriteAndCheck(dir, staging, error);
    std::vector<std::string> names;
    std::vector<std::string> left; // the killed init's entries
    std::error_code ec;
    if (ok) {
        fs::remove(staging / "world.lock", ec); // made by the check; the first boot makes it
        for (const auto& entry : fs::directory_iterator(staging, ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return (a == "world.ini") != (b == "world.ini") ? b == "world.ini" : a < b;
        });
    }
    if (ok && finish) {
        for (fs::directory_iterator it(target, ec), end; ok && !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name == own) continue;
            if (name == "world.ini" || std::find(names.begin(), names.end(), name) == names.end() ||
                !SameTree(it->path(), staging / name))
                ok = false;
            else
                left.push_back(name);
        }
        if (!ok || ec) {
            ok = false;
            *error = NotEmpty(dir);
            left.clear(); // not recognised: nothing of it is touched
        }
        std::erase_if(names, [&left](const std::string& name) {
            return std::find(left.begin(), left.end(), name) != left.end();
        });
    }
    std::size_t moved = 0;
    for (; ok && moved < names.size(); ++moved) {
        const std::string& name = names[moved];
        if (MoveNoReplace(staging / name, target / name) != 0) {
            int e = errno;
            *error = e == EEXIST || e == ENOTEMPTY
                         ? NotEmpty(dir)
                         : (target / name).string() + ": " + std::strerror(e);
            ok = false;
            break;
        }
    }
    if (!ok) {
        for (std::size_t i = 0; i < moved; ++i)
            fs::remove_all(target / names[i], ec);
        // Without the killed init's staging directory they could no longer be told apart.
        for (const std::string& name : left)
            fs::remove_all(target / name, ec);
    }
    fs::remove_all(staging, ec);
    return ok;
}

bool MakeSampleWorld(const std::string& dir, bool make_parents, std::string* error, bool* refused) {
    std::error_code ec;
    fs::path target = fs::path(dir).lexically_normal();
    if (target.has_filename() == false) target = target.parent_path();
    // What a killed init of this name left beside it goes, whatever this one finds: another
    // init may have made the directory since.
    fs::path parent = fs::absolute(target, ec).parent_path();
    std::string prefix = "." + target.filename().string() + kStagingTag;
    RemoveDeadStaging(parent, prefix);
    fs::file_status status = fs::symlink_status(target, ec);
    if (fs::exists(status)) {
        if (fs::is_symlink(status)) {
            // The world is written beside its place and renamed there, or into the directory
            // itself: neither through a link, which would be replaced or left dangling.
            *error = dir + ": a symbolic link (to " + fs::read_symlink(target, ec).string() +
                     "): give the directory itself";
            *refused = true;
            return false;
        }
        if (!fs::is_directory(status)) {
            *error = dir + ": exists and is not a directory";
            *refused = true;
            return false;
        }
        // Another qzw made the default world since this one found it missing: take that one.
        if (make_parents && fs::is_regular_file(target / "world.ini", ec)) return true;
        const bool unfinished = RemoveDeadStaging(target, kStagingTag);
        const bool empty = fs::is_empty(target, ec) && !ec;
        if (!empty && !unfinished) {
            *error = NotEmpty(dir);
            return false;
        }
        return FillEmptyDirectory(dir, target, !empty, error);
    }
    if (make_parents && !fs::create_directories(parent, ec) && ec) {
        *error = parent.string() + ": cannot be made (" + ec.message() + ")";
        return false;
    }
    if (!fs::is_directory(parent, ec)) {
        std::error_code why;
        *error =
            parent.string() + (fs::exists(fs::symlink_status(parent, why)) ? ": not a directory"
                                                                           : ": no such directory");
        *refused = true;
        return false;
    }

    // Written aside and renamed into place, so that no half world is ever seen.
    fs::path aside = parent / (prefix + std::to_string(getpid()));
    if (!MakeStaging(dir, aside, error)) return false;
    bool ok = WriteAndCheck(dir, aside, error);
    if (ok && MoveNoReplace(aside, target) != 0) {
        int e = errno;
        // Another qzw made the default world meanwhile: take that one.
        ok = make_parents && fs::exists(target / "world.ini", ec);
        if (!ok)
            *error = e == EEXIST || e == ENOTEMPTY ? NotEmpty(dir) : dir + ": " + std::strerror(e);
    } else if (ok) {
        return true;
    }
    fs::remove_all(aside, ec);
    return ok;
}

} // namespace

bool CreateSampleWorld(const std::string& dir, bool make_parents, std::string* error,
                       bool* refused) {
    bool refusal = false;
    bool ok = MakeSampleWorld(dir, make_parents, error, &refusal);
    if (refused != nullptr) *refused = !ok && (refusal || *error == NotEmpty(dir));
    return ok;
}

std::string DefaultWorldDirectory(std::string* error) {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return std::string(data) + "/qzw/world";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share/qzw/world";
    *error = "no world: give --world DIR or set QZW_WORLD (HOME is not set for the default "
             "world)";
    return std::string();
}

void AddWorldCommands(CLI::App& app, const std::string& world, CommandTable& table) {
    CLI::App* cmd = app.add_subcommand("world", "Make a sample world, or show which world is used");
    cmd->require_subcommand(1);

    static std::string init_dir;
    CLI::App* init = cmd->add_subcommand("init", "Write the sample world into DIR");
    init->add_option("DIR", init_dir, "a new or empty directory")
        ->check(DirectoryValidator())
        ->required();
    init->footer("The sample has drive C (fixed), drive F (remote), the share \\\\SERVER\\VOL, "
                 "the global settings file C:\\WINDOWS\\QZW_GLBL.INI with the Paths lists "
                 "PROFILE and SCRIPTS, sample profiles and the module files. An existing, "
                 "non-empty DIR is refused.");
    table.plain.emplace_back(init, [] {
        std::string error;
        bool refused = false;
        if (!CreateSampleWorld(init_dir, false, &error, &refused)) {
            std::fprintf(stderr, "qzw world init: %s\n", error.c_str());
            return refused ? kExitUsage : kExitFailed;
        }
        std::printf("world written to %s\n", init_dir.c_str());
        return kExitOk;
    });

    CLI::App* path = cmd->add_subcommand("path", "Print the directory of the world in use");
    path->footer("--world DIR, else $QZW_WORLD, else the default world "
                 "($XDG_DATA_HOME/qzw/world or ~/.local/share/qzw/world).");
    table.plain.emplace_back(path, [&world] {
        bool is_default = false;
        std::string error;
        std::string dir = ChooseWorld(world, &is_default, &error);
        if (dir.empty()) {
            std::fprintf(stderr, "qzw world path: %s\n", error.c_str());
            return kExitUsage;
        }
        std::printf("%s\n", dir.c_str());
        return kExitOk;
    });
}

} // namespace qzw
