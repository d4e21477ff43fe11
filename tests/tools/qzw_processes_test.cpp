// qzw_processes_test.cpp - several qzw processes started at once on one world, as a user
// starts them from a shell: each is a task of the one machine, so no write is lost.
#include "support/tool_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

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

// A first command finds no default world, and another process puts one in place before this
// one makes its own: it takes that world. Here the other process is this test, which moves
// a whole world in once the command, having found none, has begun to clear what killed
// inits left beside it (thousands of such leftovers, of process ids above any the kernel
// gives, make that take a while).
TEST_F(QzwProcesses, FirstCommandTakesTheDefaultWorldMadeMeanwhile) {
    namespace fs = std::filesystem;
    fs::path parent = World().parent_path();
    fs::create_directories(parent);
    for (int i = 0; i < 5000; ++i)
        fs::create_directory(parent / (".world.qzw-init." + std::to_string(5000000 + i)));
    ASSERT_EQ(qzwtest::RunQzw("world init " + (root_ / "made").string()).status, 0);
    int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, parent.c_str(), IN_DELETE), 0);

    qzwtest::ToolResult first;
    std::thread command([&] { first = Tool("get Terminal Emulation"); });
    pollfd cleared = {watch, POLLIN, 0};
    if (poll(&cleared, 1, 120000) == 1) {
        // Too late, when the command has made its world already: that is no failure.
        std::rename((root_ / "made").c_str(), World().c_str());
    }
    command.join();
    close(watch);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "VT100\n");
    EXPECT_TRUE(fs::is_regular_file(World() / "world.ini"));
}

} // namespace
