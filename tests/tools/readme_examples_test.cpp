// The examples of README.md, run: so that the documentation cannot drift from the tool.
//
// A fenced block marked ```console is an example session. Each line starting with "$ " is a
// command, run by sh with `qzw` found first on PATH as the tool just built; the lines after
// it, up to the next command or the end of the block, are what it prints (stdout and stderr
// together), compared exactly. Each block runs in a fresh temporary directory, its current
// directory, with HOME in it and neither QZW_WORLD nor XDG_DATA_HOME set: its commands use
// the default world, which the first of them makes from the sample, so the commands of one
// block see each other's changes and no block sees another's. In the output the block's
// home directory reads as /home/me. Blocks marked otherwise (```sh, ```ini, ...) are not
// run.
//
// With QZW_README_REWRITE=FILE set the test writes README.md to FILE with each command's
// lines replaced by what it printed, and fails nothing: scripts/readme-examples.sh
// regenerates the examples so, after a change that alters what the tool prints.
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Command {
    int line;
    std::string text;     // after "$ "
    std::string expected; // its lines, each ending in "\n"
};

struct Block {
    int line;
    std::vector<Command> commands;
};

std::vector<Block> ReadExamples(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return {};
    }
    std::vector<Block> blocks;
    bool inside = false;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!inside) {
            if (line == "```console") {
                inside = true;
                blocks.push_back({number, {}});
            }
            continue;
        }
        if (line.rfind("```", 0) == 0) {
            inside = false;
            continue;
        }
        Block& block = blocks.back();
        if (line.rfind("$ ", 0) == 0) {
            block.commands.push_back({number, line.substr(2), ""});
        } else if (block.commands.empty()) {
            *error = path + ":" + std::to_string(number) +
                     ": a console block must start with a \"$ \" command";
            return {};
        } else {
            block.commands.back().expected += line + "\n";
        }
    }
    if (inside)
        *error = path + ": the console block of line " + std::to_string(blocks.back().line) +
                 " is not closed";
    return blocks;
}

std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string RunShell(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return "popen failed\n";
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    pclose(p);
    return out;
}

// The lines of `expected` and `actual` as a diff: " " common, "-" expected only, "+" got.
std::string Diff(const std::string& expected, const std::string& actual) {
    auto split = [](const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    };
    std::vector<std::string> a = split(expected), b = split(actual);
    // Longest common subsequence, from the ends.
    std::vector<std::vector<int>> lcs(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (std::size_t i = a.size(); i-- > 0;)
        for (std::size_t j = b.size(); j-- > 0;)
            lcs[i][j] =
                a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    std::string out;
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i] == b[j]) {
            out += "  " + a[i++] + "\n";
            ++j;
        } else if (i < a.size() && (j == b.size() || lcs[i + 1][j] >= lcs[i][j + 1])) {
            out += "- " + a[i++] + "\n";
        } else {
            out += "+ " + b[j++] + "\n";
        }
    }
    if (!actual.empty() && actual.back() != '\n') out += "(the output does not end in a newline)\n";
    return out;
}

TEST(ReadmeExamples, EveryConsoleBlockPrintsWhatItShows) {
    const std::string readme = std::string(QZW_SOURCE_DIR) + "/README.md";
    std::string error;
    std::vector<Block> blocks = ReadExamples(readme, &error);
    ASSERT_EQ(error, "");
    ASSERT_FALSE(blocks.empty()) << "README.md has no ```console examples";

    const char* rewrite = std::getenv("QZW_README_REWRITE");
    std::vector<std::string> lines;
    {
        std::ifstream in(readme);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    // By the command's line number: how many lines it shows, and what it printed.
    std::vector<std::pair<int, std::pair<std::size_t, std::string>>> printed;

    const std::string tool_dir = fs::path(QZW_TOOL_PATH).parent_path().string();
    const char* path = std::getenv("PATH");
    for (const Block& block : blocks) {
        const std::string dir = qzwtest::MakeTempDirectory("qzw_readme");
        ASSERT_FALSE(dir.empty());
        const std::string home = dir + "/home";
        const std::string env = "cd " + Quote(dir) +
                                " && env -u XDG_DATA_HOME -u QZW_WORLD HOME=" + Quote(home) +
                                " PATH=" + Quote(tool_dir + ":" + (path ? path : "/usr/bin:/bin"));
        for (const Command& command : block.commands) {
            std::string out = RunShell(env + " sh -c " + Quote(command.text) + " 2>&1");
            for (std::size_t at; (at = out.find(home)) != std::string::npos;)
                out.replace(at, home.size(), "/home/me");
            if (rewrite != nullptr) {
                std::size_t shown = 0;
                for (char c : command.expected)
                    shown += c == '\n';
                printed.push_back({command.line, {shown, out}});
            } else if (out != command.expected)
                ADD_FAILURE() << "README.md:" << command.line << ": $ " << command.text << "\n"
                              << "what README.md shows (-) against what it printed (+):\n"
                              << Diff(command.expected, out);
        }
        fs::remove_all(dir);
    }
    if (rewrite != nullptr) {
        std::ofstream out(rewrite, std::ios::trunc);
        std::size_t next = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            out << lines[i] << "\n";
            if (next < printed.size() && printed[next].first == static_cast<int>(i) + 1) {
                out << printed[next].second.second;
                i += printed[next].second.first;
                ++next;
            }
        }
        ASSERT_TRUE(out.good()) << "cannot write " << rewrite;
    }
}

} // namespace
