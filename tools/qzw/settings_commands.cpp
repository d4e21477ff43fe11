// Settings commands: get, get-int, list, set, set-int, global-get, window get|set, where
// global|user.
//
// The reads take the per-user settings file first, then the global one, then the default.
// Without --default a read tells a missing value apart by asking twice with two defaults:
// only a missing value follows the default.
#include "tools/qzw/commands.h"

#include <qzwutil.h>
#include <win16/world.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qzw {
namespace {

// The first buffer size ReadWhole tries; a longer value costs a second read.
constexpr SHORT kValueSize = 1024;
constexpr SHORT kPathSize = 256;
// A default that no value of a settings file is expected to hold.
constexpr const char* kAbsent = "\x01";

// One instance serves the subcommands below, each using the fields its options are bound to. The
// numbers are kept as int for the parser and cut to SHORT at the call; the range check of AddShort
// makes that lossless.
struct SettingsArgs {
    std::string section;
    std::string key;
    std::string value;
    std::string default_text;
    int number = 0;
    int rect[4] = {0, 0, 0, 0};
    bool show_origin = false;
    bool json = false;
};

// --show-origin and --json of a read.
void AddOutputFlags(CLI::App* cmd, SettingsArgs& a) {
    cmd->add_flag("--show-origin", a.show_origin,
                  "print where the value comes from before it, and a tab: file:DOS-PATH "
                  "(HOST-PATH), or default");
    cmd->add_flag("--json", a.json,
                  "print the value as one JSON object: section, key, value, origin, file, "
                  "host_path")
        ->excludes("--show-origin");
}

// Prints a value as the output flags ask; the origin is that of the library's last read.
void PrintValue(const Library& lib, const SettingsArgs& a, const std::string& value, bool numeric) {
    // The two flags exclude each other at parsing, so the order of these tests does not matter.
    // The origin is asked for here, so no other library read may come between reading the value
    // and printing it.
    if (a.json) {
        PrintJson(ReportedValue{a.section, a.key, value, {}, numeric, LastReadOrigin(lib)});
    } else if (a.show_origin) {
        std::printf("%s\t%s\n", OriginText(LastReadOrigin(lib)).c_str(), value.c_str());
    } else {
        std::printf("%s\n", value.c_str());
    }
}

// After a value that did not come from the per-user file (the global file's, or the
// default): a settings file that is there but cannot be read may hold the value that would
// have been given, so say so on stderr. The value and the exit status stay the library's.
void WarnOfUnreadFiles(const Library& lib, const char* command) {
    // The disk is asked first: when no settings file is unreadable, the origin does not matter and
    // nothing is printed.
    std::string note = UnreadableSettingsFiles();
    if (note.empty()) return;
    ValueOrigin origin = LastReadOrigin(lib);
    if (origin.from_file) {
        auto* global_path = QZW_EXPORT(lib, GETGLOBALPATHQZW);
        char global[256];
        // The origin names a file but not its role, so its path is compared with the global
        // file's, ignoring case as DOS paths do. If the global path cannot be had, the value is
        // taken as the per-user file's and no warning is given.
        bool from_global = global_path != nullptr && global_path(global, sizeof global) != 0 &&
                           lstrcmpi(global, origin.dos.c_str()) == 0;
        if (!from_global) return; // the per-user file's value: nothing overrides it
    }
    std::fflush(stdout);
    std::fprintf(stderr, "qzw %s: warning: the value may not be the one the settings hold%s\n",
                 command, note.c_str());
}

std::string Where(const SettingsArgs& a) {
    return "[" + a.section + "] " + a.key;
}

// A string read of GETINISTRINGQZW's or GETGLOBALINISTRINGQZW's shape.
using StringRead = decltype(GETINISTRINGQZW);

// The message of a refused write: the platform's cause when it tried and was refused.
std::string WriteFailure(const Library& lib, const std::string& what) {
    // An empty refusal means that the platform saw no write at all: the library gave up before it,
    // so the cause is looked for in the per-user file itself.
    std::string refusal = WriteRefusal();
    return refusal.empty() ? "cannot write " + what + ": " + UserFileProblem(lib)
                           : what + ": " + refusal;
}

// The longest value a read gives back whole: its buffer size is 16-bit, and a value that
// fills the buffer cannot be told from a longer one cut to fit.
constexpr std::size_t kLongestValue = 32765;

// Reads key of a.section into *value, in a buffer made larger until the value fits. false
// when it is longer than kLongestValue.
bool ReadWhole(StringRead* read, const SettingsArgs& a, const char* key, const char* def,
               std::string* value) {
    // The second size is 32767, the largest a SHORT can hold.
    for (SHORT size : {kValueSize, static_cast<SHORT>(kLongestValue + 2)}) {
        std::string buffer(static_cast<std::size_t>(size), '\0');
        SHORT length = read(a.section.c_str(), key, def, buffer.data(), size);
        // A length of size - 1 may be a cut value, so it is not accepted. With 1024 bytes a value
        // of 1022 is taken and one of 1023 is read again; with 32767 bytes 32765 is taken and
        // 32766 is refused. On refusal *value is left as it was.
        if (length < size - 1) {
            value->assign(buffer.c_str());
            return true;
        }
    }
    return false;
}

// The key is a parameter because list reports keys that it found itself, not a.key.
std::string TooLong(const SettingsArgs& a, const std::string& key) {
    return "the value of [" + a.section + "] " + key + " is longer than " +
           std::to_string(kLongestValue) + " bytes, the most a read gives back whole";
}

// Shared by get and global-get, which differ in the read function and in the text that missing
// adds to the error. It fails when there is no value and no default, or when the value is too long
// to read whole.
int PrintString(const Library& lib, const char* command, StringRead* read, const SettingsArgs& a,
                bool has_default, const char* missing) {
    std::string value;
    // Clears the record of earlier profile calls, so that the origin printed later belongs to the
    // reads made here.
    win16::world::ForgetProfileCalls();
    bool whole = true;
    if (has_default) {
        whole = ReadWhole(read, a, a.key.c_str(), a.default_text.c_str(), &value);
    } else {
        whole = ReadWhole(read, a, a.key.c_str(), kAbsent, &value);
        // The marker came back, so the key is probably missing; a second default settles it. For a
        // missing key the reads give "\x01" and then "", which fails. Text that does not change
        // with the default was really stored and is printed. An empty value from the first read
        // differs from the marker and is printed as found.
        if (whole && value == kAbsent) {
            whole = ReadWhole(read, a, a.key.c_str(), "", &value);
            if (whole && value.empty())
                return Fail(command,
                            "no value for " + Where(a) + missing + UnreadableSettingsFiles());
        }
    }
    if (!whole) return Fail(command, TooLong(a, a.key));
    PrintValue(lib, a, value, false);
    // global-get does not consult the per-user file, so an unreadable one cannot have changed its
    // answer.
    if (std::strcmp(command, "global-get") != 0) WarnOfUnreadFiles(lib, command);
    return kExitOk;
}

// The target is an int, but the check holds it to the 16-bit range, so the later cast to SHORT
// keeps the number.
CLI::Option* AddShort(CLI::App* cmd, const std::string& name, int& target, const char* what) {
    return cmd->add_option(name, target, what)->check(NumberIn(-32768, 32767));
}

} // namespace

// Builds the parser's subcommands and puts a callback for each into table.library. Nothing is read
// or written here: the callbacks need the loaded library and run after parsing.
void AddSettingsCommands(CLI::App& app, CommandTable& table) {
    // Static because the parser writes to these fields and the callbacks read them after this
    // function has returned. Static locals also need no capture in the lambdas.
    static SettingsArgs a;
    // The option pointers are kept so that a callback can ask whether --default was given at all.
    // The text alone cannot tell: --default "" is a valid default, and not the same as none.
    static CLI::Option* get_default = nullptr;
    static CLI::Option* get_int_default = nullptr;
    static CLI::Option* global_default = nullptr;

    CLI::App* get = app.add_subcommand("get", "Read a setting (per-user file, then global)");
    get->add_option("SECTION", a.section, "section name")
        ->check(TextValidator(TextRole::Section))
        ->required();
    get->add_option("KEY", a.key, "key name")->check(TextValidator(TextRole::Key))->required();
    get_default = get->add_option("--default", a.default_text, "printed when neither file has it")
                      ->check(TextValidator(TextRole::Value));
    AddOutputFlags(get, a);
    get->footer("Exit status 1 when neither settings file has a value and no --default is "
                "given.\nExample: qzw get --show-origin Terminal Emulation");
    table.library.emplace_back(get, [](const Library& lib) {
        auto* read = QZW_EXPORT(lib, GETINISTRINGQZW);
        if (read == nullptr) return kExitFailed;
        return PrintString(lib, "get", read, a, get_default->count() > 0, "");
    });

    CLI::App* get_int = app.add_subcommand("get-int", "Read a 16-bit integer setting");
    get_int->add_option("SECTION", a.section, "section name")
        ->check(TextValidator(TextRole::Section))
        ->required();
    get_int->add_option("KEY", a.key, "key name")->check(TextValidator(TextRole::Key))->required();
    get_int_default = AddShort(get_int, "--default", a.number, "given when neither file has it");
    AddOutputFlags(get_int, a);
    get_int->footer("A per-user value of -1 counts as missing. Exit status 1 when neither file "
                    "has the key and no --default is given.\nExample: qzw get-int Terminal "
                    "Columns");
    table.library.emplace_back(get_int, [](const Library& lib) {
        auto* read = QZW_EXPORT(lib, GETINIINTQZW);
        if (read == nullptr) return kExitFailed;
        SHORT value;
        win16::world::ForgetProfileCalls();
        if (get_int_default->count() > 0) {
            value = read(a.section.c_str(), a.key.c_str(), static_cast<SHORT>(a.number));
        } else {
            value = read(a.section.c_str(), a.key.c_str(), 0);
            // A missing key follows the default, giving 0 and then 1. A stored 0 gives 0 both
            // times and is printed, and a stored 1 already differs from 0 in the first read, so
            // the second is skipped.
            if (value == 0 && read(a.section.c_str(), a.key.c_str(), 1) == 1)
                return Fail("get-int", "no value for " + Where(a) + UnreadableSettingsFiles());
        }
        PrintValue(lib, a, std::to_string(value), true);
        WarnOfUnreadFiles(lib, "get-int");
        return kExitOk;
    });

    CLI::App* list = app.add_subcommand(
        "list", "Print the keys of SECTION with their values, as get reads them");
    list->add_option("SECTION", a.section, "section name")
        ->check(TextValidator(TextRole::Section))
        ->required();
    AddOutputFlags(list, a);
    list->footer("One KEY=VALUE line per key of either file, the per-user file's keys first; "
                 "each value is the one get gives (the per-user file's, else the global "
                 "file's). Keys without a value are left out. Exit status 1 when neither file "
                 "has a key in SECTION.\nExample: qzw list --show-origin Terminal");
    table.library.emplace_back(list, [](const Library& lib) {
        auto* read = QZW_EXPORT(lib, GETINISTRINGQZW);
        auto* global = QZW_EXPORT(lib, GETGLOBALINISTRINGQZW);
        if (read == nullptr || global == nullptr) return kExitFailed;
        // The names of the keys: a read without a key lists them, NUL-separated.
        constexpr SHORT kNamesSize = 32767;
        std::string names(kNamesSize, '\0');
        std::vector<std::string> keys;
        bool cut = false;
        // The per-user names come first, which fixes the order of the output and which spelling of
        // a key is kept.
        for (StringRead* lister : {read, global}) {
            // Clears the names of the previous pass, so that the walk below ends at the new list's
            // end even if the read writes nothing.
            std::fill(names.begin(), names.end(), '\0');
            lister(a.section.c_str(), nullptr, "", names.data(), kNamesSize);
            std::vector<const char*> found;
            const char* p = names.data();
            // The list ends with an empty name. "Left", "Top" and the final NUL put p at 0, 5 and
            // 9, where it stops.
            for (; *p != '\0'; p += std::strlen(p) + 1)
                found.push_back(p);
            // A list that fills the buffer was cut, its last name with it.
            if (p - names.data() >= kNamesSize - 2 && !found.empty()) {
                found.pop_back();
                cut = true;
            }
            for (const char* name : found) {
                bool seen = false;
                // Keys are matched without regard to case, so a key that is in both files is
                // listed once, in the spelling found first.
                for (const std::string& key : keys)
                    seen = seen || lstrcmpi(key.c_str(), name) == 0;
                // Copies the name, because found points into the buffer that the next pass clears.
                if (!seen) keys.emplace_back(name);
            }
        }
        int shown = 0;
        std::vector<std::string> too_long;
        for (const std::string& key : keys) {
            std::string value;
            // Cleared for each key, so that an origin cannot be left over from the key before.
            win16::world::ForgetProfileCalls();
            if (!ReadWhole(read, a, key.c_str(), kAbsent, &value)) {
                // One value that is too long does not stop the listing; the other keys are still
                // printed and the failure is told at the end.
                too_long.push_back(key);
                continue;
            }
            // The default came back, so the key has a name in a file but no value, and it is left
            // out.
            if (value == kAbsent) continue;
            ValueOrigin origin = LastReadOrigin(lib);
            ++shown;
            if (a.json) {
                PrintJson(ReportedValue{a.section, key, value, {}, false, origin});
            } else if (a.show_origin) {
                std::printf("%s\t%s=%s\n", OriginText(origin).c_str(), key.c_str(), value.c_str());
            } else {
                std::printf("%s=%s\n", key.c_str(), value.c_str());
            }
        }
        // These reports come after the keys that could be shown, so a failing status can follow
        // useful output. Only the first that applies is given: cut names, then values too long,
        // then nothing shown. If the only values are too long, the message says so and does not
        // claim that there are none.
        if (cut)
            return Fail("list", "the key names of [" + a.section + "] are longer than " +
                                    std::to_string(kNamesSize - 2) +
                                    " bytes, the most a read lists: only the first " +
                                    std::to_string(keys.size()) + " keys are shown");
        if (!too_long.empty())
            return Fail("list",
                        TooLong(a, too_long.front()) +
                            (too_long.size() > 1 ? " (and " + std::to_string(too_long.size() - 1) +
                                                       " more keys): not shown"
                                                 : ": not shown"));
        if (shown == 0)
            return Fail("list", "no key of [" + a.section +
                                    "] has a value in either settings file" +
                                    UnreadableSettingsFiles());
        return kExitOk;
    });

    CLI::App* set = app.add_subcommand("set", "Write a setting to the per-user file");
    set->add_option("SECTION", a.section, "section name")
        ->check(TextValidator(TextRole::Section))
        ->required();
    set->add_option("KEY", a.key, "key name")->check(TextValidator(TextRole::Key))->required();
    set->add_option("VALUE", a.value, "the text to store")
        ->check(TextValidator(TextRole::Value))
        ->required();
    set->footer("The per-user file QZW.INI is made when it is missing.\n"
                "Example: qzw set Terminal Emulation VT220");
    table.library.emplace_back(set, [](const Library& lib) {
        auto* write = QZW_EXPORT(lib, WRITEINISTRINGQZW);
        if (write == nullptr) return kExitFailed;
        // Tested before the write, so the file stays unchanged. The limit is that of ReadWhole: a
        // longer value could be stored but not read back whole by get.
        if (a.value.size() > kLongestValue) {
            std::fprintf(stderr,
                         "qzw set: VALUE is %zu bytes; a read gives back at most %zu (nothing "
                         "written)\n",
                         a.value.size(), kLongestValue);
            return kExitUsage;
        }
        // Without this, WriteFailure could explain an earlier write instead of this one.
        win16::world::ForgetProfileCalls();
        if (write(a.section.c_str(), a.key.c_str(), a.value.c_str()) == -1)
            return Fail("set", WriteFailure(lib, Where(a)));
        return kExitOk;
    });

    CLI::App* set_int = app.add_subcommand("set-int", "Write a 16-bit integer setting");
    set_int->add_option("SECTION", a.section, "section name")
        ->check(TextValidator(TextRole::Section))
        ->required();
    set_int->add_option("KEY", a.key, "key name")->check(TextValidator(TextRole::Key))->required();
    AddShort(set_int, "N", a.number, "-32768 to 32767")->required();
    set_int->footer("Example: qzw set-int Terminal Columns 132");
    table.library.emplace_back(set_int, [](const Library& lib) {
        auto* write = QZW_EXPORT(lib, WRITEINIINTQZW);
        if (write == nullptr) return kExitFailed;
        win16::world::ForgetProfileCalls();
        // The library returns -1 for a failed write. The cast loses nothing, since AddShort has
        // checked the range.
        if (write(a.section.c_str(), a.key.c_str(), static_cast<SHORT>(a.number)) == -1)
            return Fail("set-int", WriteFailure(lib, Where(a)));
        return kExitOk;
    });

    CLI::App* global_get =
        app.add_subcommand("global-get", "Read a setting of the global file QZW_GLBL.INI only");
    global_get->add_option("SECTION", a.section, "section name")
        ->check(TextValidator(TextRole::Section))
        ->required();
    global_get->add_option("KEY", a.key, "key name")
        ->check(TextValidator(TextRole::Key))
        ->required();
    global_default =
        global_get->add_option("--default", a.default_text, "printed when the file lacks it")
            ->check(TextValidator(TextRole::Value));
    global_get->footer("Exit status 1 when the global file has no value and no --default is "
                       "given.\nExample: qzw global-get Paths PROFILE");
    table.library.emplace_back(global_get, [](const Library& lib) {
        auto* read = QZW_EXPORT(lib, GETGLOBALINISTRINGQZW);
        if (read == nullptr) return kExitFailed;
        // The leading space matters: the text is put directly after "[SECTION] KEY" in the error.
        return PrintString(lib, "global-get", read, a, global_default->count() > 0,
                           " in the global settings file");
    });

    CLI::App* window = app.add_subcommand("window", "Read or write a saved window rectangle");
    // Naming window without get or set is refused by the parser, so it needs no callback of its
    // own.
    window->require_subcommand(1);
    CLI::App* window_get =
        window->add_subcommand("get", "Print the rectangle of SECTION: LEFT TOP RIGHT BOTTOM");
    window_get->add_option("SECTION", a.section, "the application's section")
        ->check(TextValidator(TextRole::Section))
        ->required();
    window_get->footer("Read from the per-user file only, keys Left, Top, Right and Bottom; a "
                       "missing key reads as 0. Exit status 1 when none is there.");
    table.library.emplace_back(window_get, [](const Library& lib) {
        auto* read = QZW_EXPORT(lib, GETAPPWINDOWSIZEQZW);
        if (read == nullptr) return kExitFailed;
        // The rectangle's fields are the defaults of the four reads.
        RECT zero = {0, 0, 0, 0};
        RECT one = {1, 1, 1, 1};
        // Both rectangles go in with different defaults, so a side that is stored comes back equal
        // in the two and a missing side stays 0 in one and 1 in the other.
        read(a.section.c_str(), &zero);
        read(a.section.c_str(), &one);
        // Fails only when no side is stored. With just Left=10 the reads give 10 0 0 0 and 10 1 1
        // 1; the left sides agree, so "10 0 0 0" is printed.
        if (zero.left != one.left && zero.top != one.top && zero.right != one.right &&
            zero.bottom != one.bottom)
            return Fail("window get", "no window rectangle in [" + a.section +
                                          "] of the per-user settings file" +
                                          UnreadableSettingsFiles());
        std::printf("%d %d %d %d\n", zero.left, zero.top, zero.right, zero.bottom);
        return kExitOk;
    });

    CLI::App* window_set =
        window->add_subcommand("set", "Save the rectangle of SECTION in the per-user file");
    window_set->add_option("SECTION", a.section, "the application's section")
        ->check(TextValidator(TextRole::Section))
        ->required();
    // The order must match a.rect and the RECT built in the callback, since the four numbers are
    // given by position.
    const char* names[4] = {"LEFT", "TOP", "RIGHT", "BOTTOM"};
    for (int i = 0; i < 4; ++i)
        AddShort(window_set, names[i], a.rect[i], "-32768 to 32767")->required();
    window_set->footer("Example: qzw window set Terminal 10 20 650 500");
    table.library.emplace_back(window_set, [](const Library& lib) {
        auto* write = QZW_EXPORT(lib, WRITEAPPWINDOWSIZEQZW);
        if (write == nullptr) return kExitFailed;
        RECT rect = {static_cast<SHORT>(a.rect[0]), static_cast<SHORT>(a.rect[1]),
                     static_cast<SHORT>(a.rect[2]), static_cast<SHORT>(a.rect[3])};
        win16::world::ForgetProfileCalls();
        SHORT result = write(a.section.c_str(), rect);
        // Unlike the string and integer writes, 0 counts as a failure here as well as -1.
        if (result == -1 || result == 0)
            return Fail("window set", WriteFailure(lib, "[" + a.section + "]"));
        return kExitOk;
    });

    CLI::App* where = app.add_subcommand("where", "Print the path of a settings file");
    where->require_subcommand(1);
    CLI::App* where_global =
        where->add_subcommand("global", "The global settings file, found by the search order");
    table.library.emplace_back(where_global, [](const Library& lib) {
        auto* find = QZW_EXPORT(lib, GETGLOBALPATHQZW);
        if (find == nullptr) return kExitFailed;
        char buffer[kPathSize];
        // A length of 0 means that the search took no file. An unreadable file in the Windows
        // directory is then the likelier cause and gets its own message; otherwise the general one
        // is given, with any unreadable settings files added.
        if (find(buffer, kPathSize) == 0) {
            // A file that is there but cannot be read is what the search did not take.
            if (std::string why = UnreadableFile(GlobalFileInWindows()); !why.empty())
                return Fail("where global", "the global settings file " + why);
            return Fail("where global", "no global settings file QZW_GLBL.INI is found" +
                                            UnreadableSettingsFiles());
        }
        std::printf("%s\n", buffer);
        return kExitOk;
    });
    CLI::App* where_user = where->add_subcommand(
        "user", "The per-user settings file QZW.INI (made empty when it is missing)");
    table.library.emplace_back(where_user, [](const Library& lib) {
        auto* find = QZW_EXPORT(lib, GETLOCALPATHQZW);
        if (find == nullptr) return kExitFailed;
        char buffer[kPathSize];
        // UserFileProblem has to follow the failed call directly, because it explains the thread's
        // last failed open.
        if (find(buffer, kPathSize) == 0) return Fail("where user", UserFileProblem(lib));
        std::printf("%s\n", buffer);
        return kExitOk;
    });
}

} // namespace qzw
