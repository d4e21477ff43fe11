// qzw - the command-line tool over QZWUTIL's exports.
//
// Exit status: 0 on success, 1 when the routine reports nothing found or a failure,
// 2 for bad usage (one message on stderr).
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
    return qzw::kExitUsage;
}
