// qzw - the command-line tool over QZWUTIL's exports.
//
// Exit status: 0 on success, 1 when the routine reports nothing found or a failure,
// 2 for bad usage or a malformed world (one message on stderr).
//
// Commands other than format and world boot the world (--world DIR, else $QZW_WORLD, else
// the default world, made on first use), load QZWUTIL.DLL through the platform's loader,
// run, free the library and shut the world down.
#include "platform/module.h"
#include "tools/qzw/commands.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
    RegisterQzwutilModule(); // a world's QZWUTIL.DLL stands for the library linked in
    // The build's and the completion's own requests, outside the command tree and its help.
    if (argc == 2 && std::strcmp(argv[1], "--manual-page") == 0) return qzw::PrintManualPage();
    if (argc == 2 && std::strcmp(argv[1], "--bash-completion") == 0)
        return qzw::PrintBashCompletion();
    if (argc >= 2 && std::strcmp(argv[argc - 1], "--world-sections") == 0 &&
        (argc == 2 || (argc == 4 && std::strcmp(argv[1], "--world") == 0)))
        return qzw::PrintWorldSections(argc == 4 ? argv[2] : "");

    qzw::ToolCommands commands;
    std::unique_ptr<CLI::App> app = qzw::MakeToolAppFor(argc, argv, commands);

    try {
        app->parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app->exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app->exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app->exit(e);
    } catch (const CLI::ParseError& e) {
        return qzw::ReportUsageError(*app, e, argc, argv);
    }

    if (commands.format_command != nullptr && commands.format_command->parsed())
        return qzw::RunFormat(commands.format);
    for (const auto& [cmd, run] : commands.table.plain)
        if (cmd->parsed()) return run();
    for (const auto& [cmd, run] : commands.table.library)
        if (cmd->parsed()) return qzw::RunInWorld(commands.world, run);
    return qzw::kExitUsage;
}
