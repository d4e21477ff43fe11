// commands.h - the commands of the qzw tool.
#ifndef QZW_TOOLS_COMMANDS_H
#define QZW_TOOLS_COMMANDS_H

#include <win16/win16.h>

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qzw {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct FormatOptions {
    std::string format;
    std::vector<std::string> arguments; // "i:5", "l:70000", "s:text", "c:x", "f:2.5"
};
int RunFormat(const FormatOptions& options);

// --- Worlds -------------------------------------------------------------------------------

// The directory of the default world: $XDG_DATA_HOME/qzw/world, else
// $HOME/.local/share/qzw/world. Empty, with *error set, when neither variable is set.
std::string DefaultWorldDirectory(std::string* error);

// The world a command uses: --world DIR, else $QZW_WORLD, else the default world. Empty,
// with *error set, when there is none to choose.
std::string ChooseWorld(const std::string& world_option, bool* is_default, std::string* error);

// Writes the sample world into `dir`, which must not exist or be an empty directory. The
// world is written beside a new DIR and renamed into place once it boots; an empty DIR is
// kept and filled in place, world.ini last. A failure leaves nothing behind. `make_parents` creates
// missing parent directories (the default world). *refused (when given) tells a refused DIR (not a
// directory, not empty, no parent) from a failure to write it.
bool CreateSampleWorld(const std::string& dir, bool make_parents, std::string* error,
                       bool* refused = nullptr);

// --- QZWUTIL as loaded for one command ----------------------------------------------------

// The loaded library: exports are fetched by name through the loader, as an application
// that imports them would, so a world whose module file lacks one is told so.
class Library {
public:
    explicit Library(HINSTANCE instance) : instance_(instance) {}

    // nullptr (with a message on stderr) when the module does not export `name`.
    template <class Function> Function* Export(const char* name) const {
        return reinterpret_cast<Function*>(Find(name));
    }
    HINSTANCE Instance() const { return instance_; }

private:
    FARPROC Find(const char* name) const;
    HINSTANCE instance_;
};

// Library::Export with the routine's declared type from qzwutil.h.
#define QZW_EXPORT(library, NAME) (library).Export<decltype(NAME)>(#NAME)

// A command that runs in the booted world with QZWUTIL loaded; returns the exit status.
using LibraryCommand = std::function<int(const Library&)>;

struct CommandTable {
    // Leaf subcommands and what they run.
    std::vector<std::pair<CLI::App*, LibraryCommand>> library;
    std::vector<std::pair<CLI::App*, std::function<int()>>> plain;
};

// Each adds its subcommands to `app` and their actions to `table`. `world` is the value of
// the --world option, read when a command runs.
void AddWorldCommands(CLI::App& app, const std::string& world, CommandTable& table);
void AddSettingsCommands(CLI::App& app, CommandTable& table);
void AddPathCommands(CLI::App& app, CommandTable& table);
void AddNetCommands(CLI::App& app, CommandTable& table);
void AddDemoCommand(CLI::App& app, CommandTable& table);
void AddAboutCommand(CLI::App& app, CommandTable& table);
void AddCallCommand(CLI::App& app, const std::string& world, CommandTable& table);

// Chooses the world (--world, else $QZW_WORLD, else the default world, made on first use),
// boots it, loads QZWUTIL.DLL, runs `command`, and frees the library and shuts the world
// down again. A malformed world gives its one-line message and 2; a library that does not
// load gives 1.
int RunInWorld(const std::string& world_option, const LibraryCommand& command);

// --- Argument checks shared by the commands -----------------------------------------------

// A text bound for a settings file must not start lines of its own or hide in one: no
// control bytes (tab excepted), and per role: a section without "]", a key without "=" and
// not starting with ";" or "[", a list entry without ";". Empty sections, keys, entries and
// plain texts (file names, search keys) are refused. Checked while the arguments are
// parsed, so that a bad one is reported before any world is booted or made.
enum class TextRole { Section, Key, Value, Entry, Plain };
CLI::Validator TextValidator(TextRole role);

// A host directory (--world DIR, world init DIR): any bytes, but not empty, so that an empty
// word (an unset variable) is never taken for "no directory given" and the default world.
CLI::Validator DirectoryValidator();

// A whole number from `min` to `max`, read as the option's own conversion reads it (decimal,
// 0x hex): "abc is not a number", "70000 is not in the range -32768 to 32767".
CLI::Validator NumberIn(long long min, long long max);

// Code page 1252 text as UTF-8 for the terminal, and back: UTF-8 of characters that code page
// 1252 has becomes their bytes; any other byte stays as it is.
std::string Utf8From1252(const char* text);
std::string Cp1252FromUtf8(const std::string& text);
// The first character of UTF-8 `text` that code page 1252 has no byte for, with its code
// point ("日 (U+65E5)"); "" when every one has a byte (bytes that are no UTF-8 count as
// bytes of the code page).
std::string CharacterNotIn1252(const std::string& text);

// Text of the booted machine's code page (1252 or 932) as UTF-8 for the terminal; a byte
// without a character (0x81 under 1252, a lead byte without its trail byte under 932)
// becomes U+FFFD.
std::string MachineTextAsUtf8(const std::string& bytes);

// Why the platform refused the last settings-file write of this thread, as "cannot write
// C:\X\QZW.INI (/host/path): No space left on device"; empty when no write was tried since
// win16::world::ForgetProfileCalls.
std::string WriteRefusal();

// --- Where values come from, and output for scripts ------------------------------------

// The file a value was read from, or none: the caller's default was given.
struct ValueOrigin {
    bool from_file = false;
    std::string dos;  // e.g. C:\APPS\QZW.INI
    std::string host; // its host path
};
// The origin of the value the last library read gave (see value_output.cpp); call
// win16::world::ForgetProfileCalls before that read.
ValueOrigin LastReadOrigin(const Library& lib);
// "file:C:\APPS\QZW.INI (/host/path)" or "default", as --show-origin prints it.
std::string OriginText(const ValueOrigin& origin);

struct ReportedValue {
    std::string section, key, value;  // bytes of the machine's code page
    std::vector<std::string> entries; // a Paths list's directories
    bool numeric = false;             // value is an integer's text, given as a JSON number
    ValueOrigin origin;
};
// One JSON object on one line: section, key, value, [entries], origin ("file" or
// "default"), file and host_path. Texts are converted to UTF-8; a text with a byte that
// has no character also gets NAME_bytes, its bytes in hex.
void PrintJson(const ReportedValue& value);

// Why the library found and made no per-user settings file: "the per-user settings file is
// neither found nor made", and what the place where it would be made shows, when that
// explains it (a directory or an unreadable file of its name, a directory that cannot be
// written, a read-only drive).
std::string UserFileProblem(const Library& lib);

// "; FILE (HOST) cannot be read: CAUSE" (or "... is a directory") for each settings file that
// is on the host where the library looks first (the per-user QZW.INI in the task's
// directory, the global QZW_GLBL.INI in the Windows directory) but cannot be read, so that
// a value it may hold is not called missing in silence; "" when there is none.
std::string UnreadableSettingsFiles();
// Why the settings file of that DOS path, which is there on the host, cannot be read ("DOS
// (HOST) is a directory", "DOS (HOST) cannot be read: CAUSE"); "" when it can be or is not
// there.
std::string UnreadableFile(const std::string& dos);
// The global settings file where the library looks for it first: QZW_GLBL.INI in the
// Windows directory.
std::string GlobalFileInWindows();

// Why `file` cannot be written (its directory missing or not writable, or a directory of
// that name); empty when it can be.
std::string CannotWrite(const std::string& file);

// A one-line failure message of a command: "qzw COMMAND: message", after what the command
// printed on stdout.
int Fail(const char* command, const std::string& message);

// --- The command tree ---------------------------------------------------------------------

// What a parse of the tool's command line fills in, and what each command runs.
struct ToolCommands {
    std::string world; // --world
    FormatOptions format;
    CLI::App* format_command = nullptr;
    CommandTable table;
};

// The root command `qzw` with its own options and no subcommand; the options write into
// `commands`, which must outlive it.
std::unique_ptr<CLI::App> MakeToolApp(ToolCommands& commands);

// Adds every command of the tool to the root, as `qzw --help` lists them.
void AddAllCommands(CLI::App& app, ToolCommands& commands);

// The root with what a run of `argv` needs: only the command it names when nothing else
// stands before it but --world DIR, no command for `qzw --version`, else every command.
std::unique_ptr<CLI::App> MakeToolAppFor(int argc, char** argv, ToolCommands& commands);

// What the build writes from the command tree (manual.cpp): the manual page qzw.1 and the
// bash completion; and, for the completion, the section names of the world's settings
// files, one a line.
int PrintManualPage();
int PrintBashCompletion();
int PrintWorldSections(const std::string& world);

// The message of a failed parse of `argv`, on stderr, and the usage exit status: a word that
// names no command is told as "unknown command 'Get' (did you mean 'get'?)"; any other
// error points to the help of the command it was given to ("qzw set-int --help").
int ReportUsageError(const CLI::App& app, const CLI::ParseError& error, int argc, char** argv);

} // namespace qzw

#endif
