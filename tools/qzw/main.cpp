// qzw - the command-line tool over QZWUTIL's exports.
//
// Exit status: 0 on success, 1 when the routine reports nothing found or a failure,
// 2 for bad usage or a malformed world (one message on stderr).
//
// Commands other than format and world boot the world (--world DIR, else $QZW_WORLD, else
// the default world, made on first use), load QZWUTIL.DLL through the platform's loader,
// run, free the library and shut the world down.
#include "tools/qzw/commands.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    CLI::App app{"qzw - run QZWUTIL's routines from the command line", "qzw"};
    app.set_version_flag("--version", std::string("qzw ") + QZW_VERSION);
    app.require_subcommand(1);
    app.fallthrough(false);

    std::string world;
    app.add_option("--world", world,
                   "the world directory (default: $QZW_WORLD, else "
                   "~/.local/share/qzw/world, made on first use)");

    qzw::FormatOptions format;
    CLI::App* cmd_format =
        app.add_subcommand("format", "Format with positional arguments, as _LWSPRINTFQZW does");
    cmd_format->add_option("FORMAT", format.format, "positional format, e.g. \"%2%s has %1%d\"")
        ->required();
    cmd_format
        ->add_option("ARG", format.arguments,
                     "typed arguments in order: i:16-bit integer, l:32-bit integer, "
                     "c:character, s:string, f:double")
        ->expected(0, -1);
    cmd_format->footer("Example: qzw format \"%2%s has %1%d files\" i:5 s:DISK");

    qzw::CommandTable table;
    qzw::AddWorldCommands(app, world, table);
    qzw::AddSettingsCommands(app, table);
    qzw::AddPathCommands(app, table);
    qzw::AddNetCommands(app, table);
    qzw::AddDemoCommand(app, table);
    qzw::AddAboutCommand(app, table);
    qzw::AddCallCommand(app, world, table);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "qzw: %s\nRun 'qzw --help' for usage.\n", e.what());
        return qzw::kExitUsage;
    }

    if (cmd_format->parsed()) return qzw::RunFormat(format);
    for (const auto& [cmd, run] : table.plain)
        if (cmd->parsed()) return run();
    for (const auto& [cmd, run] : table.library)
        if (cmd->parsed()) return qzw::RunInWorld(world, run);
    return qzw::kExitUsage;
}
