// The qzw tool as a user runs it: output, exit status and the one-line usage errors.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

ToolRun RunTool(const std::string& args) {
    // One file per process and call: ctest runs the tests of this file in parallel.
    static int calls = 0;
    std::string errfile = ::testing::TempDir() + "qzw_tool_stderr." + std::to_string(getpid()) +
                          "." + std::to_string(++calls);
    std::string cmd = std::string(QZW_TOOL_PATH) + " " + args + " 2>" + errfile;
    ToolRun r{};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {-1, "", "popen failed"};
    std::array<char, 4096> buf;
    size_t n;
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

int Lines(const std::string& s) {
    int n = 0;
    for (char c : s)
        n += c == '\n';
    return n;
}

TEST(QzwTool, FormatsReorderedArguments) {
    struct Row {
        const char* args;
        const char* out;
    } rows[] = {
        {"format '%2%s has %1%d files' i:5 s:DISK", "DISK has 5 files\n"},
        {"format '%3%s: %1%d of %2%ld' i:7 l:70000 s:Copying", "Copying: 7 of 70000\n"},
        {"format '%1%c%2%u' c:x i:-1", "x65535\n"},
        {"format '%d items' i:5", "5 items:ERR1\n"},
        {"format 'no conversions'", "no conversions\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        ToolRun r = RunTool(row.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST(QzwTool, BadUsageGivesOneMessageAndStatus2) {
    const char* rows[] = {
        "format '%1%d' i:70000", // out of 16-bit range
        "format '%1%d' x:1",     // unknown type
        "format '%1%d' 5",       // no type
        "format '%1%c' c:ab",    // not one character
        "format",                // no format
        "frobnicate",            // no such command
        "",                      // no command
    };
    for (const char* args : rows) {
        SCOPED_TRACE(args);
        ToolRun r = RunTool(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_GE(Lines(r.err), 1);
        EXPECT_LE(Lines(r.err), 2); // the message, and where to find usage
        EXPECT_EQ(r.err.rfind("qzw", 0), 0u) << r.err;
    }
}

TEST(QzwTool, HelpAndVersion) {
    ToolRun v = RunTool("--version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("qzw ", 0), 0u) << v.out;
    ToolRun h = RunTool("--help");
    EXPECT_EQ(h.status, 0);
    EXPECT_NE(h.out.find("format"), std::string::npos);
    ToolRun fh = RunTool("format --help");
    EXPECT_EQ(fh.status, 0);
    EXPECT_NE(fh.out.find("i:"), std::string::npos);
}

} // namespace
