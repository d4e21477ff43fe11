// packed_dib.h - the checks a bitmap resource (a packed DIB) passes before the platform
// keeps it, and the base64 text that module files carry it in. The loader reads bitmaps of
// module files and the resource compiler reads .bmp files through these same routines, so
// the two can never disagree about what a bitmap resource is.
//
// A packed DIB is a BITMAPINFOHEADER (40 bytes) or a BITMAPCOREHEADER (12 bytes), its
// colour table (biClrUsed entries, or 2^bits when that is 0, for 1, 4 and 8 bits; none or
// biClrUsed for 24; 4 bytes an entry, 3 with a core header), then bottom-up rows of pixels,
// each padded to 4 bytes. Only what the platform draws is taken: one plane, 1, 4, 8 or 24
// bits, no compression, widths and heights of 1 to 32767. Bytes after the last row are
// allowed (files often pad).
#ifndef WIN16_KERNEL_PACKED_DIB_H
#define WIN16_KERNEL_PACKED_DIB_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace win16 {

constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kCoreHeaderBytes = 12;

inline std::uint32_t DibWord(std::string_view bytes, std::size_t at) {
    return std::uint32_t(static_cast<unsigned char>(bytes[at])) |
           std::uint32_t(static_cast<unsigned char>(bytes[at + 1])) << 8;
}
inline std::uint32_t DibDword(std::string_view bytes, std::size_t at) {
    return DibWord(bytes, at) | DibWord(bytes, at + 2) << 16;
}

// What a DIB's header says about the data after it.
struct DibLayout {
    std::uint32_t header = 0;      // 40 or 12
    std::int64_t width = 0;        // pixels
    std::int64_t height = 0;       // rows, bottom-up
    std::uint32_t bits = 0;        // a pixel
    std::uint32_t table_bytes = 0; // the colour table after the header
    std::int64_t row_bytes = 0;    // a row, padded to 4 bytes
};

// Reads and checks the header at the start of `bytes` (only the header need be there):
// nullptr, or what is wrong with it.
inline const char* ReadDibLayout(std::string_view bytes, DibLayout* out) {
    if (bytes.size() < 4) return "bitmap shorter than its header";
    const std::uint32_t header = DibDword(bytes, 0);
    if (header != kInfoHeaderBytes && header != kCoreHeaderBytes)
        return "bitmap header is neither 40 nor 12 bytes";
    if (bytes.size() < header) return "bitmap shorter than its header";
    std::int64_t width, height;
    std::uint32_t planes, bits, colours;
    std::uint32_t entry_bytes = 4;
    if (header == kInfoHeaderBytes) {
        width = std::int32_t(DibDword(bytes, 4));
        height = std::int32_t(DibDword(bytes, 8));
        planes = DibWord(bytes, 12);
        bits = DibWord(bytes, 14);
        if (DibDword(bytes, 16) != 0) return "compressed bitmaps are not supported";
        colours = DibDword(bytes, 32);
    } else {
        width = DibWord(bytes, 4);
        height = DibWord(bytes, 6);
        planes = DibWord(bytes, 8);
        bits = DibWord(bytes, 10);
        colours = 0;
        entry_bytes = 3;
    }
    if (width < 1 || width > 32767 || height < 1 || height > 32767)
        return "bitmap width or height outside 1-32767";
    if (planes != 1) return "bitmap with other than one plane";
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return "bitmap bit count other than 1, 4, 8 or 24";
    if (bits <= 8) {
        if (colours == 0) colours = 1u << bits;
        if (colours > (1u << bits)) return "bitmap colour table larger than its bit count allows";
    } else if (colours > 256) {
        return "bitmap colour table over 256 entries";
    }
    *out = {header, width, height, bits, colours * entry_bytes, (width * bits + 31) / 32 * 4};
    return nullptr;
}

// nullptr when `bytes` hold a packed DIB as described above, else what is wrong with it.
inline const char* CheckPackedDib(std::string_view bytes) {
    DibLayout layout;
    if (const char* fault = ReadDibLayout(bytes, &layout)) return fault;
    const std::int64_t need =
        std::int64_t(layout.header) + layout.table_bytes + layout.row_bytes * layout.height;
    if (std::int64_t(bytes.size()) < need) return "bitmap rows run past its data";
    return nullptr;
}

// The value of each byte as a base64 digit, or -1.
struct Base64Digits {
    signed char value[256];
    constexpr Base64Digits() : value() {
        for (int i = 0; i < 256; ++i)
            value[i] = -1;
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    }
};
inline constexpr Base64Digits kBase64Digits;

// Standard base64 (RFC 4648, "=" padding, no line breaks): false for anything else,
// bits left over in the last character included.
inline bool DecodeBase64(std::string_view text, std::string* out) {
    out->clear();
    if (text.size() % 4 != 0) return false;
    out->resize(text.size() / 4 * 3);
    char* to = out->data();
    const signed char* digit = kBase64Digits.value;
    const std::size_t full = text.empty() ? 0 : text.size() - 4; // the last group may pad
    for (std::size_t i = 0; i < full; i += 4) {
        const int a = digit[static_cast<unsigned char>(text[i])];
        const int b = digit[static_cast<unsigned char>(text[i + 1])];
        const int c = digit[static_cast<unsigned char>(text[i + 2])];
        const int d = digit[static_cast<unsigned char>(text[i + 3])];
        if ((a | b | c | d) < 0) return false;
        const std::uint32_t group = std::uint32_t(a) << 18 | std::uint32_t(b) << 12 |
                                    std::uint32_t(c) << 6 | std::uint32_t(d);
        *to++ = char(group >> 16);
        *to++ = char(group >> 8 & 0xFF);
        *to++ = char(group & 0xFF);
    }
    if (text.empty()) return true;
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
        const char c = text[full + std::size_t(k)];
        if (c == '=' && k >= 2) {
            v[k] = 0;
            ++pad;
            continue;
        }
        if (pad != 0) return false; // data after "="
        v[k] = digit[static_cast<unsigned char>(c)];
        if (v[k] < 0) return false;
    }
    const std::uint32_t group = std::uint32_t(v[0]) << 18 | std::uint32_t(v[1]) << 12 |
                                std::uint32_t(v[2]) << 6 | std::uint32_t(v[3]);
    if ((pad == 1 && (group & 0xFF) != 0) || (pad == 2 && (group & 0xFFFF) != 0)) return false;
    *to++ = char(group >> 16);
    if (pad < 2) *to++ = char(group >> 8 & 0xFF);
    if (pad < 1) *to++ = char(group & 0xFF);
    out->resize(std::size_t(to - out->data()));
    return true;
}

inline std::string EncodeBase64(std::string_view bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        out.push_back(kAlphabet[group >> 18 & 63]);
        out.push_back(kAlphabet[group >> 12 & 63]);
        out.push_back(n > 1 ? kAlphabet[group >> 6 & 63] : '=');
        out.push_back(n > 2 ? kAlphabet[group & 63] : '=');
    }
    return out;
}

} // namespace win16

#endif
