// png_pixels.h - the pixels of an 8-bit RGB PNG file (the first frame of an animated one),
// for the tests of the tool's pictures; and the chunk types of the file in order.
#ifndef QZW_TESTS_TOOLS_PNG_PIXELS_H
#define QZW_TESTS_TOOLS_PNG_PIXELS_H

#include <win16/win16.h>

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qzwtest {

// Rows lie one after another without padding, three bytes to a pixel, so rgb holds width * height
// * 3 bytes once ReadPicture has succeeded.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // rows top-down

    // The caller keeps x and y inside the picture. With a width of 4, pixel (1, 2) starts at byte
    // (2 * 4 + 1) * 3 = 27.
    COLORREF At(int x, int y) const {
        const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
        return RGB(p[0], p[1], p[2]);
    }
};

struct PngChunk {
    std::string type;
    std::string data;
};

// Needs four bytes at the offset. They are read as unsigned and widened before the shift, so a
// byte of 0x80 or more cannot spread its sign into the others.
inline std::uint32_t Be32(const std::string& s, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

// A missing file or a wrong signature gives an empty list; a file that is cut short gives the
// chunks before the cut.
inline std::vector<PngChunk> PngChunks(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<PngChunk> chunks;
    if (file.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0) return chunks;
    // Twelve bytes frame the data: length, type and CRC, four each. An IHDR with 13 data bytes
    // thus moves the offset from 8 to 33.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        std::uint32_t length = Be32(file, at);
        if (at + 12 + length > file.size()) break;
        chunks.push_back({file.substr(at + 4, 4), file.substr(at + 8, length)});
        at += 12 + length;
    }
    return chunks;
}

// False for anything but 8-bit RGB without interlace.
inline bool ReadPicture(const std::string& path, Picture* picture) {
    std::string packed;
    for (const PngChunk& c : PngChunks(path)) {
        if (c.type == "IHDR") {
            // Depth 8, colour type 2 (RGB), then compression, filter and interlace 0. The explicit
            // length 5 keeps the NULs of the literal.
            if (c.data.size() != 13 ||
                c.data.substr(8, 5) != std::string("\x08\x02\x00\x00\x00", 5))
                return false;
            picture->width = static_cast<int>(Be32(c.data, 0));
            picture->height = static_cast<int>(Be32(c.data, 4));
        } else if (c.type == "IDAT") {
            // The IDAT chunks hold one zlib stream in pieces, so they are joined before inflating.
            // Later frames of an animation lie in fdAT chunks, which are passed over.
            packed += c.data;
        }
    }
    // A filter byte precedes each row in the inflated data: a 2 x 2 picture has rows of 6 bytes
    // and inflates to 14.
    std::size_t row = static_cast<std::size_t>(picture->width) * 3;
    std::string raw((row + 1) * static_cast<std::size_t>(picture->height), '\0');
    uLongf size = static_cast<uLongf>(raw.size());
    // The data must inflate to exactly the expected size: more makes uncompress fail, less leaves
    // size short.
    if (picture->width <= 0 ||
        uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
                   reinterpret_cast<const Bytef*>(packed.data()),
                   static_cast<uLong>(packed.size())) != Z_OK ||
        size != raw.size())
        return false;
    picture->rgb.assign(row * static_cast<std::size_t>(picture->height), 0);
    for (int y = 0; y < picture->height; ++y) {
        const auto* in = reinterpret_cast<const std::uint8_t*>(raw.data()) + y * (row + 1);
        std::uint8_t* out = picture->rgb.data() + y * row;
        // Prediction works from decoded bytes, so this points into the output and not into the
        // filtered input.
        const std::uint8_t* up = y > 0 ? out - row : nullptr;
        for (std::size_t i = 0; i < row; ++i) {
            int a = i >= 3 ? out[i - 3] : 0;
            int b = up ? up[i] : 0;
            int c = up && i >= 3 ? up[i - 3] : 0;
            int pred = 0;
            switch (in[0]) {
            case 0:
                break;
            case 1:
                pred = a;
                break;
            case 2:
                pred = b;
                break;
            case 3:
                pred = (a + b) / 2;
                break;
            case 4: {
                // The Paeth predictor takes the neighbour nearest to a + b - c, ties going to a,
                // then b. For a 10, b 20, c 15 the distances are 5, 5 and 0, so c is taken.
                int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            default:
                return false;
            }
            // The sum wraps modulo 256, as the filters require: 250 + 10 gives 4.
            out[i] = static_cast<std::uint8_t>(in[1 + i] + pred);
        }
    }
    return true;
}

} // namespace qzwtest

#endif
