// Search-path commands: paths show|add|remove, locate, open-profile, open-script, writable,
// find-key.
//
// Lists are the values of section Paths: the per-user file's when it has a non-empty one,
// else the global file's. Adding and removing change the per-user file's list only.
#include "tools/qzw/commands.h"

#include "settings/file_location.h"

#include <qzwutil.h>
#include <win16/world.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace qzw {
namespace {

constexpr SHORT kListSize = 2048;
constexpr SHORT kPathSize = 256;

struct PathArgs {
    std::string key;
    std::string entry;
    std::string file;
    std::string second_key;
    std::string delimiters = " \t";
    bool raw = false;
    bool remote = false;
    bool show_origin = false;
    bool json = false;
};

// The directories of a list, as the file-locating routines split it.
std::vector<std::string> Entries(const char* list) {
    std::vector<std::string> entries;
    std::string entry;
    for (const char* p = list;; ++p) {
        if (*p == ';' || *p == '\0') {
            if (!entry.empty()) entries.push_back(entry);
            entry.clear();
            if (*p == '\0') break;
        } else {
            entry += *p;
        }
    }
    return entries;
}

// Whether the host file is not empty and its last byte is not a line feed.
bool EndsWithoutLineFeed(const std::string& host) {
    std::ifstream in(host, std::ios::binary | std::ios::ate);
    if (!in || in.tellg() <= 0) return false;
    in.seekg(-1, std::ios::end);
    char last = '\0';
    return in.get(last) && last != '\n';
}

// The longest line, without its line end, that the library's search reads whole: it reads
// a file in lines of at most this many bytes (carriage returns left out), and of a longer
// line the byte after each such piece is lost and the rest read as a line of its own.
constexpr std::size_t kLongestWholeLine = 255;

// The number of the line of the host file from which `value` was taken, when that line is
// longer than the search reads whole (so the value may be cut, or come from a piece of the
// line read as a line of its own); else 0. The line is the first with a piece that ends in
// the value: a piece of an earlier line that had matched would have given its own end.
int LongLineOfValue(const std::string& host, const std::string& value) {
    std::ifstream in(host, std::ios::binary);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        if (in.eof()) break; // a last line without a line feed is never examined
        ++number;
        std::string text;
        for (char ch : line)
            if (ch != '\r') text += ch;
        for (std::size_t at = 0; at < text.size(); at += kLongestWholeLine + 1) {
            std::string piece = text.substr(at, kLongestWholeLine);
            if (piece.size() >= value.size() &&
                piece.compare(piece.size() - value.size(), value.size(), value) == 0)
                return text.size() > kLongestWholeLine ? number : 0;
        }
    }
    return 0;
}

// Whether either settings file has a non-empty list KEY, as the list routines read it.
bool HasList(const Library& lib, const std::string& key) {
    auto* read = QZW_EXPORT(lib, GETALLPATHSQZW);
    char list[kListSize];
    return read != nullptr && read(key.c_str(), list, kListSize) > 0;
}

// The search for a writable directory splits its list at blanks as well as at ";": a note
// naming the first entry that holds a blank, which is then never tried whole; "" for none.
std::string BlankNote(const Library& lib, const std::string& key) {
    auto* read = QZW_EXPORT(lib, GETALLPATHSQZW);
    char list[kListSize];
    if (read == nullptr || read(key.c_str(), list, kListSize) <= 0) return std::string();
    for (const std::string& entry : Entries(list))
        if (entry.find(' ') != std::string::npos)
            return " (this search splits the list at blanks too, so " + entry +
                   " is tried as the words of its name)";
    return std::string();
}

// The search for a file on a list builds each directory, a backslash and the name in a
// buffer of kPathSize bytes, and stops at the first directory for which that would not fit:
// a message that says so and gives the limit, or "" when every directory was searched.
std::string NameTooLong(const Library& lib, const std::string& key, const std::string& file) {
    auto* read = QZW_EXPORT(lib, GETALLPATHSQZW);
    char list[kPathSize]; // as much of the list as the search reads
    if (read == nullptr || read(key.c_str(), list, sizeof list) <= 0) return std::string();
    bool first = true;
    for (const std::string& entry : Entries(list)) {
        // As the search forms it: a server-and-volume entry becomes its network path.
        std::string dir = NetworkPathToUnc(entry.c_str());
        std::size_t length = dir.size() + 1 + file.size();
        if (length > kPathSize - 1)
            return "the name " + file.substr(0, 12) + (file.size() > 12 ? "..." : "") + " (" +
                   std::to_string(file.size()) + " characters) is too long: in " + dir +
                   " it makes a path of " + std::to_string(length) + " characters, and the " + key +
                   " search takes at most " + std::to_string(kPathSize - 1) +
                   (first ? "" : " (it is in none of the directories before)");
        first = false;
    }
    return std::string();
}

} // namespace

void AddPathCommands(CLI::App& app, CommandTable& table) {
    static PathArgs a;

    CLI::App* paths = app.add_subcommand("paths", "Show or change a directory list of [Paths]");
    paths->require_subcommand(1);

    CLI::App* show = paths->add_subcommand("show", "Print the list KEY, one directory a line");
    show->add_option("KEY", a.key, "list name, e.g. PROFILE or SCRIPTS")
        ->check(TextValidator(TextRole::Key))
        ->required();
    show->add_flag("--raw", a.raw, "print the value as stored");
    show->add_flag("--show-origin", a.show_origin,
                   "print the file the list comes from before each line, and a tab: "
                   "file:DOS-PATH (HOST-PATH)");
    show->add_flag("--json", a.json,
                   "print the list as one JSON object: section, key, value, entries, origin, "
                   "file, host_path")
        ->excludes("--show-origin")
        ->excludes("--raw");
    show->footer("Exit status 1 when neither settings file has a non-empty list.\n"
                 "Example: qzw paths show --show-origin PROFILE");
    table.library.emplace_back(show, [](const Library& lib) {
        auto* read = QZW_EXPORT(lib, GETALLPATHSQZW);
        if (read == nullptr) return kExitFailed;
        char list[kListSize];
        win16::world::ForgetProfileCalls();
        SHORT length = read(a.key.c_str(), list, kListSize);
        if (length == 0)
            return Fail("paths show", "no " + a.key + " list in either settings file" +
                                          UnreadableSettingsFiles());
        // The library's list routines take a list of at most kListSize - 2 characters; a
        // longer one was cut here, and to them it is no list at all.
        if (length >= kListSize - 1)
            return Fail("paths show", "the " + a.key + " list of " +
                                          win16::world::LastProfileRead().dos + " is longer than " +
                                          std::to_string(kListSize - 2) +
                                          " characters, the most that the library's list "
                                          "routines take (to them it is no list); 'qzw get "
                                          "Paths " +
                                          a.key + "' shows it");
        ValueOrigin origin = LastReadOrigin(lib);
        std::string prefix = a.show_origin ? OriginText(origin) + "\t" : "";
        if (a.json) {
            PrintJson(ReportedValue{"Paths", a.key, list, Entries(list), false, origin});
        } else if (a.raw) {
            std::printf("%s%s\n", prefix.c_str(), list);
        } else {
            for (const std::string& entry : Entries(list))
                std::printf("%s%s\n", prefix.c_str(), entry.c_str());
        }
        return kExitOk;
    });

    CLI::App* add = paths->add_subcommand("add", "Append DIR to the per-user file's list KEY");
    add->add_option("KEY", a.key, "list name")->check(TextValidator(TextRole::Key))->required();
    add->add_option("DIR", a.entry, "one directory")
        ->check(TextValidator(TextRole::Entry))
        ->required();
    add->footer("Only a list that the per-user file holds itself is extended; an entry that is "
                "on it already, in any case, is not added again (exit status 1).\n"
                "Example: qzw paths add PROFILE C:\\NEW");
    table.library.emplace_back(add, [](const Library& lib) {
        auto* add_entry = QZW_EXPORT(lib, ADDPATHTOINIQZW);
        auto* read = QZW_EXPORT(lib, GETALLPATHSQZW);
        if (add_entry == nullptr || read == nullptr) return kExitFailed;
        win16::world::ForgetProfileCalls();
        if (add_entry(a.key.c_str(), a.entry.c_str()) != 0) return kExitOk;
        // The routine says only "nothing added"; what it did tells why.
        std::string refusal = WriteRefusal();
        if (!refusal.empty()) return Fail("paths add", "nothing added: " + refusal);
        win16::world::ProfileCall user_read = win16::world::LastProfileRead();
        if (!user_read.made) return Fail("paths add", "nothing added: " + UserFileProblem(lib));
        std::string file = user_read.dos;
        char list[kListSize];
        SHORT length = user_read.found ? read(a.key.c_str(), list, kListSize) : 0;
        if (length == 0 || win16::world::LastProfileRead().dos != file)
            return Fail("paths add", "nothing added: the per-user file " + file + " has no " +
                                         a.key + " list of its own");
        if (length + 1 + a.entry.size() >= static_cast<std::size_t>(kListSize) - 1)
            return Fail("paths add", "nothing added: the " + a.key + " list would be longer than " +
                                         std::to_string(kListSize - 2) + " characters");
        return Fail("paths add",
                    "nothing added: " + a.entry + " is on the " + a.key + " list already");
    });

    CLI::App* remove =
        paths->add_subcommand("remove", "Drop DIR (every occurrence) from the list KEY");
    remove->add_option("KEY", a.key, "list name")->check(TextValidator(TextRole::Key))->required();
    remove->add_option("DIR", a.entry, "one directory, matched without case")
        ->check(TextValidator(TextRole::Entry))
        ->required();
    remove->footer("Changes the per-user file's list only; exit status 1 when DIR is not on it.\n"
                   "Example: qzw paths remove PROFILE C:\\NEW");
    table.library.emplace_back(remove, [](const Library& lib) {
        auto* remove_entry = QZW_EXPORT(lib, REMOVEPATHFROMINIQZW);
        if (remove_entry == nullptr) return kExitFailed;
        win16::world::ForgetProfileCalls();
        if (remove_entry(a.key.c_str(), a.entry.c_str()) == 0) {
            if (std::string refusal = WriteRefusal(); !refusal.empty())
                return Fail("paths remove", "nothing removed: " + refusal);
            if (!win16::world::LastProfileRead().made)
                return Fail("paths remove", "nothing removed: " + UserFileProblem(lib));
            return Fail("paths remove", "nothing removed: " + a.entry +
                                            " is not on the per-user file's " + a.key + " list");
        }
        return kExitOk;
    });

    CLI::App* locate =
        app.add_subcommand("locate", "Print the first directory of the list KEY that has FILE");
    locate->add_option("KEY", a.key, "list name")->check(TextValidator(TextRole::Key))->required();
    locate->add_option("FILE", a.file, "file name, e.g. DEMO.PRF")
        ->check(TextValidator(TextRole::Plain))
        ->required();
    locate->add_flag("--show-origin", a.show_origin,
                     "print the file whose KEY list gave the directory before it, and a tab: "
                     "file:DOS-PATH (HOST-PATH)");
    locate->footer("Example: qzw locate PROFILE DEMO.PRF");
    table.library.emplace_back(locate, [](const Library& lib) {
        auto* find = QZW_EXPORT(lib, GETFILELOCATIONQZW);
        if (find == nullptr) return kExitFailed;
        char dir[kPathSize];
        win16::world::ForgetProfileCalls();
        if (find(a.file.c_str(), a.key.c_str(), dir, kPathSize) < 0) {
            if (!HasList(lib, a.key))
                return Fail("locate", "no " + a.key + " list in either settings file" +
                                          UnreadableSettingsFiles());
            if (std::string why = NameTooLong(lib, a.key, a.file); !why.empty())
                return Fail("locate", why);
            return Fail("locate", a.file + " is in no directory of the " + a.key + " list");
        }
        if (a.show_origin) std::printf("%s\t", OriginText(LastReadOrigin(lib)).c_str());
        std::printf("%s\n", dir);
        return kExitOk;
    });

    // open-profile and open-script: the same open on the PROFILE and the SCRIPTS list.
    struct OpenCommand {
        const char* name;
        const char* key;
        const char* example;
        bool script;
    };
    for (const OpenCommand& c : {OpenCommand{"open-profile", "PROFILE", "DEMO.PRF", false},
                                 OpenCommand{"open-script", "SCRIPTS", "LOGIN.SCR", true}}) {
        CLI::App* cmd = app.add_subcommand(c.name, std::string("Open FILE from the ") + c.key +
                                                       " directories and print its text");
        cmd->add_option("FILE", a.file, std::string("file name, e.g. ") + c.example)
            ->check(TextValidator(TextRole::Plain))
            ->required();
        cmd->footer(std::string("The text is read through the file handle that the open "
                                "returned.\nExample: qzw ") +
                    c.name + " " + c.example);
        table.library.emplace_back(cmd, [c](const Library& lib) {
            auto* open =
                c.script ? QZW_EXPORT(lib, OPENSCRIPTQZW) : QZW_EXPORT(lib, OPENPROFILEQZW);
            if (open == nullptr) return kExitFailed;
            HFILE file = open(a.file.c_str(), OF_READ);
            if (file == HFILE_ERROR) {
                if (std::string why = NameTooLong(lib, c.key, a.file); !why.empty())
                    return Fail(c.name, why);
                return Fail(c.name, a.file + " is in no " + c.key +
                                        " directory, or cannot be opened there");
            }
            char block[512];
            std::string text;
            bool failed = false;
            for (;;) {
                UINT n = _lread(file, block, sizeof block);
                failed = n == static_cast<UINT>(HFILE_ERROR);
                if (n == 0 || failed) break;
                text.append(block, n);
            }
            _lclose(file);
            // Part of a file is not passed off as all of it.
            if (failed)
                return Fail(c.name, a.file + " cannot be read: a read failed after " +
                                        std::to_string(text.size()) +
                                        " bytes (nothing of it is printed)");
            for (char ch : text) // DOS line ends as the host's
                if (ch != '\r') std::putchar(ch);
            return kExitOk;
        });
    }

    CLI::App* writable = app.add_subcommand(
        "writable", "Print the first directory of the list KEY where a file can be made");
    writable->add_option("KEY", a.key, "list name")
        ->check(TextValidator(TextRole::Key))
        ->required();
    writable->add_flag("--remote", a.remote, "only directories on remote drives");
    writable->footer("Each directory is tried by making and deleting a probe file.\n"
                     "Example: qzw writable --remote PROFILE");
    table.library.emplace_back(writable, [](const Library& lib) {
        const char* name = a.remote ? "writable --remote" : "writable";
        auto* find = a.remote ? QZW_EXPORT(lib, GET1STWRTNETPATHQZW)
                              : QZW_EXPORT(lib, GETFIRSTWRITEABLEPATHQZW);
        if (find == nullptr) return kExitFailed;
        char dir[kPathSize];
        SHORT result = find(a.key.c_str(), dir, kPathSize);
        if (result == -63) return Fail(name, "the directory found is too long");
        if (result < 0 && !HasList(lib, a.key))
            return Fail(name, "no " + a.key + " list in either settings file" +
                                  UnreadableSettingsFiles());
        if (result < 0)
            return Fail(name, std::string("no directory of the ") + a.key + " list" +
                                  (a.remote ? " on a remote drive" : "") + " takes a new file" +
                                  BlankNote(lib, a.key));
        std::printf("%s\n", dir);
        return kExitOk;
    });

    CLI::App* find_key = app.add_subcommand(
        "find-key", "Print the rest of the first line of FILE that starts with KEY [KEY2]");
    find_key->add_option("FILE", a.file, "a DOS path in the world, e.g. F:\\PROFILES\\DEMO.PRF")
        ->check(TextValidator(TextRole::Plain))
        ->required();
    find_key->add_option("KEY", a.entry, "the line's first word, matched without case")
        ->check(TextValidator(TextRole::Plain))
        ->required();
    find_key->add_option("KEY2", a.second_key, "its second word")
        ->check(TextValidator(TextRole::Plain));
    find_key
        ->add_option("--delims", a.delimiters,
                     "characters that end a word (default: blank "
                     "and tab)")
        ->check(TextValidator(TextRole::Plain));
    find_key->footer("Example: qzw find-key F:\\PROFILES\\DEMO.PRF color background");
    table.library.emplace_back(find_key, [find_key](const Library& lib) {
        bool second = find_key->get_option("KEY2")->count() > 0;
        if (a.delimiters.empty()) {
            std::fprintf(stderr, "qzw find-key: --delims is empty\n");
            return kExitUsage;
        }
        auto* search = QZW_EXPORT(lib, SEARCHFORSTRINGBYKEYSQZW);
        if (search == nullptr) return kExitFailed;
        OFSTRUCT of;
        win16::world::HostPath place;
        bool mapped =
            win16::world::ResolveDosPath(a.file.c_str(), &place) == 0 && !place.host.empty();
        if (OpenFile(a.file.c_str(), &of, OF_EXIST) == HFILE_ERROR) {
            std::error_code ec;
            if (mapped && std::filesystem::is_directory(place.host, ec))
                return Fail("find-key", a.file + ": a directory, not a file");
            if (mapped && std::filesystem::exists(place.host, ec) &&
                access(place.host.c_str(), R_OK) != 0)
                return Fail("find-key", a.file + " (" + place.host +
                                            ") cannot be read: " + std::strerror(errno));
            return Fail("find-key", a.file + ": no such file in the world");
        }
        char value[kPathSize];
        if (search(a.entry.c_str(), second ? a.second_key.c_str() : nullptr, a.file.c_str(),
                   a.delimiters.c_str(), value, kPathSize) < 0)
            return Fail("find-key", a.file + ": no line starts with " + a.entry +
                                        (second ? " " + a.second_key : "") +
                                        (mapped && EndsWithoutLineFeed(place.host)
                                             ? " (its last line, which has no line feed, is "
                                               "not read)"
                                             : ""));
        // A line longer than the search reads whole may have cut the value or made a piece of
        // itself pass for a line.
        if (int cut = value[0] != '\0' && mapped ? LongLineOfValue(place.host, value) : 0; cut != 0)
            return Fail("find-key", a.file + ": line " + std::to_string(cut) + " is longer than " +
                                        std::to_string(kLongestWholeLine) +
                                        " bytes, the longest line the library reads whole, so "
                                        "the value found may be cut or come from inside it");
        std::printf("%s\n", value);
        return kExitOk;
    });
}

} // namespace qzw
