// tool_process.cpp - the qzw tool as a shell runs it: whole processes, started and waited
// for, against git doing the like in the same run.
//
// BM_QzwGetLastKey reads the last key of a 1,000-key per-user file of a fresh sample world
// (`qzw get Bench Key0999`); BM_GitGetLastKey reads the last key of a 1,000-key file with
// `git config -f FILE --get`. BM_QzwGetLastKey_NoLock reads it from a copy of the world
// that runs without turns among its processes ([machine] lock=none): what the turn costs a
// command. BM_QzwVersion and BM_GitVersion print the version and stop:
// the cost of starting the program at all. Every run of a process is timed on its own, so
// the rows compare medians of single runs, and a row compares a command's 90th percentile
// with its own median (how much a run can take beyond the usual). The runs of the four
// commands are interleaved one by one.
#include "bench/bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The processes' world and git file, made once per run of the program.
struct Fixture {
    fs::path dir;
    std::string world;
    std::string world_no_lock; // the same world, its processes running without turns
    std::string git_file;
    std::string error;

    static Fixture& Get() {
        static Fixture fixture;
        return fixture;
    }
    ~Fixture() {
        std::error_code ignored;
        if (!dir.empty()) fs::remove_all(dir, ignored);
    }

private:
    Fixture() {
        dir = qzwbench::MakeTempDirectory("qzw-bench-tool");
        if (dir.empty()) {
            error = "no temporary directory";
            return;
        }
        world = (dir / "world").string();
        if (Run({QZW_TOOL_PATH, "world", "init", world}) != 0) {
            error = "qzw world init failed";
            return;
        }
        std::string ini = "[Bench]\r\n" + qzwbench::BenchKeyLines(1000, "\r\n");
        std::string git = "[bench]\n";
        char line[80];
        for (int i = 0; i < 1000; ++i) {
            std::snprintf(line, sizeof line, "\tkey%04d = value number %d of the bench\n", i, i);
            git += line;
        }
        qzwbench::WriteFile(dir / "world/c/APPS/QZW.INI", ini);
        world_no_lock = (dir / "world-no-lock").string();
        std::error_code failed;
        fs::copy(world, world_no_lock, fs::copy_options::recursive, failed);
        std::ofstream(world_no_lock + "/world.ini", std::ios::app) << "[machine]\nlock=none\n";
        if (failed) {
            error = "the world cannot be copied";
            return;
        }
        git_file = (dir / "bench.gitconfig").string();
        qzwbench::WriteFile(git_file, git);
    }

public:
    // Runs `args` (found by PATH when it has no slash) with the output thrown away; its exit
    // status, or -1 when it did not start or did not exit.
    int Run(const std::vector<std::string>& args) const {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) return -1;
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
};

// The commands timed, and every single run's time of each.
struct Command {
    const char* name;
    std::vector<std::string> args; // "GITFILE", "WORLD", "NOLOCKWORLD" stand for the files
    std::vector<double> samples;
};

std::vector<Command>& Commands() {
    static std::vector<Command> commands = {
        {"BM_QzwGetLastKey", {QZW_TOOL_PATH, "--world", "WORLD", "get", "Bench", "Key0999"}, {}},
        {"BM_QzwGetLastKey_NoLock",
         {QZW_TOOL_PATH, "--world", "NOLOCKWORLD", "get", "Bench", "Key0999"},
         {}},
        {"BM_GitGetLastKey", {"git", "config", "-f", "GITFILE", "--get", "bench.key0999"}, {}},
        {"BM_QzwVersion", {QZW_TOOL_PATH, "--version"}, {}},
        {"BM_GitVersion", {"git", "--version"}, {}},
    };
    return commands;
}

// One iteration runs each command once, starting with another each time, so that a burst of
// load on the machine falls alike on the tool and on its baseline.
void BM_ProcessRounds(benchmark::State& state) {
    Fixture& fixture = Fixture::Get();
    if (!fixture.error.empty()) {
        state.SkipWithError(fixture.error.c_str());
        return;
    }
    setenv("QZW_WORLD", fixture.world.c_str(), 1);
    std::vector<Command>& commands = Commands();
    for (Command& command : commands) {
        for (std::string& a : command.args)
            if (a == "GITFILE")
                a = fixture.git_file;
            else if (a == "WORLD")
                a = fixture.world;
            else if (a == "NOLOCKWORLD")
                a = fixture.world_no_lock;
        if (fixture.Run(command.args) != 0) {
            state.SkipWithError((std::string(command.name) + ": the command failed").c_str());
            return;
        }
    }
    std::size_t first = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < commands.size(); ++i) {
            Command& command = commands[(first + i) % commands.size()];
            auto start = std::chrono::steady_clock::now();
            int status = fixture.Run(command.args);
            std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            if (status != 0) {
                state.SkipWithError((std::string(command.name) + ": the command failed").c_str());
                return;
            }
            command.samples.push_back(took.count());
        }
        first = (first + 1) % commands.size();
    }
}
BENCHMARK(BM_ProcessRounds)->UseRealTime()->Unit(benchmark::kMillisecond);

// The q-quantile of the samples (nearest rank), 0 when there are none.
double Quantile(std::vector<double> samples, double q) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    auto rank = static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[rank];
}

} // namespace

// The rows compare single runs of all the rounds.
int main(int argc, char** argv) {
    qzwbench::RatioReporter reporter;
    qzwbench::RunRepeated(argc, argv, reporter);
    auto samples = [](const char* name) {
        for (const Command& command : Commands())
            if (std::string(command.name) == name) return command.samples;
        return std::vector<double>();
    };
    auto median = [&](const char* name) { return Quantile(samples(name), 0.5); };
    auto p90 = [&](const char* name) { return Quantile(samples(name), 0.9); };
    qzwbench::PrintRatioLine("BM_QzwGetLastKey", "BM_GitGetLastKey", median("BM_QzwGetLastKey"),
                             median("BM_GitGetLastKey"), 1.5);
    qzwbench::PrintRatioLine("BM_QzwGetLastKey", "BM_QzwGetLastKey_NoLock",
                             median("BM_QzwGetLastKey"), median("BM_QzwGetLastKey_NoLock"), 1.05);
    qzwbench::PrintRatioLine("BM_QzwGetLastKey_p90", "BM_QzwGetLastKey_median",
                             p90("BM_QzwGetLastKey"), median("BM_QzwGetLastKey"), 2.0);
    qzwbench::PrintRatioLine("BM_QzwVersion", "BM_GitVersion", median("BM_QzwVersion"),
                             median("BM_GitVersion"), 1.5);
    qzwbench::PrintRatioLine("BM_QzwVersion_p90", "BM_QzwVersion_median", p90("BM_QzwVersion"),
                             median("BM_QzwVersion"), 2.0);
    benchmark::Shutdown();
    return 0;
}
