// The resource compiler: scripts turned into resource library files, errors with their line
// and no output, and every byte of a string brought through the compiler and the loader.
#include "support/world_fixture.h"
#include "win16/kernel/packed_dib.h"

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

// A file that cannot be opened gives an empty string, the same as an empty file. Tests that depend
// on a file having been written therefore compare its full content.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Binary mode and an explicit length keep CR LF, high bytes and NUL bytes as given. The script row
// with a NUL in it needs this to reach the compiler whole.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs the compiler as a child process through the shell, in a directory of the test's own. What a
// test sees is the exit status, the text on stderr and the files left behind.
class QzwrcTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart, and the counter keeps
        // the tests within one process apart: qzwrc.PID.1, qzwrc.PID.2 and so on.
        static int tests = 0;
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("qzwrc." + std::to_string(getpid()) + "." + std::to_string(++tests));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // The overload taking an error_code does not throw when the removal fails, so cleaning up
        // cannot turn a passed test into a failed one.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    struct Run {
        int status;
        std::string err;
    };
    // Always writes `script` to IN.rc, even when `args` names other files. A non-empty `args`
    // replaces the whole default pair IN.rc OUT.DLL, and it may carry a shell redirection of its
    // own, since only the one for stderr is added after it.
    Run Compile(const std::string& script, const std::string& args = "") {
        WriteFile(dir_ / "IN.rc", script);
        std::string command =
            std::string(QZW_RC_PATH) + " " +
            (args.empty() ? (dir_ / "IN.rc").string() + " " + (dir_ / "OUT.DLL").string() : args) +
            " 2>" + (dir_ / "err").string();
        int status = std::system(command.c_str());
        // std::system returns a wait status, not an exit code, so the code has to be extracted. -1
        // stands for a command that did not exit normally and matches no status expected here.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir_ / "err")};
    }
    std::string Output() const { return ReadFile(dir_ / "OUT.DLL"); }

    std::filesystem::path dir_;
};

// The start of each library file that the string tests expect. A script without any table gives
// exactly this text and nothing more.
const char* const kHead = "[module]\r\nresources=yes\r\n[strings]\r\n";

TEST_F(QzwrcTest, WritesTheStringTable) {
    struct Row {
        const char* label;
        std::string script;
        std::string strings; // the [strings] lines expected
    };
    // The literals with \xdf are split before the "e", as C++ would otherwise read \xdfe as one
    // escape. In the trail byte row the script holds the bytes 95 5C 5C and the output must hold
    // the same three: the backslash is escaped even after 0x95.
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
        // Compares the whole file, so an extra section or a stray line fails too.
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
        {"\n\nBITMAP QZW40 \"qzw40.bmp\"", "3: unknown resource type QZW40 (only BITMAP is known)"},
        {"\nHELLO", "2: unknown statement HELLO (expected STRINGTABLE or NAME BITMAP \"FILE\")"},
        {"# 1", "1: unexpected '#'"},
        {"STRINGTABLE { 1, \"a" + std::string(1, '\0') + "\" }", "1: NUL byte in the script"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        // Known content is put back for each row, so a compile that truncates, replaces or removes
        // the output before it finds the error is caught below.
        WriteFile(dir_ / "OUT.DLL", "before");
        Run run = Compile(row.script);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "qzwrc: " + (dir_ / "IN.rc").string() + ":" + row.message + "\n");
        EXPECT_EQ(Output(), "before") << "a failed compile changed the output";
        EXPECT_FALSE(std::filesystem::exists(dir_ / "OUT.DLL.tmp"));
    }
}

TEST_F(QzwrcTest, BadUsageExits2AndUnusableFilesExit1WithAMessage) {
    struct Row {
        std::string args;
        int status;
    };
    // A wrong number of file names is a usage error, 2; two names of which one cannot be used give
    // 1. Compile writes IN.rc first, so the last row can fail only on its output, whose folder NO
    // does not exist.
    const Row rows[] = {
        {"", 2},
        {"ONE", 2},
        {"A B C", 2},
        {(dir_ / "MISSING.rc").string() + " " + (dir_ / "OUT.DLL").string(), 1},
        {(dir_ / "IN.rc").string() + " " + (dir_ / "NO" / "OUT.DLL").string(), 1},
    };
    // Help goes to stdout, which is discarded here, and has to leave stderr empty.
    for (const char* help : {"--help", "-h"}) {
        Run run = Compile("STRINGTABLE { 1, \"a\" }", std::string(help) + " >/dev/null");
        EXPECT_EQ(run.status, 0) << help;
        EXPECT_EQ(run.err, "");
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        // An empty args string means the default pair: give the usage cases a blank.
        Run run = Compile("STRINGTABLE { 1, \"a\" }", row.args.empty() ? " " : row.args);
        EXPECT_EQ(run.status, row.status);
        EXPECT_NE(run.err, "");
    }
}

// Stores the low byte first, as .bmp files and DIB headers do: 0x1234 in two bytes becomes 34 12.
// It overwrites and never extends the string, so `at + bytes` must lie within its size.
void PutLe(std::string* out, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        (*out)[at + std::size_t(i)] = char(v >> (8 * i) & 0xFF);
}

// A packed DIB of `width` x `height` at `bits` a pixel (40-byte header, or the 12-byte
// core header), its colour table and rows filled with a pattern.
std::string PackedDib(int width, int height, int bits, bool core = false) {
    std::string dib(core ? 12 : 40, '\0');
    // At this point the string is just the header, so its size, 12 or 40, is also the value of the
    // header's own size field.
    PutLe(&dib, 0, std::uint32_t(dib.size()), 4);
    if (core) {
        // The core header has 16-bit width and height, which moves the plane count to 8 and the
        // bit count to 10.
        PutLe(&dib, 4, std::uint32_t(width), 2);
        PutLe(&dib, 6, std::uint32_t(height), 2);
        PutLe(&dib, 8, 1, 2);
        PutLe(&dib, 10, std::uint32_t(bits), 2);
    } else {
        // The fields of the 40-byte header not set here stay zero, which means uncompressed rows
        // and a colour table of full length.
        PutLe(&dib, 4, std::uint32_t(width), 4);
        PutLe(&dib, 8, std::uint32_t(height), 4);
        PutLe(&dib, 12, 1, 2);
        PutLe(&dib, 14, std::uint32_t(bits), 2);
    }
    // Up to 8 bits a pixel the table has one entry for each possible value, 16 at 4 bits; at 24
    // bits there is none. An entry takes 3 bytes after a core header and 4 after the long one.
    std::size_t entries = bits <= 8 ? std::size_t(1) << bits : 0;
    for (std::size_t i = 0; i < entries * (core ? 3 : 4); ++i)
        dib.push_back(char(i));
    // Each row is padded to a multiple of 4 bytes. At 9 pixels of 1 bit, (9 + 31) / 32 * 4 gives 4
    // bytes, so three rows take 12.
    std::size_t rows = std::size_t((width * bits + 31) / 32 * 4) * std::size_t(height);
    for (std::size_t i = 0; i < rows; ++i)
        dib.push_back(char(0xA0 + i % 37));
    return dib;
}

// The .bmp file of `dib`, with `gap` bytes between its colour table and its rows.
std::string BmpFile(const std::string& dib, std::size_t gap = 0) {
    // A header the compiler is to refuse is taken as having no colour table.
    win16::DibLayout layout;
    // A null result means the layout was read. The head is then header plus colour table, 40 + 2 *
    // 4 = 48 bytes for a 1-bit bitmap; otherwise it is the header size the DIB states itself.
    std::size_t head = win16::ReadDibLayout(dib, &layout) == nullptr
                           ? layout.header + layout.table_bytes
                           : std::size_t(win16::DibDword(dib, 0));
    std::string file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    // The gap bytes belong to neither table nor rows. A compiler that copied them instead of
    // following the pixel offset would fail the byte comparison.
    file += dib.substr(0, head) + std::string(gap, '\x77') + dib.substr(head);
    // Set only now, because the total size is known once everything has been appended. With a
    // 48-byte head and a gap of 6 the pixel offset below becomes 14 + 48 + 6 = 68.
    PutLe(&file, 2, std::uint32_t(file.size()), 4);
    PutLe(&file, 10, std::uint32_t(14 + head + gap), 4);
    return file;
}

class QzwrcBitmapTest : public QzwrcTest {
protected:
    void SetUp() override {
        // Must come first: it creates dir_, which the files below are written into.
        QzwrcTest::SetUp();
        std::filesystem::create_directories(dir_ / "pics");
        WriteFile(dir_ / "four.bmp", BmpFile(four_));
        WriteFile(dir_ / "pics" / "mono.bmp", BmpFile(mono_, 6));
        WriteFile(dir_ / "core.bmp", BmpFile(core_));
    }
    const std::string four_ = PackedDib(143, 142, 4);
    const std::string mono_ = PackedDib(9, 3, 1);
    const std::string core_ = PackedDib(5, 2, 8, true);
};

TEST_F(QzwrcBitmapTest, KeepsThePackedDibOfEachFile) {
    struct Row {
        const char* label;
        std::string script;
        std::string bitmaps; // the [bitmaps] lines expected
    };
    using win16::EncodeBase64;
    // Names keep their case, while an ordinal loses its leading zeros: 012 is written as 12. A
    // folder may be given with an escaped backslash or a slash. Bitmaps stay in script order, B
    // before A, unlike strings, which are sorted by id.
    const Row rows[] = {
        {"by name", "QZW40 BITMAP \"four.bmp\"", "QZW40=" + EncodeBase64(four_) + "\r\n"},
        {"by ordinal, folder, gap dropped", "012 bitmap \"pics\\\\mono.bmp\"",
         "12=" + EncodeBase64(mono_) + "\r\n"},
        {"load options, core header", "Core_1 BITMAP MOVEABLE DISCARDABLE \"core.bmp\"",
         "Core_1=" + EncodeBase64(core_) + "\r\n"},
        {"script order, with strings",
         "B BITMAP \"four.bmp\"\nSTRINGTABLE DISCARDABLE { 1, \"a\" }\nA BITMAP \"pics/mono.bmp\"",
         "B=" + EncodeBase64(four_) + "\r\nA=" + EncodeBase64(mono_) + "\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Run run = Compile(row.script);
        ASSERT_EQ(run.status, 0) << run.err;
        std::string out = Output();
        std::size_t at = out.find("[bitmaps]\r\n");
        ASSERT_NE(at, std::string::npos);
        // 11 is the length of "[bitmaps]" with its CR LF. The rest of the file is compared, so
        // this section must also be the last one.
        EXPECT_EQ(out.substr(at + 11), row.bitmaps);
    }
}

TEST_F(QzwrcBitmapTest, BadBitmapsNameTheScriptLineAndFile) {
    // Built as a valid 8-bit bitmap, after which only the bit count is changed to 16.
    std::string sixteen = PackedDib(4, 4, 8);
    PutLe(&sixteen, 14, 16, 2);
    WriteFile(dir_ / "sixteen.bmp", BmpFile(sixteen));
    std::string wrong_size = BmpFile(mono_);
    // The file really has 14 + 48 + 12 = 74 bytes.
    PutLe(&wrong_size, 2, 99, 4);
    WriteFile(dir_ / "size.bmp", wrong_size);
    std::string inside = BmpFile(mono_);
    PutLe(&inside, 10, 14 + 40, 4); // the rows would start inside the colour table
    WriteFile(dir_ / "inside.bmp", inside);
    std::string past = BmpFile(mono_);
    PutLe(&past, 10, std::uint32_t(past.size() + 1), 4);
    WriteFile(dir_ / "past.bmp", past);
    std::string cut = BmpFile(mono_);
    cut.pop_back();
    // The size field is corrected after the last byte is dropped. Otherwise the size check would
    // reject the file before the missing row data was noticed.
    PutLe(&cut, 2, std::uint32_t(cut.size()), 4);
    WriteFile(dir_ / "cut.bmp", cut);
    WriteFile(dir_ / "text.bmp", "PNG? no.");

    struct Row {
        std::string script;
        std::string message; // after "qzwrc: IN:"
    };
    // Names are compared without case and ordinals by value, so "a" repeats "A" and 007 repeats 7;
    // the message quotes the second one as written. "pics" is a folder, which exists but cannot be
    // read as a file.
    const Row rows[] = {
        {"\nA BITMAP \"none.bmp\"", "2: bitmap A: cannot read none.bmp"},
        {"A BITMAP \"pics\"", "1: bitmap A: cannot read pics"},
        {"A BITMAP \"text.bmp\"", "1: bitmap A: text.bmp: not a .bmp file (no \"BM\" file header)"},
        {"A BITMAP \"size.bmp\"", "1: bitmap A: size.bmp: the .bmp file header gives another size"},
        {"A BITMAP \"inside.bmp\"",
         "1: bitmap A: inside.bmp: the .bmp pixel offset lies inside its header or past its end"},
        {"A BITMAP \"past.bmp\"",
         "1: bitmap A: past.bmp: the .bmp pixel offset lies inside its header or past its end"},
        {"A BITMAP \"cut.bmp\"", "1: bitmap A: cut.bmp: bitmap rows run past its data"},
        {"A BITMAP \"sixteen.bmp\"",
         "1: bitmap A: sixteen.bmp: bitmap bit count other than 1, 4, 8 or 24"},
        {"A BITMAP \"\"", "1: bitmap A: empty file name"},
        {"A BITMAP four.bmp", "1: expected a quoted string"},
        {"A BITMAP \"four.bmp\"\n\na BITMAP \"four.bmp\"", "3: bitmap a given twice"},
        {"7 BITMAP \"four.bmp\" 007 BITMAP \"four.bmp\"", "1: bitmap 007 given twice"},
        {"0 BITMAP \"four.bmp\"",
         "1: bitmap 0: an ordinal is 1-65535, a name starts with a letter or _"},
        {"65536 BITMAP \"four.bmp\"",
         "1: bitmap 65536: an ordinal is 1-65535, a name starts with a letter or _"},
        {"7A BITMAP \"four.bmp\"",
         "1: bitmap 7A: an ordinal is 1-65535, a name starts with a letter or _"},
        {"A ICON \"four.bmp\"", "1: unknown resource type ICON (only BITMAP is known)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        WriteFile(dir_ / "OUT.DLL", "before");
        Run run = Compile(row.script);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "qzwrc: " + (dir_ / "IN.rc").string() + ":" + row.message + "\n");
        EXPECT_EQ(Output(), "before");
    }
}

TEST_F(QzwrcBitmapTest, ImageHoldsTheSectionsAsACppSource) {
    Run run =
        Compile("STRINGTABLE { 100, \"O\\\"K\\x80?\" }\nLOGO BITMAP \"pics/mono.bmp\"",
                "--image kImage " + (dir_ / "IN.rc").string() + " " + (dir_ / "OUT.cpp").string());
    ASSERT_EQ(run.status, 0) << run.err;
    std::string source = ReadFile(dir_ / "OUT.cpp");
    EXPECT_NE(source.find("extern const char kImage[];"), std::string::npos);
    EXPECT_NE(source.find("extern const std::size_t kImage_size;"), std::string::npos);
    // The image text, as the literal gives it back: octal escapes, in short lines.
    std::string image;
    // Takes one literal line at a time: the first hit is the first indented quote, later ones need
    // a newline before the four spaces.
    for (std::size_t at = source.find("    \""); at != std::string::npos;
         at = source.find("\n    \"", at)) {
        at = source.find('"', at) + 1;
        // The next quote ends the literal, which holds only because a quote within the text is
        // written as an octal escape. The O"K in the script puts that to the test.
        std::size_t end = source.find('"', at);
        for (std::size_t i = at; i < end; ++i) {
            if (source[i] == '\\') {
                // Three octal digits make one byte: \200 is 2 * 64 = 128, the 0x80 of the script.
                // The step of 3 below and the loop's own ++i pass over all four characters.
                image.push_back(char((source[i + 1] - '0') * 64 + (source[i + 2] - '0') * 8 +
                                     (source[i + 3] - '0')));
                i += 3;
            } else {
                image.push_back(source[i]);
            }
        }
        at = end;
    }
    // The image starts at [strings], without the [module] section that a library file begins with.
    EXPECT_EQ(image, "[strings]\r\n100=\"O\\\"K\x80?\"\r\n[bitmaps]\r\nLOGO=" +
                         win16::EncodeBase64(mono_) + "\r\n");

    // None of these is a C++ identifier, so each is bad usage. The single quotes let the empty one
    // reach the compiler as an argument of its own.
    for (const char* symbol : {"1x", "a-b", ""}) {
        SCOPED_TRACE(symbol);
        EXPECT_EQ(Compile("", std::string("--image '") + symbol + "' " + (dir_ / "IN.rc").string() +
                                  " " + (dir_ / "OUT.cpp").string())
                      .status,
                  2);
    }
}

// What the compiler writes, the loader reads back byte for byte.
class QzwrcLoadTest : public qzwtest::WorldTest {};

TEST_F(QzwrcLoadTest, BitmapsComeThroughTheLoader) {
    const std::string dib = PackedDib(31, 7, 4);
    WriteFile(HostPath("PIC.bmp"), BmpFile(dib, 2));
    // One picture is stored twice, under a name and under an ordinal, so both ways of lookup must
    // give the same bytes.
    WriteFile(HostPath("PICS.rc"), "PIC BITMAP \"PIC.bmp\"\n3 BITMAP \"PIC.bmp\"\n");
    // The library is written to c/APPS in the test's world, where LoadLibrary then finds it by its
    // bare name.
    std::string command =
        std::string(QZW_RC_PATH) + " " + HostPath("PICS.rc") + " " + HostPath("c/APPS/PICS.DLL");
    ASSERT_EQ(std::system(command.c_str()), 0);
    HINSTANCE got = LoadLibrary("PICS");
    ASSERT_GE(got, HINSTANCE_ERROR);
    // The script says PIC and the lookup says "pic": the loader has to find names without regard
    // to case.
    for (LPCSTR name : {LPCSTR("pic"), MAKEINTRESOURCE(3)}) {
        HRSRC found = FindResource(got, name, RT_BITMAP);
        ASSERT_NE(found, 0);
        HGLOBAL block = LoadResource(got, found);
        ASSERT_NE(block, 0);
        const char* bytes = static_cast<const char*>(LockResource(block));
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::string(bytes, SizeofResource(got, found)), dib);
        UnlockResource(block);
        // In Win16 a zero result from FreeResource means success.
        EXPECT_FALSE(FreeResource(block));
    }
    FreeLibrary(got);
}

TEST_F(QzwrcLoadTest, EveryByteComesThroughTheLoader) {
    std::string script = "STRINGTABLE {\n";
    std::string expected[2];
    static const char kHex[] = "0123456789ABCDEF";
    // Starts at 1 because the compiler refuses a NUL. The first string gets the 127 bytes 1 to
    // 127, the second the 128 bytes from 128 up, both within the limit of 255.
    for (int byte = 1; byte < 256; ++byte) {
        std::string& text = expected[byte < 128 ? 0 : 1];
        text.push_back(char(byte));
    }
    for (int id = 0; id < 2; ++id) {
        script += std::to_string(id + 1) + ", \"";
        for (char c : expected[id]) {
            // Where char is signed, a byte such as 0xF6 is negative and its shifted value would
            // index before the start of kHex.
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
    // Bytes below 0x20 and 0x7F are left out, as control bytes have to be written as escapes. That
    // leaves 223 bytes.
    for (int byte = 0x20; byte < 256; ++byte) {
        if (byte == 0x7F) continue;
        plain.push_back(char(byte));
        // The backslash goes into the script only; `plain` holds what the loader should return,
        // without it.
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
        // Room for the longest string the compiler accepts, 255 bytes, and the closing NUL.
        char text[256] = {};
        SHORT length = LoadString(got, id, text, sizeof text);
        // A length of zero or less is taken as an empty string, so a failed load shows up as a
        // mismatch and not as a huge size. Ids count from 1, the array from 0.
        EXPECT_EQ(std::string(text, std::size_t(length > 0 ? length : 0)), *wanted[id - 1]);
    }
    FreeLibrary(got);
}

} // namespace
