// qzw call EXPORT [ARG...] [--then EXPORT [ARG...]]... - any export of QZWUTIL from the shell.
//
// The words are read against the export table (call_engine.h describes their forms) before
// the world is booted, so a usage error runs nothing. QZWUTIL is loaded once for the whole
// command line, so its shared state (the per-user path cache, ...) carries from one call to
// the next; the calls run in the world's task, which holds WINSOCK.DLL as an application of
// the suite does, so a registration with WINSOCKSTARTUP lasts until the command ends.
#include "tools/qzw/call_engine.h"
#include "tools/qzw/commands.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

namespace qzw {
namespace {

// Scripts at least this long show how far they are on stderr when it is a terminal and the
// output goes elsewhere (on the terminal the output itself shows it).
constexpr std::size_t kProgressThreshold = 50;

const char* KindWord(call::Kind kind) {
    using call::Kind;
    switch (kind) {
    case Kind::Text:
        return "text";
    case Kind::Buffer:
        return "buffer";
    case Kind::TextBuffer:
        return "text-buffer";
    case Kind::Bytes:
        return "bytes";
    case Kind::Position:
        return "position";
    case Kind::RectOut:
        return "rect*";
    case Kind::Rect:
        return "rect";
    case Kind::AddressOut:
        return "address*";
    case Kind::Address:
        return "address";
    case Kind::HandleText:
        return "text-handle";
    case Kind::Int16:
        return "short";
    case Kind::Uint16:
        return "word";
    case Kind::Int32:
        return "long";
    case Kind::Uint32:
        return "dword";
    case Kind::Callback:
        return "proc";
    case Kind::Void:
        return "void";
    case Kind::Pointer:
        return "pointer";
    case Kind::HostEntry:
        return "hostent";
    }
    return "?";
}

// One line per export: NAME #ORDINAL RESULT(KIND NAME, ...).
void PrintExports() {
    for (std::size_t i = 0; i < call::kExportCount; ++i) {
        const call::Export& e = call::kExports[i];
        std::string line =
            std::string(e.name) + " #" + std::to_string(e.ordinal) + " " + KindWord(e.result) + "(";
        for (std::size_t k = 0; k < e.param_count; ++k)
            line += std::string(k == 0 ? "" : ", ") + KindWord(e.params[k].kind) + " " +
                    e.params[k].name;
        if (e.variadic) line += ", ...";
        std::printf("%s)\n", line.c_str());
    }
}

// A routine that faults (a null procedure called, a buffer smaller than the size it was
// told) ends the command with a message naming the call, not with a bare signal; a fault in
// the memory after an argument block names the argument.
char g_fault_message[256];
std::size_t g_fault_length = 0;

void WriteAll(const char* text, std::size_t length) {
    while (length > 0) {
        ssize_t n = write(STDERR_FILENO, text, length);
        if (n <= 0) return;
        text += n;
        length -= std::size_t(n);
    }
}

// Whether the faulting access wrote, where the processor tells.
call::Access AccessOf(void* context) {
#if defined(__x86_64__)
    const auto* uc = static_cast<const ucontext_t*>(context);
    return (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0 ? call::Access::Write : call::Access::Read;
#else
    (void)context;
    return call::Access::Unknown;
#endif
}

extern "C" void OnFault(int, siginfo_t* info, void* context) {
    const char* past = call::ArgumentFault(info->si_addr, AccessOf(context));
    if (past != nullptr) {
        const char prefix[] = "qzw call: ";
        WriteAll(prefix, sizeof prefix - 1);
        WriteAll(past, std::strlen(past));
    } else {
        WriteAll(g_fault_message, g_fault_length);
    }
    _exit(kExitFailed);
}

void ExpectFaultIn(const call::Call& c, std::size_t index) {
    int n = std::snprintf(g_fault_message, sizeof g_fault_message,
                          "qzw call: %s (call %zu) faulted: a null procedure it calls, or a "
                          "buffer smaller than the size it was given?\n",
                          c.target->name, index + 1);
    g_fault_length = n < 0 ? 0 : std::min(std::size_t(n), sizeof g_fault_message - 1);
}

class Progress {
public:
    explicit Progress(std::size_t total)
        : total_(total),
          shown_(total >= kProgressThreshold && isatty(STDERR_FILENO) && !isatty(STDOUT_FILENO)) {}
    ~Progress() {
        if (drawn_) std::fputs("\r\033[K", stderr);
    }
    void Clear() {
        if (!drawn_) return;
        std::fputs("\r\033[K", stderr);
        drawn_ = false;
    }
    void Update(std::size_t done) {
        if (!shown_) return;
        auto now = std::chrono::steady_clock::now();
        if (drawn_ && now - last_ < std::chrono::milliseconds(100) && done < total_) return;
        last_ = now;
        std::fflush(stdout);
        std::fprintf(stderr, "\rqzw call: %zu of %zu calls", done, total_);
        std::fflush(stderr);
        drawn_ = true;
    }

private:
    std::size_t total_;
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

} // namespace

void AddCallCommand(CLI::App& app, const std::string& world, CommandTable& table) {
    static bool hex = false;
    static bool list = false;
    CLI::App* cmd = app.add_subcommand(
        "call", "Call exports of QZWUTIL: EXPORT [ARG...] [--then EXPORT [ARG...]]...");
    cmd->prefix_command();
    cmd->add_flag("--hex", hex, "print string and buffer arguments as whole hex dumps");
    cmd->add_flag("--list", list, "list every export with its ordinal and argument kinds");
    cmd->footer(
        "EXPORT is a name (any case) or #ORDINAL; options come before the first EXPORT.\n"
        "Arguments, by the kind of the parameter:\n"
        "  text       TEXT (a writable copy in a global block), @null, @buf:N[=TEXT]\n"
        "  buffer     @buf:N (N bytes of 0xCC, N up to 65535), @buf:N=TEXT (TEXT and its NUL\n"
        "             first), @null\n"
        "  integers   decimal or 0x hex, negative allowed, within the parameter's width\n"
        "  address    A.B.C.D or an integer;  rect  L,T,R,B;  proc  @null only\n"
        "  @N         the result of call N;  @N.K  the same storage as argument K of call N\n"
        "  @@TEXT     the text @TEXT\n"
        "  after the format of _LWSPRINTFQZW: i:16-bit l:32-bit c:char s:text f:double,\n"
        "             one for each argument the format reads, of the type it reads\n"
        "Prints 'result: VALUE' and 'argK: \"TEXT\"' for each string or buffer argument\n"
        "(a header 'call N: EXPORT' before each call when there are several). Exit status 0\n"
        "when the calls ran, 1 when a routine wrote past an argument or faulted, 2 for bad\n"
        "usage.\n"
        "Example: qzw call LSTRNCPYQZW @buf:8 hello 8");
    table.plain.emplace_back(cmd, [cmd, &world]() {
        if (list) {
            // A call given with it would otherwise be dropped in silence.
            if (!cmd->remaining().empty()) {
                std::fprintf(stderr, "qzw call: --list takes no export: %s given\n",
                             cmd->remaining().front().c_str());
                return kExitUsage;
            }
            PrintExports();
            return kExitOk;
        }
        std::vector<std::string> words = cmd->remaining();
        if (!words.empty() && words[0].rfind("-", 0) == 0) {
            std::fprintf(stderr,
                         "qzw call: unknown option %s (call takes --hex, --list and --world DIR "
                         "before the export)\n",
                         words[0].c_str());
            return kExitUsage;
        }
        std::vector<call::Call> calls;
        std::string error;
        if (!call::ParseCalls(words, &calls, &error)) {
            std::fprintf(stderr, "qzw call: %s\n", error.c_str());
            return kExitUsage;
        }
        return RunInWorld(world, [&calls](const Library& lib) {
            HINSTANCE sockets = LoadLibrary("WINSOCK.DLL");
            Progress progress(calls.size());
            call::RunOptions options;
            options.hex = hex;
            options.emit = [](const std::string& text) { std::fputs(text.c_str(), stdout); };
            options.progress = [&progress](std::size_t done) { progress.Update(done); };
            options.before = [&calls](std::size_t i) {
                ExpectFaultIn(calls[i], i);
                std::fflush(stdout); // what the calls before printed survives a fault
            };
            struct sigaction fault {};
            fault.sa_sigaction = OnFault;
            fault.sa_flags = SA_SIGINFO;
            sigemptyset(&fault.sa_mask);
            sigaction(SIGSEGV, &fault, nullptr);
            sigaction(SIGBUS, &fault, nullptr);
            options.fail = [&progress](const std::string& message) {
                progress.Clear();
                std::fflush(stdout);
                std::fprintf(stderr, "qzw call: %s\n", message.c_str());
            };
            int status = call::RunCalls(lib.Instance(), calls, options);
            std::fflush(stdout);
            if (sockets >= HINSTANCE_ERROR) FreeLibrary(sockets);
            return status;
        });
    });
}

} // namespace qzw
