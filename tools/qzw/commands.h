// commands.h - the commands of the qzw tool.
#ifndef QZW_TOOLS_COMMANDS_H
#define QZW_TOOLS_COMMANDS_H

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

} // namespace qzw

#endif
