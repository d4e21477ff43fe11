// The tool's command tree. A run builds the options of the command it names only: the whole
// tree of every command costs more than a short command itself. `qzw --help`, a command not
// known and anything else out of the ordinary get the whole tree, so help and messages stay
// the same.
#include "tools/qzw/commands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace qzw {
namespace {

void AddFormatCommand(CLI::App& app, ToolCommands& commands) {
    FormatOptions& format = commands.format;
    CLI::App* cmd =
        app.add_subcommand("format", "Format with positional arguments, as _LWSPRINTFQZW does");
    cmd->add_option("FORMAT", format.format, "positional format, e.g. \"%2%s has %1%d\"")
        ->required();
    cmd->add_option("ARG", format.arguments,
                    "typed arguments in order: i:16-bit integer, l:32-bit integer, "
                    "c:character, s:string, f:double")
        ->expected(0, -1);
    cmd->footer("Example: qzw format \"%2%s has %1%d files\" i:5 s:DISK");
    commands.format_command = cmd;
}

// The commands in the order `qzw --help` lists them, in the groups they are added in, each
// group with the names of the commands it adds.
struct CommandGroup {
    std::initializer_list<const char*> names;
    void (*add)(CLI::App& app, ToolCommands& commands);
};

const CommandGroup kGroups[] = {
    {{"format"}, AddFormatCommand},
    {{"world"}, [](CLI::App& app, ToolCommands& c) { AddWorldCommands(app, c.world, c.table); }},
    {{"get", "get-int", "list", "set", "set-int", "global-get", "window", "where"},
     [](CLI::App& app, ToolCommands& c) { AddSettingsCommands(app, c.table); }},
    {{"paths", "locate", "open-profile", "open-script", "writable", "find-key"},
     [](CLI::App& app, ToolCommands& c) { AddPathCommands(app, c.table); }},
    {{"startup", "host", "addr", "myaddr", "lang"},
     [](CLI::App& app, ToolCommands& c) { AddNetCommands(app, c.table); }},
    {{"demo"}, [](CLI::App& app, ToolCommands& c) { AddDemoCommand(app, c.table); }},
    {{"about"}, [](CLI::App& app, ToolCommands& c) { AddAboutCommand(app, c.table); }},
    {{"call"},
     [](CLI::App& app, ToolCommands& c) {
         AddCallCommand(app, c.world, c.table);
         // Its arguments are taken as they stand, so the root's --world cannot reach it
         // there: the command has the option itself, before the first EXPORT.
         CLI::App* call = app.get_subcommand("call");
         call->fallthrough(false);
         call->add_option("--world", c.world, "the world directory, as qzw --world DIR")
             ->check(DirectoryValidator());
     }},
};

// The edit distance of two names, letters compared without case.
std::size_t Distance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t above = row[j];
            bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The subcommands of `app` as `qzw --help` lists them.
std::vector<CLI::App*> Commands(const CLI::App& app) {
    return const_cast<CLI::App&>(app).get_subcommands([](CLI::App*) { return true; });
}

// The command `argv` names when only --world DIR stands before it; nullptr for anything
// else (help, another option, no command).
const char* CommandNamed(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--world") == 0) {
            ++i;
            continue;
        }
        return argv[i][0] == '-' ? nullptr : argv[i];
    }
    return nullptr;
}

bool HasCommand(CLI::App& app, const char* name) {
    for (const CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
        if (sub->get_name() == name) return true;
    return false;
}

} // namespace

int ReportUsageError(const CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
    // The command words given, as far as they name commands: "qzw paths show".
    std::string path = app.get_name();
    const CLI::App* at = &app;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--world") {
            ++i;
            continue;
        }
        if (word.rfind("--world=", 0) == 0) continue;
        std::vector<CLI::App*> commands = Commands(*at);
        if (commands.empty() || word.empty() || word[0] == '-') break;
        const CLI::App* next = nullptr;
        for (const CLI::App* sub : commands)
            if (sub->get_name() == word) next = sub;
        if (next == nullptr) {
            // Not a command here: say so, with the nearest name when one is near.
            const CLI::App* nearest = nullptr;
            std::size_t best = word.size() / 3 + 2; // a slip of a letter or a few
            for (const CLI::App* sub : commands) {
                std::size_t d = Distance(word, sub->get_name());
                if (d < best) {
                    best = d;
                    nearest = sub;
                }
            }
            std::string inside =
                path == app.get_name() ? "" : path.substr(app.get_name().size() + 1) + " ";
            std::fprintf(stderr, "qzw: unknown command '%s%s'", inside.c_str(), word.c_str());
            if (nearest != nullptr)
                std::fprintf(stderr, " (did you mean '%s%s'?)", inside.c_str(),
                             nearest->get_name().c_str());
            std::fprintf(stderr, "\nRun '%s --help' for the commands.\n", path.c_str());
            return kExitUsage;
        }
        at = next;
        path += " " + word;
    }
    // An option that the command does not know, where a command must follow: that option is
    // the fault, not the missing command.
    std::string what = error.what();
    std::vector<std::string> left = app.remaining(true);
    if (!Commands(*at).empty() && !left.empty() && left.front().rfind("-", 0) == 0)
        what = "unknown option " + left.front();
    std::fprintf(stderr, "qzw: %s\nRun '%s --help' for usage.\n", what.c_str(), path.c_str());
    return kExitUsage;
}

std::unique_ptr<CLI::App> MakeToolApp(ToolCommands& commands) {
    auto app =
        std::make_unique<CLI::App>("qzw - run QZWUTIL's routines from the command line", "qzw");
    app->set_version_flag("--version", std::string("qzw ") + QZW_VERSION);
    app->require_subcommand(1);
    app->fallthrough(true);
    app->add_option("--world", commands.world,
                    "the world directory (default: $QZW_WORLD, else "
                    "~/.local/share/qzw/world, made on first use)")
        ->check(DirectoryValidator());
    return app;
}

void AddAllCommands(CLI::App& app, ToolCommands& commands) {
    for (const CommandGroup& group : kGroups)
        group.add(app, commands);
}

std::unique_ptr<CLI::App> MakeToolAppFor(int argc, char** argv, ToolCommands& commands) {
    std::unique_ptr<CLI::App> app = MakeToolApp(commands);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return app;
    if (const char* name = CommandNamed(argc, argv)) {
        for (const CommandGroup& group : kGroups)
            for (const char* listed : group.names)
                if (std::strcmp(name, listed) == 0) {
                    group.add(*app, commands);
                    // A group that no longer adds a command it is listed for costs the whole
                    // tree, never a different parse.
                    if (HasCommand(*app, name)) return app;
                    commands = ToolCommands();
                    app = MakeToolApp(commands);
                    AddAllCommands(*app, commands);
                    return app;
                }
    }
    AddAllCommands(*app, commands);
    return app;
}

} // namespace qzw
