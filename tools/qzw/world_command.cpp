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

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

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

bool WriteFile(const fs::path& path, const char* text, std::string* error) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (ec || !out) {
        *error = path.string() + ": cannot be written";
        return false;
    }
    return true;
}

bool WriteSampleFiles(const fs::path& dir, std::string* error) {
    if (!WriteFile(dir / "world.ini", kWorldIni, error)) return false;
    for (const SampleFile& file : kSampleFiles)
        if (!WriteFile(dir / file.path, file.text, error)) return false;
    std::string german = CompiledLanguageLibrary();
    if (german.empty()) {
        *error = "QZWDEU.DLL, the compiled German resource library, is not beside the qzw "
                 "program (build the target qzw_lang)";
        return false;
    }
    if (!WriteFile(dir / "c/LANG/QZWDEU.DLL", german.c_str(), error)) return false;
    for (const char* sub : kSampleDirectories) {
        std::error_code ec;
        fs::create_directories(dir / sub, ec);
        if (ec) {
            *error = (dir / sub).string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

} // namespace

std::string DefaultWorldDirectory(std::string* error) {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return std::string(data) + "/qzw/world";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share/qzw/world";
    *error = "no world: give --world DIR or set QZW_WORLD (HOME is not set for the default "
             "world)";
    return std::string();
}

bool CreateSampleWorld(const std::string& dir, bool make_parents, std::string* error) {
    std::error_code ec;
    fs::path target = fs::path(dir).lexically_normal();
    if (target.has_filename() == false) target = target.parent_path();
    fs::file_status status = fs::symlink_status(target, ec);
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) {
            *error = dir + ": exists and is not a directory";
            return false;
        }
        if (!fs::is_empty(target, ec) || ec) {
            *error = dir + ": not empty (a world is written only into a new or empty directory)";
            return false;
        }
    }
    fs::path parent = fs::absolute(target, ec).parent_path();
    if (make_parents && !fs::create_directories(parent, ec) && ec) {
        *error = parent.string() + ": cannot be made (" + ec.message() + ")";
        return false;
    }
    if (!fs::is_directory(parent, ec)) {
        std::error_code why;
        *error =
            parent.string() + (fs::exists(fs::symlink_status(parent, why)) ? ": not a directory"
                                                                           : ": no such directory");
        return false;
    }

    // Written aside and renamed into place, so that no half world is ever seen.
    std::string pattern = (parent / ("." + target.filename().string() + ".XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        *error = parent.string() + ": " + std::strerror(errno);
        return false;
    }
    fs::path aside = pattern;
    bool ok = WriteSampleFiles(aside, error);
    if (ok) {
        // The sample must boot; a failure here is a fault of this tool or of the platform.
        std::string boot_error;
        ok = win16::world::Boot(aside.string(), &boot_error);
        win16::world::Shutdown();
        if (!ok) *error = "the sample world does not boot: " + boot_error;
    }
    if (ok) {
        if (fs::is_directory(target, ec)) fs::remove(target, ec); // the empty directory
        if (std::rename(aside.c_str(), target.c_str()) != 0) {
            int e = errno;
            // Another qzw made the default world meanwhile: take that one.
            ok = make_parents && fs::exists(target / "world.ini", ec);
            if (!ok) *error = dir + ": " + std::strerror(e);
        } else {
            aside.clear();
        }
    }
    if (!aside.empty()) fs::remove_all(aside, ec);
    return ok;
}

void AddWorldCommands(CLI::App& app, const std::string& world, CommandTable& table) {
    CLI::App* cmd = app.add_subcommand("world", "Make a sample world, or show which world is used");
    cmd->require_subcommand(1);

    static std::string init_dir;
    CLI::App* init = cmd->add_subcommand("init", "Write the sample world into DIR");
    init->add_option("DIR", init_dir, "a new or empty directory")->required();
    init->footer("The sample has drive C (fixed), drive F (remote), the share \\\\SERVER\\VOL, "
                 "the global settings file C:\\WINDOWS\\QZW_GLBL.INI with the Paths lists "
                 "PROFILE and SCRIPTS, sample profiles and the module files. An existing, "
                 "non-empty DIR is refused.");
    table.plain.emplace_back(init, [] {
        std::string error;
        if (!CreateSampleWorld(init_dir, false, &error)) {
            std::fprintf(stderr, "qzw world init: %s\n", error.c_str());
            return kExitUsage;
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
