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

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A standard stream the caller left closed is opened on /dev/null the wrong way round
// (stdin for writing, stdout and stderr for reading): so no file the tool opens later (the
// world's lock, a settings file) becomes descriptor 1 and receives the output, and a write
// to a closed stdout still fails, as it would have. False when one cannot be opened.
bool OpenClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int opened = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (opened != fd) { // the lowest free descriptor, unless /dev/null is missing
            if (opened >= 0) close(opened);
            return false;
        }
    }
    return true;
}

// The exit status once what the command printed has reached stdout: a write that failed
// (a full disk, a closed stdout, a pipe whose reader left while SIGPIPE is ignored) is a
// failure, said on stderr, never a success with the output cut.
int FinishOutput(int status) {
    errno = 0;
    bool failed = std::fflush(stdout) != 0;
    int error = errno;
    if (!failed && !std::ferror(stdout)) return status;
    std::fprintf(stderr, "qzw: the output could not be written whole to stdout%s%s\n",
                 error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
    return status == qzw::kExitOk ? qzw::kExitFailed : status;
}

int Run(int argc, char** argv) {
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

} // namespace

int main(int argc, char** argv) {
    if (!OpenClosedStandardStreams()) return qzw::kExitFailed;
    RegisterQzwutilModule(); // a world's QZWUTIL.DLL stands for the library linked in
    return FinishOutput(Run(argc, argv));
}
