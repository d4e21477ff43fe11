// The world and QZWUTIL for one command: choosing and booting the world, loading the library
// through the platform's loader, and the argument checks the commands share.
#include "tools/qzw/commands.h"

#include <qzwutil.h>
#include <win16/host.h>
#include <win16/world.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>

#include <sys/stat.h>
#include <unistd.h>

namespace qzw {
// The missing export is reported here, so a caller that gets null only has to return its exit
// status.
FARPROC Library::Find(const char* name) const {
    FARPROC proc = GetProcAddress(instance_, name);
    if (proc == nullptr) {
        std::fflush(stdout); // after what the command printed
        std::fprintf(stderr, "qzw: QZWUTIL.DLL does not export %s\n", name);
    }
    return proc;
}

// The option wins over QZW_WORLD, which wins over the default directory; an empty option or
// variable counts as not given. is_default tells RunInWorld whether it may make the world. An
// empty result means that no directory could be chosen, and error then holds the reason.
std::string ChooseWorld(const std::string& world_option, bool* is_default, std::string* error) {
    *is_default = false;
    if (!world_option.empty()) return world_option;
    const char* env = std::getenv("QZW_WORLD");
    if (env != nullptr && env[0] != '\0') return env;
    *is_default = true;
    return DefaultWorldDirectory(error);
}

namespace {

// Why DIR holds no world.ini that can be read, or "" when it does.
std::string WorldFileProblem(const std::string& dir) {
    std::string ini = dir + "/world.ini";
    struct stat st;
    // stat follows links, so a link to a regular world.ini is accepted. ENOTDIR means that a part
    // of the path before world.ini is not a directory.
    if (stat(ini.c_str(), &st) != 0) {
        if (errno == ENOENT) return dir + ": no world.ini (make a world with 'qzw world init DIR')";
        if (errno == ENOTDIR) return dir + ": not a directory";
        return ini + ": " + std::strerror(errno);
    }
    if (!S_ISREG(st.st_mode)) return ini + (S_ISDIR(st.st_mode) ? ": a directory" : ": not a file");
    // errno still holds the reason of this access call when the message is built from it.
    if (access(ini.c_str(), R_OK) != 0)
        return ini + ": cannot be read (" + std::strerror(errno) + ")";
    return std::string();
}

} // namespace

// The steps run in a fixed order: choose, make if allowed, check, boot, load, run, then unload and
// shut down in reverse. A world that cannot be chosen, read or booted gives kExitUsage; a default
// world that cannot be made, or a library that does not load, gives kExitFailed.
int RunInWorld(const std::string& world_option, const LibraryCommand& command) {
    bool is_default = false;
    std::string error;
    std::string dir = ChooseWorld(world_option, &is_default, &error);
    if (dir.empty()) {
        std::fprintf(stderr, "qzw: %s\n", error.c_str());
        return kExitUsage;
    }
    std::error_code ec;
    // A world that the user named is not created. symlink_status looks at the link itself, so a
    // dangling link counts as present: nothing is made through it, and the check of world.ini
    // below reports it instead.
    if (is_default && !std::filesystem::exists(std::filesystem::symlink_status(dir, ec))) {
        if (!CreateSampleWorld(dir, true, &error)) {
            std::fprintf(stderr, "qzw: the default world cannot be made: %s\n", error.c_str());
            return kExitFailed;
        }
    }
    if (std::string problem = WorldFileProblem(dir); !problem.empty()) {
        std::fprintf(stderr, "qzw: %s\n", problem.c_str());
        return kExitUsage;
    }
    // Both returns after a successful boot go through Shutdown; a new early return below must do
    // the same.
    if (!win16::world::Boot(dir, &error)) {
        std::fprintf(stderr, "qzw: %s\n", error.c_str());
        return kExitUsage;
    }
    HINSTANCE library = LoadLibrary("QZWUTIL.DLL");
    // A Win16 LoadLibrary does not return null on failure but an error number below
    // HINSTANCE_ERROR, so the handle itself is printed as the error.
    if (library < HINSTANCE_ERROR) {
        std::fprintf(stderr, "qzw: QZWUTIL.DLL does not load in the world %s (error %u: %s)\n",
                     dir.c_str(), static_cast<unsigned>(library), Win16LoadErrorText(library));
        win16::world::Shutdown();
        return kExitFailed;
    }
    // Pointers to the library's exports are good only until FreeLibrary, so the command must not
    // keep them. Its status is held while the library and the world are taken down.
    int status = command(Library(library));
    FreeLibrary(library);
    win16::world::Shutdown();
    return status;
}

// A CLI11 validator returns an empty string to accept the text and a message to refuse it. The
// roles keep out characters that would change how a settings line or a directory list is split.
CLI::Validator TextValidator(TextRole role) {
    return CLI::Validator(
        [role](std::string& text) -> std::string {
            // The cast lets bytes from 0x80 up pass: as a signed char, 0xE9 would be negative and
            // so count as below 0x20. Refusing 0x01 also keeps the marker that the settings reads
            // use for a missing value out of checked arguments.
            for (char c : text)
                if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
                    return "holds a control character";
            if (text.empty() && role != TextRole::Value) return "is empty";
            if (role == TextRole::Section && text.find(']') != std::string::npos)
                return "\"" + text + "\" holds \"]\"";
            if (role == TextRole::Key && text.find('=') != std::string::npos)
                return "\"" + text + "\" holds \"=\"";
            // These characters matter only at the start of a key, where they would make the line a
            // comment or a section header; "a;b" passes.
            if (role == TextRole::Key && (text[0] == ';' || text[0] == '['))
                return "\"" + text + "\" starts with \";\" or \"[\"";
            if (role == TextRole::Entry && text.find(';') != std::string::npos)
                return "\"" + text + "\" holds \";\" (give one directory)";
            return std::string();
        },
        "");
}

// Only an empty name is refused; whether the directory exists is not looked at here.
CLI::Validator DirectoryValidator() {
    return CLI::Validator(
        [](std::string& text) { return text.empty() ? std::string("is empty") : std::string(); },
        "");
}

// Both bounds are allowed. The text is parsed as long long before the comparison, so with -32768
// to 32767 the input 40000 is reported as out of range and does not wrap to a negative number.
CLI::Validator NumberIn(long long min, long long max) {
    return CLI::Validator(
        [min, max](std::string& text) -> std::string {
            long long value = 0;
            if (!CLI::detail::lexical_cast(text, value)) return "\"" + text + "\" is not a number";
            if (value < min || value > max)
                return text + " is not in the range " + std::to_string(min) + " to " +
                       std::to_string(max);
            return std::string();
        },
        "INT in [" + std::to_string(min) + " - " + std::to_string(max) + "]");
}

// Explains the last profile write the platform recorded, or returns "" when none was made. Callers
// forget earlier calls before they write, so that the record belongs to their own write.
std::string WriteRefusal() {
    win16::world::ProfileCall write = win16::world::LastProfileWrite();
    if (!write.made) return std::string();
    if (write.dos.empty()) return "the settings file's name does not lead into the world";
    std::string file = write.dos + (write.host.empty() ? "" : " (" + write.host + ")");
    // Without a host path there is no file to test further, so this comes before the read-only
    // mark and the host's error.
    if (write.host.empty()) return "cannot write " + file + ": its directory does not exist";
    if (write.read_only) return "cannot write " + file + ": the world marks it read-only";
    if (write.host_error != 0)
        return "cannot write " + file + ": " + std::strerror(write.host_error);
    return "cannot write " + file;
}

// The longest path of the per-user file that the library keeps (80 bytes with the NUL).
constexpr std::size_t kLongestUserPath = 79;

namespace {

// Why the library's own attempt to make the per-user file failed, as it happened: "" when
// the thread's last failed open is not that attempt.
std::string FailedMaking(const win16::world::OpenFailure& failure) {
    // A failed open without OF_CREATE was a search for an existing file, not an attempt to make
    // one.
    if (!failure.made || (failure.style & OF_CREATE) == 0) return std::string();
    const std::string& name = failure.dos.empty() ? failure.name : failure.dos;
    const std::size_t last = name.find_last_of("\\:/");
    // Only the part after the last separator is compared, without regard to case. In
    // C:\WINDOWS\QZW.INI the last backslash is at index 10, so the comparison starts at 11; in
    // C:QZW.INI it starts after the colon.
    if (strcasecmp(name.c_str() + (last == std::string::npos ? 0 : last + 1), "QZW.INI") != 0)
        return std::string();
    std::string named = name;
    win16::world::HostPath place;
    if (!failure.dos.empty() && win16::world::ResolveDosPath(failure.dos.c_str(), &place) == 0 &&
        !place.host.empty())
        named += " (" + place.host + ")";
    // The host's errno says more than the Win16 error code, which serves when the host reported
    // none.
    const char* why = failure.host_error != 0
                          ? std::strerror(failure.host_error)
                          : Win16LoadErrorText(static_cast<HINSTANCE>(failure.error));
    return ": making " + named + " failed (" + why + ")";
}

} // namespace

// Call this right after the library failed to give the per-user file, since it uses the thread's
// last failed open. It then looks for a cause that can still be seen: first a location template in
// the global file, otherwise the path that the search order leads to.
std::string UserFileProblem(const Library& lib) {
    // Taken first: what follows asks the disk again, and the disk may have changed since
    // (a folder of the world moved away and back).
    const std::string made = FailedMaking(win16::world::LastOpenFailure());
    const std::string what = "the per-user settings file is neither found nor made";
    // With a location template the library makes the path from it.
    if (auto* global = QZW_EXPORT(lib, GETGLOBALINISTRINGQZW)) {
        char location[256];
        SHORT length = global("Paths", "QZW_INI", "", location, sizeof location);
        if (length >= 2) {
            std::string from =
                what + " from the location template " + location + " of the global file";
            // Without a macro the template is the file's directory; the path, its separator
            // and the file name must fit the library's 80 bytes.
            std::string path = location;
            // With a macro the final length is not known here, so it is not judged. Without one, a
            // directory of 71 characters gives 71 + 1 + 7 = 79 and fits; one of 72 gives 80 and is
            // reported.
            if (path.find('$') == std::string::npos) {
                char last = path.back();
                if (last != '\\' && last != '/' && last != ':') path += '\\';
                path += "QZW.INI";
                if (path.size() > kLongestUserPath)
                    return from + ": " + path + " would be longer than " +
                           std::to_string(kLongestUserPath) + " characters";
            }
            return from;
        }
    }
    // Otherwise it is looked for by the search order and made in the task's directory.
    OFSTRUCT of;
    // OF_PARSE fills in the full path without opening or making the file.
    if (OpenFile("QZW.INI", &of, OF_PARSE) == HFILE_ERROR) return what + made;
    win16::world::HostPath place;
    std::string file = of.szPathName;
    if (win16::world::ResolveDosPath(of.szPathName, &place) != 0 || place.host.empty())
        return what + ": " + file + " does not lead to a folder of the world";
    file += " (" + place.host + ")";
    if (place.read_only) return what + ": " + file + " is on a drive the world marks read-only";
    struct stat st;
    // The file exists now, so a wrong type or a refused read explains the failure. If neither
    // applies, the earlier failed attempt is told, with the remark that the file has appeared
    // since.
    if (stat(place.host.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return what + ": " + file +
                   (S_ISDIR(st.st_mode) ? " is a directory" : " is not a file");
        if (access(place.host.c_str(), R_OK) != 0)
            return what + ": " + file + " cannot be read (" + std::strerror(errno) + ")";
        return what + made + (made.empty() ? "" : "; it is there now");
    }
    if (std::string why = CannotWrite(place.host); !why.empty())
        return what + ": " + file + " cannot be made: " + why;
    return what + made;
}

// Returns text only for a file that is there but is a directory or fails the read test. An empty
// path, one that leads nowhere and a missing file give "", so callers need not check first.
std::string UnreadableFile(const std::string& dos) {
    win16::world::HostPath place;
    if (dos.empty() || win16::world::ResolveDosPath(dos.c_str(), &place) != 0 || place.host.empty())
        return std::string();
    struct stat st;
    if (stat(place.host.c_str(), &st) != 0) return std::string();
    std::string named = dos + " (" + place.host + ")";
    if (S_ISDIR(st.st_mode)) return named + " is a directory";
    if (access(place.host.c_str(), R_OK) != 0)
        return named + " cannot be read: " + std::strerror(errno);
    return std::string();
}

std::string GlobalFileInWindows() {
    return win16::world::WindowsDirectory() + "\\QZW_GLBL.INI";
}

// Each problem starts with "; ", so the result can be put straight after another message, and adds
// nothing when there is no problem.
std::string UnreadableSettingsFiles() {
    std::string note;
    OFSTRUCT of;
    std::string user = OpenFile("QZW.INI", &of, OF_PARSE) != HFILE_ERROR ? of.szPathName : "";
    for (const std::string& file : {user, GlobalFileInWindows()})
        if (std::string why = UnreadableFile(file); !why.empty()) note += "; " + why;
    return note;
}

// Returns why the file cannot be made in its directory as the disk stands now, or "" when no
// obstacle is found.
std::string CannotWrite(const std::string& file) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path path(file);
    if (fs::is_directory(path, ec)) return std::strerror(EISDIR);
    fs::path dir = path.parent_path();
    // A bare file name has no parent path and belongs to the current directory.
    if (dir.empty()) dir = ".";
    fs::file_status status = fs::status(dir, ec);
    if (!fs::exists(status)) return "its directory " + dir.string() + " does not exist";
    if (!fs::is_directory(status)) return dir.string() + " is not a directory";
    // Making an entry in a directory needs both write and search permission on it.
    if (access(dir.c_str(), W_OK | X_OK) != 0) return dir.string() + ": " + std::strerror(errno);
    return std::string();
}

// Returns kExitFailed so that a command can report and leave in one return statement.
int Fail(const char* command, const std::string& message) {
    std::fflush(stdout); // what the command printed comes before its error
    std::fprintf(stderr, "qzw %s: %s\n", command, message.c_str());
    return kExitFailed;
}

} // namespace qzw
