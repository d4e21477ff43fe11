// The resource compiler: scripts turned into resource library files, errors with their line
// and no output, and every byte of a string brought through the compiler and the loader.
#include "support/world_fixture.h"

#include <win16/win16.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class QzwrcTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int tests = 0;
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("qzwrc." + std::to_string(getpid()) + "." + std::to_string(++tests));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    struct Run {
        int status;
        std::string err;
    };
    Run Compile(const std::string& script, const std::string& args = "") {
        WriteFile(dir_ / "IN.rc", script);
        std::string command =
            std::string(QZW_RC_PATH) + " " +
            (args.empty() ? (dir_ / "IN.rc").string() + " " + (dir_ / "OUT.DLL").string() : args) +
            " 2>" + (dir_ / "err").string();
        int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir_ / "err")};
    }
    std::string Output() const { return ReadFile(dir_ / "OUT.DLL"); }

    std::filesystem::path dir_;
};

const char* const kHead = "[module]\r\nresources=yes\r\n[strings]\r\n";

TEST_F(QzwrcTest, WritesTheStringTable) {
    struct Row {
        const char* label;
        std::string script;
        std::string strings; // the [strings] lines expected
    };
    const Row rows[] = {
        {"BEGIN and END", "STRINGTABLE\nBEGIN\n  100, \"OK\"\nEND\n", "100=\"OK\"\r\n"},
        {"braces, no comma", "STRINGTABLE { 7 \"a\" }", "7=\"a\"\r\n"},
        {"keywords without case", "stringtable begin 1, \"x\" end", "1=\"x\"\r\n"},
        {"in id order over two tables",
         "STRINGTABLE { 20, \"b\" }\n// a comment\nSTRINGTABLE { 3, \"a\" }\n",
         "3=\"a\"\r\n20=\"b\"\r\n"},
        {"escapes kept as escapes", "STRINGTABLE { 1, \"\\\\ \\\" \\t \\n \\r\" }",
         "1=\"\\\\ \\\" \\t \\n \\r\"\r\n"},
        {"other control bytes in hex", "STRINGTABLE { 1, \"\\x01\\x1f\\x7F\" }",
         "1=\"\\x01\\x1F\\x7F\"\r\n"},
        {"high bytes as they are",
         "STRINGTABLE { 1, \"\\xA9 Gr\xf6\xdf"
         "e\" }",
         "1=\"\xa9 Gr\xf6\xdf"
         "e\"\r\n"},
        {"a trail byte 0x5C written escaped", "STRINGTABLE { 1, \"\x95\\\\\" }",
         "1=\"\x95\\\\\"\r\n"},
        {"a semicolon", "STRINGTABLE { 1, \"a;b\" }", "1=\"a;b\"\r\n"},
        {"empty string", "STRINGTABLE { 0, \"\" 65535, \"z\" }", "0=\"\"\r\n65535=\"z\"\r\n"},
        {"255 bytes", "STRINGTABLE { 1, \"" + std::string(255, 'x') + "\" }",
         "1=\"" + std::string(255, 'x') + "\"\r\n"},
        {"no table", "// nothing\n", ""},
        {"CR LF lines", "STRINGTABLE\r\nBEGIN\r\n 1, \"a\"\r\nEND\r\n", "1=\"a\"\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Run run = Compile(row.script);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(Output(), kHead + row.strings);
    }
}

TEST_F(QzwrcTest, ErrorsNameTheLineAndWriteNothing) {
    struct Row {
        std::string script;
        std::string message; // after "qzwrc: IN:"
    };
    const Row rows[] = {
        {"STRINGTABLE { 1, \"a\" 1, \"b\" }", "1: string id 1 given twice"},
        {"STRINGTABLE {\n 1, \"a\"\n}\nSTRINGTABLE {\n\n 1, \"b\" }", "6: string id 1 given twice"},
        {"STRINGTABLE { 65536, \"a\" }", "1: string id over 65535"},
        {"STRINGTABLE { 0x10, \"a\" }", "1: expected a quoted string"},
        {"STRINGTABLE { -1, \"a\" }", "1: expected a decimal string id"},
        {"STRINGTABLE { 1, OK }", "1: expected a quoted string"},
        {"STRINGTABLE { 1, \"OK }", "1: string without its closing quote"},
        {"STRINGTABLE { 1, \"a\nb\" }", "1: string without its closing quote"},
        {"STRINGTABLE { 1, \"\\q\" }", "1: unknown escape in a string"},
        {"STRINGTABLE { 1, \"\\x0\" }", "1: \\x needs two hex digits"},
        {"STRINGTABLE { 1, \"\\x00\" }", "1: a string cannot hold a NUL"},
        {"STRINGTABLE { 1, \"a\tb\" }", "1: control byte in a string: write it as an escape"},
        {"STRINGTABLE { 1, \"" + std::string(256, 'x') + "\" }", "1: string over 255 bytes"},
        {"STRINGTABLE { 1, \"a\"", "1: STRINGTABLE without END or }"},
        {"STRINGTABLE 1, \"a\"", "1: STRINGTABLE without BEGIN or {"},
        {"\n\nBITMAP QZW40 \"qzw40.bmp\"",
         "3: unknown statement BITMAP (only STRINGTABLE is known)"},
        {"# 1", "1: unexpected '#'"},
        {"STRINGTABLE { 1, \"a" + std::string(1, '\0') + "\" }", "1: NUL byte in the script"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        WriteFile(dir_ / "OUT.DLL", "before");
        Run run = Compile(row.script);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "qzwrc: " + (dir_ / "IN.rc").string() + ":" + row.message + "\n");
        EXPECT_EQ(Output(), "before") << "a failed compile changed the output";
        EXPECT_FALSE(std::filesystem::exists(dir_ / "OUT.DLL.tmp"));
    }
}

TEST_F(QzwrcTest, BadUsageAndFiles) {
    struct Row {
        std::string args;
        int status;
    };
    const Row rows[] = {
        {"", 2},
        {"ONE", 2},
        {"A B C", 2},
        {(dir_ / "MISSING.rc").string() + " " + (dir_ / "OUT.DLL").string(), 1},
        {(dir_ / "IN.rc").string() + " " + (dir_ / "NO" / "OUT.DLL").string(), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        // An empty args string means the default pair: give the usage cases a blank.
        Run run = Compile("STRINGTABLE { 1, \"a\" }", row.args.empty() ? " " : row.args);
        EXPECT_EQ(run.status, row.status);
        EXPECT_NE(run.err, "");
    }
}

// What the compiler writes, the loader reads back byte for byte.
class QzwrcLoadTest : public qzwtest::WorldTest {};

TEST_F(QzwrcLoadTest, EveryByteComesThroughTheLoader) {
    std::string script = "STRINGTABLE {\n";
    std::string expected[2];
    static const char kHex[] = "0123456789ABCDEF";
    for (int byte = 1; byte < 256; ++byte) {
        std::string& text = expected[byte < 128 ? 0 : 1];
        text.push_back(char(byte));
    }
    for (int id = 0; id < 2; ++id) {
        script += std::to_string(id + 1) + ", \"";
        for (char c : expected[id]) {
            unsigned char b = static_cast<unsigned char>(c);
            script += "\\x";
            script.push_back(kHex[b >> 4]);
            script.push_back(kHex[b & 15]);
        }
        script += "\"\n";
    }
    // The same bytes written as they are where the script allows it.
    script += "3, \"";
    std::string plain;
    for (int byte = 0x20; byte < 256; ++byte) {
        if (byte == 0x7F) continue;
        plain.push_back(char(byte));
        if (byte == '"' || byte == '\\') script.push_back('\\');
        script.push_back(char(byte));
    }
    script += "\"\n}\n";
    std::filesystem::path in = HostPath("ALL.rc");
    WriteFile(in, script);
    std::string command =
        std::string(QZW_RC_PATH) + " " + in.string() + " " + HostPath("c/APPS/ALL.DLL");
    ASSERT_EQ(std::system(command.c_str()), 0);

    HINSTANCE got = LoadLibrary("ALL");
    ASSERT_GE(got, HINSTANCE_ERROR);
    const std::string* wanted[] = {&expected[0], &expected[1], &plain};
    for (UINT id = 1; id <= 3; ++id) {
        SCOPED_TRACE(id);
        char text[256] = {};
        SHORT length = LoadString(got, id, text, sizeof text);
        EXPECT_EQ(std::string(text, std::size_t(length > 0 ? length : 0)), *wanted[id - 1]);
    }
    FreeLibrary(got);
}

} // namespace
