// The text reader over a 20 MB file of a booted world: SEARCHFORSTRINGBYKEYSQZW for a key on
// the file's last line against `grep -m1 -F KEY FILE` on the same host file in the same run
// (the grep process is spawned and waited for in each iteration, its output thrown away),
// and whole-file reads line by line (FILEGETSQZW) and byte by byte (FILEGETCQZW).
//
// The file's lines look like settings lines: "key0001234 value 987654321 and some more text",
// carriage return and line feed, about 50 bytes each; every key shares the prefix "key", the
// last line's key included, so the search's quick test cannot reject on the first byte.
#include "tests/support/temp_dir.h"

#include <qzwutil.h>

#include <win16/world.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

extern char** environ;

namespace {

const char kLastKey[] = "key_last_line";
const char kLastValue[] = "the value of the last line";
const std::size_t kFileBytes = 20u << 20;

struct BenchWorld {
    std::string dir;
    std::string hostFile; // the 20 MB file on the host
    BenchWorld() {
        dir = qzwtest::MakeTempDirectory("qzw-bench");
        if (dir.empty()) std::abort();
        std::filesystem::create_directories(dir + "/c/APPS");
        std::filesystem::create_directories(dir + "/c/WINDOWS/SYSTEM");
        std::ofstream(dir + "/world.ini") << "[machine]\nwindows=C:\\WINDOWS\n"
                                             "system=C:\\WINDOWS\\SYSTEM\n[drives]\nC=c\n"
                                             "[task]\nprogram=C:\\APPS\\APP.EXE\ncwd=C:\\APPS\n";
        hostFile = dir + "/c/APPS/BIG.TXT";
        std::ofstream out(hostFile, std::ios::binary);
        std::mt19937 random(1);
        std::size_t written = 0;
        char line[128];
        for (unsigned i = 0; written < kFileBytes; ++i) {
            int n = std::snprintf(line, sizeof line, "key%07u value %u and some more text\r\n", i,
                                  static_cast<unsigned>(random()));
            out.write(line, n);
            written += static_cast<std::size_t>(n);
        }
        out << kLastKey << " " << kLastValue << "\r\n";
        out.close();
        std::string error;
        if (!win16::world::Boot(dir, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
    }
    ~BenchWorld() {
        win16::world::Shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

BenchWorld& World() {
    static BenchWorld world;
    return world;
}

void BM_SEARCHFORSTRINGBYKEYSQZW_LastLine(benchmark::State& state) {
    World();
    char result[64];
    for (auto _ : state) {
        SHORT n =
            SEARCHFORSTRINGBYKEYSQZW(kLastKey, nullptr, "BIG.TXT", " ", result, sizeof result);
        if (n != static_cast<SHORT>(sizeof kLastValue - 1))
            state.SkipWithError("the last line was not found");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(World().hostFile));
}

void BM_grep_LastLine(benchmark::State& state) {
    const std::string& file = World().hostFile;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("grep"),       const_cast<char*>("-m1"),
                    const_cast<char*>("-F"),         const_cast<char*>(kLastKey),
                    const_cast<char*>(file.c_str()), nullptr};
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawnp(&pid, "grep", &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start grep");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("grep failed");
    }
    posix_spawn_file_actions_destroy(&actions);
    state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(file));
}

void BM_FILEGETSQZW_WholeFile(benchmark::State& state) {
    World();
    char line[256];
    for (auto _ : state) {
        HGLOBAL record = FILEOPENQZW("BIG.TXT", OF_READ);
        long lines = 0;
        while (FILEGETSQZW(line, sizeof line, record) != nullptr)
            ++lines;
        FILECLOSEQZW(record);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(World().hostFile));
}

void BM_FILEGETCQZW_WholeFile(benchmark::State& state) {
    World();
    for (auto _ : state) {
        HGLOBAL record = FILEOPENQZW("BIG.TXT", OF_READ);
        long sum = 0;
        for (SHORT c; (c = FILEGETCQZW(record)) != -1;)
            sum += c;
        FILECLOSEQZW(record);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(World().hostFile));
}

} // namespace

BENCHMARK(BM_SEARCHFORSTRINGBYKEYSQZW_LastLine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_grep_LastLine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FILEGETSQZW_WholeFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FILEGETCQZW_WholeFile)->Unit(benchmark::kMillisecond)->UseRealTime();
