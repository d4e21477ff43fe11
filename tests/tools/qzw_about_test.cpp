// qzw about: the lines the box shows, its picture, the hidden keys and the credits clock,
// the dancing box, and the usage errors.
#include "support/tool_run.h"

#include "tools/png_pixels.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qzwtest::ToolResult;

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class QzwAbout : public qzwtest::ToolTest {
protected:
    // The value after "LABEL: " on the output line that starts with it.
    static std::string Field(const std::string& out, const std::string& label) {
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(label + ": ", 0) == 0) return line.substr(label.size() + 2);
        return "<none>";
    }
    static std::vector<std::string> Fields(const std::string& out, const std::string& label) {
        std::vector<std::string> found;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(label + ": ", 0) == 0) found.push_back(line.substr(label.size() + 2));
        return found;
    }
    static qzwtest::Picture Png(const fs::path& path) {
        qzwtest::Picture image;
        EXPECT_TRUE(qzwtest::ReadPicture(path.string(), &image)) << path;
        return image;
    }
    // The number of pixels in which two pictures of one size differ.
    static int Differing(const qzwtest::Picture& a, const qzwtest::Picture& b) {
        if (a.width != b.width || a.height != b.height) return -1;
        int n = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                n += a.At(x, y) != b.At(x, y);
        return n;
    }
};

TEST_F(QzwAbout, PrintsTheLinesOfTheBox) {
    struct Row {
        const char* text;
        const char* product;
        const char* version; // nullptr: no version line
        std::vector<std::string> copyright;
    } rows[] = {
        {"'Demo Suite v4.1'",
         "Demo Suite",
         "v4.1",
         {"Copyright (c) The Sample Works. All rights reserved."}},
        {"'Demo Suite'",
         "Demo Suite",
         nullptr,
         {"Copyright (c) The Sample Works. All rights reserved."}},
        {"'HCOM=\"Demo Suite, v5.02\" COPY=\"Sample Works\"'",
         "Demo Suite",
         "v5.02",
         {"Sample Works"}},
        {"'Demo Suite \xE2\x82\xAC'", // the euro sign, byte 0x80 of code page 1252
         "Demo Suite \xE2\x82\xAC",
         nullptr,
         {"Copyright (c) The Sample Works. All rights reserved."}},
        // A byte 0xFF (typed as the character U+00FF) splits the copyright into two lines.
        {"'HCOM=\"Demo Suite\" COPY=\"Sample Works\xC3\xBF"
         "All rights reserved.\"'",
         "Demo Suite",
         nullptr,
         {"Sample Works", "All rights reserved."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        ToolResult r = Tool(std::string("about ") + row.text);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(Field(r.out, "product"), row.product);
        EXPECT_EQ(Field(r.out, "version"), row.version ? row.version : "<none>");
        EXPECT_EQ(Fields(r.out, "copyright"), row.copyright);
        EXPECT_EQ(Field(r.out, "closed"), "ABOUTQZW returned 0");
    }
}

TEST_F(QzwAbout, PngHoldsTheWholeBoxAndAnUnwritableFileIsNamed) {
    fs::path png = root_ / "about.png";
    ToolResult r = Tool("about 'Demo Suite v4.1' --png " + png.string());
    ASSERT_EQ(r.status, 0) << r.err;
    int x, y, w, h;
    ASSERT_EQ(std::sscanf(Field(r.out, "box").c_str(), "%d,%d %dx%d", &x, &y, &w, &h), 4) << r.out;
    qzwtest::Picture image = Png(png);
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.height, h);
    // The picture of the box holds more than its background and text: the 16-colour bitmap.
    std::set<COLORREF> colours;
    for (int py = 0; py < image.height; ++py)
        for (int px = 0; px < image.width; ++px)
            colours.insert(image.At(px, py));
    EXPECT_GE(colours.size(), 6u);

    // A file that cannot be written is named; the box is still closed.
    ToolResult bad = Tool("about 'Demo Suite' --png " + (root_ / "no/such/dir/x.png").string());
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("no/such/dir/x.png"), std::string::npos) << bad.err;
}

// A picture goes where it is told: into a FIFO as a stream (never a plain file renamed in
// its place), through a symbolic link into the file it names (made if missing), and the
// link stays; through /dev/stdout into the file that stdout is, after what was printed.
TEST_F(QzwAbout, PicturesGoThroughLinksAndIntoFifosAndStandardOutput) {
    const std::string signature("\x89PNG\r\n\x1a\n", 8);
    fs::path file = root_ / "real.png";
    fs::path link = root_ / "link.png";
    fs::path dangling = root_ / "dangling.png";
    fs::path fifo = root_ / "fifo";
    fs::create_symlink(file.filename(), link);
    fs::create_symlink("made.png", dangling);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opened without waiting, before the tool opens it for writing; what it wrote is read
    // after it has exited (a picture fits the pipe's buffer).
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto drain = [reader] {
        std::string got;
        char chunk[4096];
        for (ssize_t n; (n = read(reader, chunk, sizeof chunk)) > 0;)
            got.append(chunk, static_cast<std::size_t>(n));
        return got;
    };
    struct Row {
        std::string option; // and its file
        fs::path written;   // the regular file that must hold the picture; empty: the FIFO
    } rows[] = {
        {"--png " + link.string(), file},
        {"--animation " + link.string() + " --ticks 1", file},
        {"--png " + dangling.string(), root_ / "made.png"},
        {"--png " + fifo.string(), ""},
        {"--animation " + fifo.string() + " --ticks 1", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.option);
        std::error_code ec;
        fs::remove(row.written, ec);
        ToolResult r = Tool("about 'Demo Suite' " + row.option);
        EXPECT_EQ(r.status, 0) << r.err;
        std::string got = row.written.empty() ? drain() : ReadBytes(row.written);
        EXPECT_EQ(got.substr(0, 8), signature);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(fs::is_symlink(dangling));
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    }
    close(reader);
    // Standard output into a file, named as /dev/stdout: the picture goes into that file
    // beside the lines the box shows, and neither is lost.
    fs::path out = root_ / "out.bin";
    for (const char* option : {"--png /dev/stdout", "--animation /dev/stdout --ticks 1"}) {
        SCOPED_TRACE(option);
        ToolResult r = Tool(std::string("about 'Demo Suite' ") + option + " >" + out.string());
        EXPECT_EQ(r.status, 0) << r.err;
        std::string got = ReadBytes(out);
        EXPECT_NE(got.find(signature), std::string::npos);
        EXPECT_NE(got.find("IEND"), std::string::npos);
        EXPECT_NE(got.find("closed: ABOUTQZW returned 0\n"), std::string::npos);
        EXPECT_NE(got.find("box: "), std::string::npos);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 7)
        << "only the world's folder, two pictures, two links, the FIFO and the output";
}

TEST_F(QzwAbout, HiddenKeysStartTheCreditsAndTheClockRunsThem) {
    struct Row {
        const char* keys;
        bool credits;
    } rows[] = {
        {"alt+J,alt+D,alt+M", true},
        {"alt+j,alt+j,alt+d,alt+m", true}, // J repeated before D; letters in either case
        {"alt+D,alt+J,alt+M", false},
        {"alt+J,alt+M,alt+D", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keys);
        fs::path frames = root_ / (std::string("frames-") + std::to_string(row.credits) + row.keys);
        ToolResult r = Tool(std::string("about 'Demo Suite' --keys ") + row.keys +
                            " --ticks 40 --frames '" + frames.string() + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Field(r.out, "frames"), "41 in " + frames.string());
        qzwtest::Picture first = Png(frames / "frame-0000.png");
        qzwtest::Picture last = Png(frames / "frame-0040.png");
        // At 2 pixels a tick the first name has risen into the picture after 20 ticks.
        if (row.credits)
            EXPECT_GT(Differing(first, last), 100);
        else
            EXPECT_EQ(Differing(first, last), 0);
    }
}

// The chunk types of a PNG file, in order.
std::vector<std::string> Chunks(const fs::path& path) {
    std::vector<std::string> types;
    for (const qzwtest::PngChunk& c : qzwtest::PngChunks(path.string()))
        types.push_back(c.type);
    return types;
}

TEST_F(QzwAbout, CreditsBecomeOneAnimatedPngThatPlainReadersSeeAsTheFirstFrame) {
    fs::path frames = root_ / "frames";
    fs::path animation = root_ / "credits.png";
    ToolResult r = Tool("about 'Demo Suite' --keys alt+J,alt+D,alt+M --ticks 5 --frames " +
                        frames.string() + " --animation " + animation.string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Field(r.out, "animation"), "6 frames in " + animation.string());
    std::vector<std::string> chunks = Chunks(animation);
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ(chunks[0], "IHDR");
    EXPECT_EQ(chunks[1], "acTL");
    EXPECT_EQ(std::count(chunks.begin(), chunks.end(), "fcTL"), 6);
    EXPECT_EQ(std::count(chunks.begin(), chunks.end(), "IDAT"), 1);
    EXPECT_EQ(std::count(chunks.begin(), chunks.end(), "fdAT"), 5);
    EXPECT_EQ(chunks.back(), "IEND");
    // A plain PNG reader sees the first frame.
    EXPECT_EQ(Differing(Png(animation), Png(frames / "frame-0000.png")), 0);
    EXPECT_FALSE(fs::exists(root_ / "credits.png.part"));
}

TEST_F(QzwAbout, DancingBoxJumpsAwayFromThePointer) {
    ToolResult still = Tool("about 'Demo Suite' --hover-ok 2");
    ASSERT_EQ(still.status, 0) << still.err;
    int x, y, w, h;
    ASSERT_EQ(std::sscanf(Field(still.out, "box").c_str(), "%d,%d %dx%d", &x, &y, &w, &h), 4);
    std::string centred = "box at " + std::to_string(x) + "," + std::to_string(y);
    EXPECT_EQ(Field(still.out, "touch 1 of OK"), centred);
    EXPECT_EQ(Field(still.out, "touch 2 of OK"), centred);

    ASSERT_EQ(Tool("set-int Halvorine DanceAbout 1").status, 0);
    ToolResult dance = Tool("about 'Demo Suite' --hover-ok 5");
    ASSERT_EQ(dance.status, 0) << dance.err;
    const char* expected[] = {"0,0", "150,150", "40,40", "200,200", "0,0"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Field(dance.out, "touch " + std::to_string(i + 1) + " of OK"),
                  std::string("box at ") + expected[i]);
}

// Parsed before any world is booted: these need no About box.
using QzwAboutUsage = qzwtest::ToolTest;

TEST_F(QzwAboutUsage, BadUsageNamesTheArgument) {
    std::ofstream(root_ / "plain") << "x";
    struct Row {
        std::string args;
        const char* named;
    } rows[] = {
        {"about 'Demo' --keys alt+", "--keys"},
        {"about 'Demo' --keys 'alt+J,,alt+D'", "--keys"},
        {"about 'Demo' --keys ctrl+F4", "--keys"},
        {"about 'Demo' --hover-ok -1", "--hover-ok"},
        {"about 'Demo' --ticks many", "--ticks"},
        {"about 'Demo' --frames " + (root_ / "plain").string(), "--frames"},
        {"about 'Demo' --frames " + (root_ / "no/dir").string(), "--frames"},
        {"about 'Demo' --window --ticks 3", "--ticks"},
        {"about", "TEXT"},
        // A character that code page 1252 lacks would reach the box as other characters.
        {"about 'Demo \xE6\x97\xA5'",
         "TEXT: holds \xE6\x97\xA5 (U+65E5), which code page 1252 has no byte for"},
        {"about 'Demo \xC5\x9C'", "(U+015C)"},
        {"about 'Demo \xF0\x9F\x98\x80'", "(U+1F600)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        ToolResult r = Tool(row.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(row.named), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(World())); // refused before any world was made
}

} // namespace
