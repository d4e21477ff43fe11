// qzw_processes_test.cpp - several qzw processes started at once on one world, as a user
// starts them from a shell: each is a task of the one machine, so no write is lost.
#include "support/tool_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

class QzwProcesses : public qzwtest::ToolTest {};

constexpr int kWriters = 4;
constexpr int kSets = 25;  // per writer
constexpr int kPaths = 10; // per writer

TEST_F(QzwProcesses, WritersAtOnceLoseNothing) {
    // The default world is made by a first command, before the writers start.
    ASSERT_EQ(Tool("set Paths RACE 'C:\\BASE'").status, 0);
    std::ostringstream script;
    for (int w = 0; w < kWriters; ++w) {
        script << "(for i in $(seq 1 " << kSets << "); do \"$QZW\" set Race w" << w
               << "k$i v$i >/dev/null || echo set-failed; done;"
               << " for i in $(seq 1 " << kPaths << "); do \"$QZW\" paths add RACE 'C:\\P" << w
               << "D'$i >/dev/null || echo add-failed; done) &\n";
    }
    script << "wait\n";
    std::string path = root_.string() + "/writers.sh";
    std::ofstream(path) << script.str();
    qzwtest::ToolResult run = qzwtest::RunShell("env -u QZW_WORLD XDG_DATA_HOME=" + root_.string() +
                                                " QZW=" + QZW_TOOL_PATH + " sh " + path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "") << "a write reported failure";

    std::ifstream user(World() / "c/APPS/QZW.INI");
    std::set<std::string> lines;
    for (std::string line; std::getline(user, line);)
        lines.insert(line.substr(0, line.find_last_not_of('\r') + 1));
    int missing = 0;
    for (int w = 0; w < kWriters; ++w)
        for (int i = 1; i <= kSets; ++i)
            missing += lines.count("w" + std::to_string(w) + "k" + std::to_string(i) + "=v" +
                                   std::to_string(i)) == 0;
    EXPECT_EQ(missing, 0) << "of " << kWriters * kSets << " keys";

    qzwtest::ToolResult list = Tool("paths show RACE");
    ASSERT_EQ(list.status, 0) << list.err;
    std::set<std::string> entries;
    std::istringstream shown(list.out);
    for (std::string line; std::getline(shown, line);)
        entries.insert(line);
    missing = 0;
    for (int w = 0; w < kWriters; ++w)
        for (int i = 1; i <= kPaths; ++i)
            missing += entries.count("C:\\P" + std::to_string(w) + "D" + std::to_string(i)) == 0;
    EXPECT_EQ(missing, 0) << "of " << kWriters * kPaths << " list entries:\n" << list.out;
}

} // namespace
