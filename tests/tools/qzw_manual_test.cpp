// The manual page and the bash completion that the build writes from the tool's command
// tree, as `cmake --install` puts them under a prefix: every command and option that --help
// shows is in the manual, and the completion, sourced into bash, completes commands,
// options, the exports of `qzw call` and the sections of the world's settings files.
#include "support/tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qzwtest::ToolResult;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The words of a help text's section ("Subcommands:", "Options:", "Positionals:"): the first
// word of each of its lines.
std::vector<std::string> HelpSection(const std::string& help, const std::string& title) {
    std::vector<std::string> words;
    std::size_t at = help.find("\n" + title + "\n");
    if (at == std::string::npos) return words;
    std::istringstream lines(help.substr(at + title.size() + 2));
    for (std::string line; std::getline(lines, line) && line.rfind("  ", 0) == 0;) {
        std::string word = line.substr(2, line.find(' ', 2) - 2);
        if (!word.empty() && word[0] != ' ') words.push_back(word);
    }
    return words;
}

// Each command's words ("paths show") and its help, from `qzw --help` down.
void CollectHelp(const std::string& path, std::vector<std::pair<std::string, std::string>>* out) {
    ToolResult help =
        qzwtest::RunQzw(path + (path.empty() ? "" : " ") + "--help", "QZW_WORLD=/nonexistent");
    ASSERT_EQ(help.status, 0) << path;
    out->emplace_back(path, help.out);
    for (const std::string& sub : HelpSection(help.out, "Subcommands:"))
        CollectHelp(path.empty() ? sub : path + " " + sub, out);
}

// The roff form of a name, as the manual writes it.
std::string Roff(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '-' ? std::string("\\-") : c == '\\' ? std::string("\\e") : std::string(1, c);
    return out;
}

class QzwInstalled : public qzwtest::ToolTest {
protected:
    void SetUp() override {
        qzwtest::ToolTest::SetUp();
        prefix_ = root_ / "prefix";
        ToolResult install =
            qzwtest::RunShell(std::string(QZW_CMAKE_COMMAND) + " --install " + QZW_BUILD_DIR +
                              " --prefix " + prefix_.string() + " >/dev/null");
        ASSERT_EQ(install.status, 0) << install.err;
    }
    fs::path prefix_;
};

TEST_F(QzwInstalled, ManualHasEveryCommandAndOption) {
    fs::path page = prefix_ / "share/man/man1/qzw.1";
    ASSERT_TRUE(fs::is_regular_file(page));
    std::string manual = ReadFile(page);
    std::vector<std::pair<std::string, std::string>> helps;
    CollectHelp("", &helps);
    ASSERT_GT(helps.size(), 30u); // every command, groups and their members
    int options = 0, positionals = 0;
    for (const auto& [path, help] : helps) {
        SCOPED_TRACE(path);
        // The command's own part of the manual: from its heading to the next.
        std::size_t begin = 0, end = manual.size();
        if (path.empty()) {
            begin = manual.find(".SH OPTIONS");
            end = manual.find(".SH COMMANDS");
        } else {
            begin = manual.find(".SS \"qzw " + Roff(path) + "\"\n");
            ASSERT_NE(begin, std::string::npos) << "no part for qzw " << path;
            end = std::min(manual.find("\n.SS ", begin + 1), manual.find("\n.SH ", begin + 1));
        }
        ASSERT_NE(begin, std::string::npos);
        std::string part = manual.substr(begin, end - begin);
        for (const std::string& option : HelpSection(help, "Options:")) {
            // "-h,--help" is every command's; the manual gives it once, with the tool's.
            if (option == "-h,--help" && !path.empty()) continue;
            std::string name =
                option.substr(option.rfind(',') == std::string::npos ? 0 : option.rfind(',') + 1);
            EXPECT_NE(part.find("\\fB" + Roff(name) + "\\fR"), std::string::npos) << name;
            ++options;
        }
        for (const std::string& positional : HelpSection(help, "Positionals:")) {
            EXPECT_NE(part.find("\\fI" + Roff(positional) + "\\fR"), std::string::npos)
                << positional;
            ++positionals;
        }

        if (!path.empty()) {
            std::string description = help.substr(0, help.find('\n'));
            EXPECT_NE(part.find(Roff(description)), std::string::npos) << description;
        }
    }
    EXPECT_GT(options, 20); // the help texts were read, not skipped
    EXPECT_GT(positionals, 30);
    // The page renders without a warning where the formatter is at hand.
    if (qzwtest::RunShell("command -v groff >/dev/null").status == 0) {
        ToolResult check = qzwtest::RunShell("groff -man -ww -z " + page.string());
        EXPECT_EQ(check.status, 0);
        EXPECT_EQ(check.err, "");
    }
}

TEST_F(QzwInstalled, BashCompletesCommandsOptionsExportsAndSections) {
    fs::path script = prefix_ / "share/bash-completion/completions/qzw";
    ASSERT_TRUE(fs::is_regular_file(script));
    fs::path world = root_ / "world";
    ASSERT_EQ(Tool("world init " + world.string()).status, 0);
    ASSERT_EQ(Tool("--world " + world.string() + " set Session Host x").status, 0);
    fs::create_directories(root_ / "dirs/alpha");

    // One completion: the words of the line (the last one being completed) in, the
    // candidates out, sorted.
    auto complete = [&](const std::string& line) {
        std::ofstream(root_ / "drive.sh") << "source '" << script.string() << "'\n"
                                          << "read -r -a COMP_WORDS <<< \"$1\"\n"
                                          << "[[ $1 == *' ' ]] && COMP_WORDS+=('')\n"
                                          << "COMP_WORDS[0]='" << QZW_TOOL_PATH << "'\n"
                                          << "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                                          << "_qzw\n"
                                          << "printf '%s\\n' \"${COMPREPLY[@]}\" | sort\n";
        ToolResult r = qzwtest::RunShell(
            "cd " + root_.string() + " && env -u QZW_WORLD XDG_DATA_HOME=" + root_.string() +
            " bash " + (root_ / "drive.sh").string() + " '" + line + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    const std::string w = world.string();
    struct Row {
        std::string line;
        std::string out;
    } rows[] = {
        {"qzw g", "get\nget-int\nglobal-get\n"},
        {"qzw paths ", "add\nremove\nshow\n"},
        {"qzw --world " + w + " wh", "where\n"},
        {"qzw where ", "global\nuser\n"},
        {"qzw get --", "--default\n--help\n--json\n--show-origin\n--world\n"},
        {"qzw paths show --r", "--raw\n"},
        {"qzw call --l", "--list\n"},
        {"qzw call lstrnc", "LSTRNCATQZW\nLSTRNCMPIQZW\nLSTRNCMPQZW\nLSTRNCPYQZW\n"},
        {"qzw call LSTRLENQZW abc --then getglobalini",
         "GETGLOBALINIINTQZW\nGETGLOBALINISTRINGQZW\n"},
        {"qzw call LSTRLENQZW ", "\n"},
        // sections of the world in use, from the per-user file and the global file
        {"qzw --world " + w + " get ", "Paths\nSession\nTerminal\n"},
        {"qzw get --world " + w + " T", "Terminal\n"},
        {"qzw list --world " + w + " S", "Session\n"},
        {"qzw get --world " + w + " Terminal ", "\n"}, // a key: nothing offered
        {"qzw --world dirs/al", "dirs/alpha\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(complete(row.line), row.out);
    }
    // Without a world given, the default world: a completion never makes it.
    EXPECT_EQ(complete("qzw get "), "\n");
    EXPECT_FALSE(fs::exists(World()));
}

} // namespace
