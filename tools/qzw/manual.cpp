// The manual page and the bash completion of qzw, written from the command tree that --help
// shows, so that neither can name a command or an option the tool does not have. The build
// runs `qzw --manual-page` and `qzw --bash-completion` (options that only the build uses and
// that no help lists); the completion asks `qzw --world-sections` for the sections of the
// settings files of the world in use.
#include "tools/qzw/call_engine.h"
#include "tools/qzw/commands.h"

#include <qzwutil.h>
#include <win16/world.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qzw {
namespace {

// Every command, depth first, in the order --help lists them, with its words ("paths show").
struct Command {
    const CLI::App* app;
    std::string path; // the words after "qzw"; empty for the tool itself
};

void Walk(const CLI::App* app, const std::string& path, std::vector<Command>* out) {
    out->push_back({app, path});
    for (const CLI::App* sub :
         const_cast<CLI::App*>(app)->get_subcommands([](CLI::App*) { return true; }))
        Walk(sub, path.empty() ? sub->get_name() : path + " " + sub->get_name(), out);
}

std::vector<const CLI::Option*> Options(const CLI::App* app) {
    return app->get_options([](const CLI::Option* o) { return !o->get_group().empty(); });
}

bool IsLeaf(const CLI::App* app) {
    return const_cast<CLI::App*>(app)->get_subcommands([](CLI::App*) { return true; }).empty();
}

// Text for roff: backslashes and hyphens escaped, no line starting with a control character.
std::string Roff(const std::string& text) {
    std::string out;
    bool line_start = true;
    for (char c : text) {
        if (line_start && (c == '.' || c == '\'')) out += "\\&";
        line_start = c == '\n';
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

// Lines of a help text, each on its own line; an indented one (a table's row) as it stands.
std::string RoffLines(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.empty()) {
        } else if (line[0] == ' ') { // a table's row: its spacing kept
            out += ".nf\n" + Roff(line) + "\n.fi\n";
        } else {
            out += Roff(line) + "\n.br\n";
        }
        start = end + 1;
    }
    return out;
}

// An option given a value (--world DIR), not a flag (--json).
bool TakesValue(const CLI::Option* o) {
    return o->get_type_size_max() > 0 && !o->get_type_name().empty();
}

std::string OptionTerm(const CLI::Option* o) {
    std::string names;
    if (o->get_positional() && !o->nonpositional()) return "\\fI" + Roff(o->get_name()) + "\\fR";
    for (const std::string& s : o->get_snames())
        names += (names.empty() ? "" : ", ") + std::string("\\fB\\-") + s + "\\fR";
    for (const std::string& l : o->get_lnames())
        names += (names.empty() ? "" : ", ") + std::string("\\fB\\-\\-") + Roff(l) + "\\fR";
    if (TakesValue(o)) names += " \\fI" + Roff(o->get_type_name()) + "\\fR";
    return names;
}

} // namespace

int PrintManualPage() {
    ToolCommands commands;
    std::unique_ptr<CLI::App> app = MakeToolApp(commands);
    AddAllCommands(*app, commands);
    std::vector<Command> all;
    Walk(app.get(), "", &all);

    std::printf(".TH QZW 1 \"\" \"qzw %s\" \"User Commands\"\n", QZW_VERSION);
    std::printf(".SH NAME\nqzw \\- run QZWUTIL's routines from the command line\n");
    std::printf(".SH SYNOPSIS\n.B qzw\n[\\fB\\-\\-world\\fR \\fIDIR\\fR] \\fICOMMAND\\fR "
                "[\\fIARGUMENTS\\fR]\n.br\n.B qzw\n\\fICOMMAND\\fR \\fB\\-\\-help\\fR\n");
    std::printf(
        ".SH DESCRIPTION\nEach command runs one or a few of QZWUTIL's exports on an emulated "
        "machine, the world: a directory with world.ini and the folders its drives map. "
        "Commands other than format and world boot the world, load QZWUTIL.DLL through the "
        "platform's loader, run, and shut the world down again.\n"
        ".PP\nThe world is the one given with \\fB\\-\\-world\\fR \\fIDIR\\fR (before or after "
        "the command), else \\fB$QZW_WORLD\\fR, else the default world "
        "\\fB$XDG_DATA_HOME/qzw/world\\fR or \\fB~/.local/share/qzw/world\\fR, made from the "
        "sample on first use.\n");
    std::printf(".SH OPTIONS\n");
    for (const CLI::Option* o : Options(app.get()))
        std::printf(".TP\n%s\n%s\n", OptionTerm(o).c_str(), Roff(o->get_description()).c_str());
    std::printf(".SH COMMANDS\n");
    for (const Command& c : all) {
        if (c.path.empty()) continue;
        std::printf(".SS \"qzw %s\"\n%s\n", Roff(c.path).c_str(),
                    Roff(c.app->get_description()).c_str());
        std::string usage = CLI::Formatter().make_usage(c.app, "qzw " + c.path);
        std::printf(".PP\n%s", RoffLines(usage).c_str());
        for (const CLI::Option* o : Options(c.app)) {
            if (o == c.app->get_help_ptr()) continue; // every command has --help
            std::printf(".TP\n%s\n%s\n", OptionTerm(o).c_str(), Roff(o->get_description()).c_str());
        }
        if (!IsLeaf(c.app)) {
            std::string subs;
            for (const CLI::App* sub :
                 const_cast<CLI::App*>(c.app)->get_subcommands([](CLI::App*) { return true; }))
                subs += (subs.empty() ? "" : ", ") + std::string("\\fB") + Roff(sub->get_name()) +
                        "\\fR";
            std::printf(".PP\nCommands: %s.\n", subs.c_str());
        }
        std::string footer = c.app->get_footer();
        if (!footer.empty()) std::printf(".PP\n%s", RoffLines(footer).c_str());
    }
    std::printf(".SH EXIT STATUS\n0 on success; 1 when the routine reports nothing found or a "
                "failure; 2 for bad usage or a malformed world. Messages go to stderr, one "
                "line each.\n");
    std::printf(".SH ENVIRONMENT\n.TP\n.B QZW_WORLD\nthe world directory when "
                "\\fB\\-\\-world\\fR is not given\n.TP\n.B XDG_DATA_HOME\\fR, \\fBHOME\n"
                "where the default world is kept\n");
    std::printf(".SH FILES\n.TP\n.I DIR/world.ini\nthe machine of a world: drives, shares, "
                "Windows directory, task, network client and sockets table\n");
    return kExitOk;
}

int PrintBashCompletion() {
    ToolCommands commands;
    std::unique_ptr<CLI::App> app = MakeToolApp(commands);
    AddAllCommands(*app, commands);
    std::vector<Command> all;
    Walk(app.get(), "", &all);

    std::printf("# bash completion of qzw, written by the build from the tool's own command "
                "table.\n\n");
    std::string exports;
    for (std::size_t i = 0; i < call::kExportCount; ++i)
        exports += (i == 0 ? "" : " ") + std::string(call::kExports[i].name);
    std::printf("_qzw_exports='%s'\n\n", exports.c_str());
    // What each command takes: its commands, its options, the options that take a value, and
    // the names of its positional arguments in order.
    std::printf("_qzw_command() {\n    case \"$1\" in\n");
    for (const Command& c : all) {
        std::string subs, opts, valued, positionals;
        if (!IsLeaf(c.app))
            for (const CLI::App* sub :
                 const_cast<CLI::App*>(c.app)->get_subcommands([](CLI::App*) { return true; }))
                subs += (subs.empty() ? "" : " ") + sub->get_name();
        for (const CLI::Option* o : Options(c.app)) {
            if (o->nonpositional()) {
                for (const std::string& l : o->get_lnames()) {
                    opts += (opts.empty() ? "--" : " --") + l;
                    if (TakesValue(o)) valued += (valued.empty() ? "--" : " --") + l;
                }
                for (const std::string& s : o->get_snames())
                    opts += " -" + s;
            } else {
                positionals += (positionals.empty() ? "" : " ") + o->get_name();
            }
        }
        if (!c.path.empty() && c.path != "call") { // the root's --world works after a command
            opts += " --world";
            valued += valued.empty() ? "--world" : " --world";
        }
        std::printf("    '%s') _qzw_subs='%s' _qzw_opts='%s' _qzw_valued='%s' _qzw_args='%s' "
                    ";;\n",
                    c.path.c_str(), subs.c_str(), opts.c_str(), valued.c_str(),
                    positionals.c_str());
    }
    std::printf("    *) _qzw_subs='' _qzw_opts='' _qzw_valued='' _qzw_args='' ;;\n    esac\n}\n\n");
    std::printf("%s", R"BASH(_qzw() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    [[ $COMP_CWORD -gt 0 ]] && prev=${COMP_WORDS[COMP_CWORD-1]}
    local path='' world='' n=0 i word in_call=0 export_next=0
    COMPREPLY=()
    _qzw_command ''
    # The command words so far, the world given, and how many arguments the command has.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == --world ]]; then
            ((i++))
            world=${COMP_WORDS[i]}
            continue
        fi
        if [[ $in_call == 1 ]]; then
            [[ $word == --then ]] && export_next=1 && continue
            [[ $word == -* && $n == 0 ]] && continue
            ((n++))
            export_next=0
            continue
        fi
        if [[ $word == -* ]]; then
            [[ " $_qzw_valued " == *" $word "* ]] && ((i++))
            continue
        fi
        if [[ -n $_qzw_subs && " $_qzw_subs " == *" $word "* ]]; then
            path=${path:+$path }$word
            _qzw_command "$path"
            [[ $path == call ]] && in_call=1
            continue
        fi
        ((n++))
    done
    if [[ $prev == --world ]]; then
        COMPREPLY=($(compgen -d -- "$cur"))
        return
    fi
    if [[ $in_call == 0 && " $_qzw_valued " == *" $prev "* ]]; then
        COMPREPLY=($(compgen -f -- "$cur"))
        return
    fi
    if [[ $cur == -* && ( $in_call == 0 || $n == 0 ) ]]; then
        COMPREPLY=($(compgen -W "$_qzw_opts" -- "$cur"))
        return
    fi
    if [[ -n $_qzw_subs ]]; then
        COMPREPLY=($(compgen -W "$_qzw_subs" -- "$cur"))
        return
    fi
    if [[ $in_call == 1 ]]; then
        if [[ $n == 0 || $export_next == 1 || $prev == --then ]]; then
            COMPREPLY=($(compgen -W "$_qzw_exports" -- "${cur^^}"))
        fi
        return
    fi
    local args=($_qzw_args)
    if [[ ${args[n]} == SECTION ]]; then
        local sections
        sections=$("${COMP_WORDS[0]}" ${world:+--world "$world"} --world-sections 2>/dev/null)
        local IFS=$'\n'
        COMPREPLY=($(compgen -W "$sections" -- "$cur"))
    fi
}
complete -F _qzw qzw
)BASH");
    return kExitOk;
}

int PrintWorldSections(const std::string& world) {
    // A tab press never makes the default world.
    bool is_default = false;
    std::string error;
    std::string dir = ChooseWorld(world, &is_default, &error);
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_regular_file(dir + "/world.ini", ec)) return kExitOk;
    return RunInWorld(world, [](const Library& lib) {
        auto* global_path = QZW_EXPORT(lib, GETGLOBALPATHQZW);
        auto* read_rect = QZW_EXPORT(lib, GETAPPWINDOWSIZEQZW);
        if (global_path == nullptr || read_rect == nullptr) return kExitFailed;
        // The files the library reads: the per-user file as a read of it finds it (a
        // rectangle is read from that file only, and a read makes nothing), and the global
        // file.
        std::vector<std::string> files;
        RECT rect = {0, 0, 0, 0};
        win16::world::ForgetProfileCalls();
        read_rect("qzw", &rect);
        win16::world::ProfileCall user = win16::world::LastProfileRead();
        win16::world::ForgetProfileCalls();
        char global[256];
        if (global_path(global, sizeof global) != 0) {
            win16::world::HostPath path;
            if (win16::world::ResolveDosPath(global, &path) == 0) files.push_back(path.host);
        }
        if (user.made && !user.host.empty()) files.insert(files.begin(), user.host);
        std::set<std::string> seen;
        for (const std::string& file : files) {
            std::ifstream in(file, std::ios::binary);
            for (std::string line; std::getline(in, line);) {
                std::size_t open = line.find_first_not_of(" \t");
                std::size_t close = line.rfind(']');
                if (open == std::string::npos || line[open] != '[' || close == std::string::npos ||
                    close < open)
                    continue;
                std::string name = line.substr(open + 1, close - open - 1);
                name.erase(0, name.find_first_not_of(" \t"));
                name.erase(name.find_last_not_of(" \t\r") + 1);
                if (!name.empty() && seen.insert(name).second) std::printf("%s\n", name.c_str());
            }
        }
        return kExitOk;
    });
}

} // namespace qzw
