// qzw_tool_world.h - what the tests of the qzw tool's commands share: the tool run as a user
// runs it, files read and written whole, a snapshot of a directory, and QzwToolWorld, a test
// on a fresh sample world made by `qzw world init`.
#ifndef QZW_TESTS_TOOLS_QZW_TOOL_WORLD_H
#define QZW_TESTS_TOOLS_QZW_TOOL_WORLD_H

#include "support/tool_run.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace qzwtest {

using ToolRun = ToolResult;

inline ToolRun RunTool(const std::string& args, const std::string& env = "") {
    return RunQzw(args, env);
}

inline int Lines(const std::string& s) {
    int n = 0;
    for (char c : s)
        n += c == '\n';
    return n;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Every file and directory under `dir` with its content: what a failed command must leave
// as it was.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        files[fs::relative(entry.path(), dir).string()] =
            entry.is_regular_file() ? ReadFile(entry.path()) : "<dir>";
    return files;
}

// One command on the sample world and what it must give; tables of steps run in order,
// so a write is seen by the reads after it.
struct Step {
    const char* args;
    int status;
    const char* out;
};

// A fresh temporary directory with a sample world in world/; HOME and XDG_DATA_HOME point
// into it and QZW_WORLD is unset, so no test sees the user's own default world.
class QzwToolWorld : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = MakeTempDirectory("qzw_tool_world");
        ASSERT_FALSE(root_.empty());
        world_ = root_ / "world";
        ToolRun init = RunTool("world init " + world_.string(), Env());
        ASSERT_EQ(init.status, 0) << init.err;
        ASSERT_EQ(init.out, "world written to " + world_.string() + "\n");
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    std::string Env(const std::string& more = "") const {
        return "-u QZW_WORLD -u XDG_DATA_HOME HOME=" + (root_ / "home").string() +
               (more.empty() ? "" : " " + more);
    }
    // The tool on the sample world.
    ToolRun Run(const std::string& args) const {
        return RunTool("--world " + world_.string() + " " + args, Env());
    }

    void RunSteps(const Step* steps, std::size_t count) const {
        for (std::size_t i = 0; i < count; ++i) {
            const Step& step = steps[i];
            SCOPED_TRACE(step.args);
            ToolRun r = Run(step.args);
            EXPECT_EQ(r.status, step.status) << r.err;
            EXPECT_EQ(r.out, step.out);
            if (step.status == 0) {
                EXPECT_EQ(r.err, "");
            }
            if (step.status == 1) {
                EXPECT_EQ(Lines(r.err), 1) << r.err;
            }
        }
    }

    std::filesystem::path root_;
    std::filesystem::path world_;
};

} // namespace qzwtest

#endif
