// The README's pictures in docs/ are what the tool draws: the About box, and the credits as
// an animated PNG, drawn again here with the commands of scripts/docs-pictures.sh (which
// regenerates them) and compared pixel for pixel, frame by frame. The compressed bytes are
// not compared, so another zlib does not matter.
#include "support/tool_run.h"

#include "tools/png_pixels.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qzwtest::ToolResult;

const std::string kDocs = std::string(QZW_SOURCE_DIR) + "/docs/";

// What an animated PNG shows: the header, the animation control, and for each frame its
// control chunk (sequence number dropped) and its pixel rows as stored (inflated).
struct Frames {
    std::string header;
    std::string control;
    std::vector<std::string> frames; // frame control, then the rows
    bool ok = true;
};

std::string Inflate(const std::string& packed, std::size_t size, bool* ok) {
    std::string raw(size, '\0');
    uLongf got = static_cast<uLongf>(raw.size());
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &got,
                   reinterpret_cast<const Bytef*>(packed.data()),
                   static_cast<uLong>(packed.size())) != Z_OK ||
        got != raw.size())
        *ok = false;
    return raw;
}

Frames ReadFrames(const std::string& path) {
    Frames f;
    std::string control, packed;
    std::size_t size = 0;
    auto finish = [&] {
        if (!control.empty()) f.frames.push_back(control + Inflate(packed, size, &f.ok));
        control.clear();
        packed.clear();
    };
    for (const qzwtest::PngChunk& c : qzwtest::PngChunks(path)) {
        if (c.type == "IHDR") {
            f.header = c.data;
        } else if (c.type == "acTL") {
            f.control = c.data;
        } else if (c.type == "fcTL" && c.data.size() == 26) {
            finish();
            control = c.data.substr(4); // without the sequence number
            // Each row: a filter byte and three bytes a pixel.
            size = (qzwtest::Be32(c.data, 4) * 3 + 1) * qzwtest::Be32(c.data, 8);
        } else if (c.type == "IDAT") {
            packed += c.data;
        } else if (c.type == "fdAT" && c.data.size() > 4) {
            packed += c.data.substr(4);
        }
    }
    finish();
    if (f.header.empty() || f.control.empty() || f.frames.empty()) f.ok = false;
    return f;
}

class DocsPictures : public qzwtest::ToolTest {};

TEST_F(DocsPictures, TheAboutBoxIsWhatQzwAboutDraws) {
    fs::path drawn = root_ / "about.png";
    ToolResult r =
        Tool("about 'HCOM=\"Demo Suite, v5.02\" COPY=\"Sample Works\"' --png " + drawn.string());
    ASSERT_EQ(r.status, 0) << r.err;
    qzwtest::Picture want, got;
    ASSERT_TRUE(qzwtest::ReadPicture(kDocs + "about.png", &want)) << kDocs << "about.png";
    ASSERT_TRUE(qzwtest::ReadPicture(drawn.string(), &got));
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_TRUE(got.rgb == want.rgb)
        << "docs/about.png is not what qzw about draws now: run scripts/docs-pictures.sh";
}

TEST_F(DocsPictures, TheCreditsAreWhatQzwAboutAnimates) {
    fs::path drawn = root_ / "credits.png";
    ToolResult r = Tool("about 'Demo Suite' --keys alt+J,alt+D,alt+M --ticks 60 --animation " +
                        drawn.string());
    ASSERT_EQ(r.status, 0) << r.err;
    Frames want = ReadFrames(kDocs + "credits.png"), got = ReadFrames(drawn.string());
    ASSERT_TRUE(want.ok) << kDocs << "credits.png is no animated PNG this test can read";
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.frames.size(), 61u);
    EXPECT_EQ(got.header, want.header);
    EXPECT_EQ(got.control, want.control);
    ASSERT_EQ(got.frames.size(), want.frames.size());
    for (std::size_t i = 0; i < got.frames.size(); ++i)
        EXPECT_TRUE(got.frames[i] == want.frames[i])
            << "frame " << i << " of docs/credits.png differs: run scripts/docs-pictures.sh";
}

} // namespace
