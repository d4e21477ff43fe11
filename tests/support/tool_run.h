// tool_run.h - the qzw tool run as a user runs it, for the tests of its commands: the
// output, the messages and the exit status; and a temporary directory per test.
#ifndef QZW_TESTS_SUPPORT_TOOL_RUN_H
#define QZW_TESTS_SUPPORT_TOOL_RUN_H

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qzwtest {

struct ToolResult {
    int status = -1;
    std::string out;
    std::string err;
};

// A shell command's stdout, stderr and exit status (-1 when it did not exit).
inline ToolResult RunShell(const std::string& command) {
    // One file per process and call: ctest runs the tests in parallel.
    static int calls = 0;
    std::string errfile = ::testing::TempDir() + "qzw_run_stderr." + std::to_string(getpid()) +
                          "." + std::to_string(++calls);
    std::string cmd = command + " 2>" + errfile;
    ToolResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return {-1, "", "popen failed"};
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    if (FILE* e = fopen(errfile.c_str(), "r")) {
        while ((n = fread(buf.data(), 1, buf.size(), e)) > 0)
            r.err.append(buf.data(), n);
        fclose(e);
    }
    std::remove(errfile.c_str());
    return r;
}

// `env` holds settings for env(1), put before the tool's path; `args` is shell text.
inline ToolResult RunQzw(const std::string& args, const std::string& env = "") {
    return RunShell((env.empty() ? "" : "env " + env + " ") + QZW_TOOL_PATH + " " + args);
}

// A unique temporary directory, removed after the test; the tool's default world lives
// under it (XDG_DATA_HOME), so no test sees the user's own.
class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = MakeTempDirectory("qzw_tool");
        ASSERT_FALSE(root_.empty());
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // `env`: more for env(1), e.g. "-u DISPLAY" or "DISPLAY=:9".
    ToolResult Tool(const std::string& args, const std::string& env = "") const {
        return RunQzw(args, "-u QZW_WORLD " + env + " XDG_DATA_HOME=" + root_.string());
    }
    std::filesystem::path World() const { return root_ / "qzw/world"; }

    std::filesystem::path root_;
};

} // namespace qzwtest

#endif
