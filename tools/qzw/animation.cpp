// Animated PNG files (APNG) of the About box's frames: every frame whole, 8-bit RGB, written
// as it comes into a file beside the target that is renamed into place once the last frame
// is in, so that a failed run leaves no half-written file; a device or FIFO is written as it
// is (win16::screen::PictureTarget). (libpng writes no animations.)
//
// zlib is loaded when the first animation is opened: no other command loads it.
#include "tools/qzw/about_box.h"

#include <zlib.h>

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <type_traits>

namespace qzw {
namespace {

constexpr char kZlibName[] = "libz.so.1"; // zlib's library name since its version 1.0

// The routines of zlib used here.
struct ZlibLibrary {
    decltype(&::compressBound) compress_bound = nullptr;
    decltype(&::compress2) compress2 = nullptr;
    decltype(&::crc32) crc32 = nullptr;
};

// zlib, loaded once and kept for the rest of the process; nullptr, with the reason in
// *error, when it does not load.
const ZlibLibrary* Zlib(std::string* error) {
    static std::string failure;
    static const ZlibLibrary* loaded = []() -> const ZlibLibrary* {
        void* handle = dlopen(kZlibName, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = dlerror();
            failure = why != nullptr ? why : kZlibName;
            return nullptr;
        }
        static ZlibLibrary zlib;
        const char* missing = nullptr;
        auto fetch = [&](auto* slot, const char* name) {
            void* routine = dlsym(handle, name);
            if (routine == nullptr && missing == nullptr) missing = name;
            *slot = reinterpret_cast<std::remove_pointer_t<decltype(slot)>>(routine);
        };
        fetch(&zlib.compress_bound, "compressBound");
        fetch(&zlib.compress2, "compress2");
        fetch(&zlib.crc32, "crc32");
        if (missing != nullptr) {
            failure = std::string(kZlibName) + " has no " + missing;
            dlclose(handle);
            return nullptr;
        }
        return &zlib;
    }();
    if (loaded == nullptr && error != nullptr) *error = failure;
    return loaded;
}

void Put32(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

void Put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

} // namespace

AnimatedPng::~AnimatedPng() {
    if (file_ != nullptr) {
        std::fclose(file_);
        std::error_code ignored;
        if (!in_place_) std::filesystem::remove(temporary_, ignored);
    }
}

bool AnimatedPng::Open(const std::string& path, int width, int height, int frames, int delay_ms,
                       std::string* error) {
    path_ = path;
    target_ = win16::screen::PictureTarget(path, &in_place_);
    temporary_ = in_place_ ? target_ : target_ + ".part";
    width_ = width;
    height_ = height;
    frames_ = frames;
    delay_ms_ = delay_ms;
    if (width <= 0 || height <= 0 || frames <= 0) {
        *error = path + ": nothing to animate";
        return false;
    }
    std::string why;
    if (Zlib(&why) == nullptr) {
        *error = path + ": cannot be written (" + why + ")";
        return false;
    }
    file_ = in_place_ ? win16::screen::OpenInPlace(target_) : std::fopen(temporary_.c_str(), "wb");
    if (file_ == nullptr) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    std::string header("\x89PNG\r\n\x1a\n", 8);
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) return Failed(error);
    std::string ihdr;
    Put32(ihdr, static_cast<std::uint32_t>(width));
    Put32(ihdr, static_cast<std::uint32_t>(height));
    ihdr += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace
    if (!Chunk("IHDR", ihdr)) return Failed(error);
    std::string actl;
    Put32(actl, static_cast<std::uint32_t>(frames));
    Put32(actl, 0); // played for ever
    return Chunk("acTL", actl) || Failed(error);
}

bool AnimatedPng::Add(const win16::screen::Image& frame, std::string* error) {
    if (file_ == nullptr) return false;
    if (frame.width != width_ || frame.height != height_ || written_ >= frames_) {
        *error = path_ + ": the frames differ in size or number";
        return false;
    }
    std::string fctl;
    Put32(fctl, sequence_++);
    Put32(fctl, static_cast<std::uint32_t>(width_));
    Put32(fctl, static_cast<std::uint32_t>(height_));
    Put32(fctl, 0); // at the top left
    Put32(fctl, 0);
    Put16(fctl, static_cast<std::uint16_t>(delay_ms_));
    Put16(fctl, 1000);
    fctl += std::string("\x00\x00", 2); // no disposal, no blending: each frame is whole
    if (!Chunk("fcTL", fctl)) return Failed(error);

    // Rows with filter type 0, deflated.
    std::string raw;
    std::size_t row = static_cast<std::size_t>(width_) * 3;
    raw.reserve((row + 1) * static_cast<std::size_t>(height_));
    for (int y = 0; y < height_; ++y) {
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(frame.rgb.data()) + y * row, row);
    }
    const ZlibLibrary& zlib = *Zlib(nullptr); // loaded by Open
    uLongf size = zlib.compress_bound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    if (zlib.compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                       reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                       6) != Z_OK)
        return Failed(error);
    packed.resize(size);
    bool ok;
    if (written_ == 0) {
        ok = Chunk("IDAT", packed); // the first frame is also the still picture
    } else {
        std::string fdat;
        Put32(fdat, sequence_++);
        fdat += packed;
        ok = Chunk("fdAT", fdat);
    }
    if (!ok) return Failed(error);
    ++written_;
    return true;
}

bool AnimatedPng::Close(std::string* error) {
    if (file_ == nullptr) return false;
    if (written_ != frames_) {
        *error = path_ + ": the frames differ in size or number";
        return false;
    }
    if (!Chunk("IEND", "")) return Failed(error);
    bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    std::error_code ec;
    if (ok && !in_place_) std::filesystem::rename(temporary_, target_, ec);
    if (!ok || ec) {
        if (!in_place_) std::filesystem::remove(temporary_, ec);
        *error = path_ + ": cannot be written";
        return false;
    }
    return true;
}

bool AnimatedPng::Chunk(const char* type, const std::string& data) {
    std::string out;
    Put32(out, static_cast<std::uint32_t>(data.size()));
    out += std::string(type, 4);
    out += data;
    uLong crc = Zlib(nullptr)->crc32(0, reinterpret_cast<const Bytef*>(out.data() + 4),
                                     static_cast<uInt>(out.size() - 4));
    Put32(out, static_cast<std::uint32_t>(crc));
    return std::fwrite(out.data(), 1, out.size(), file_) == out.size();
}

bool AnimatedPng::Failed(std::string* error) {
    *error = path_ + ": cannot be written";
    return false;
}

} // namespace qzw
