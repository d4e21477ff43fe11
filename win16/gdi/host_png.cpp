// host_png.cpp - HOST CODE: PNG files of screen pictures through libpng, for screen.h. A
// picture is written to a temporary file beside the target and renamed over it, so that a
// failed write leaves no half-written file.
#include <win16/screen.h>

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace win16::screen {

bool WritePng(const Image& image, const std::string& path, std::string* error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
        *error = path + ": cannot write an empty or malformed picture";
        return false;
    }
    std::string temporary = path + ".tmp";
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, temporary.c_str(), 0, image.rgb.data(), 0, nullptr)) {
        *error = path + ": cannot write PNG (" + png.message + ")";
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = path + ": cannot write PNG (" + std::strerror(errno) + ")";
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool ReadPng(const std::string& path, Image* image, std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        *error = path + ": cannot read PNG (" + png.message + ")";
        return false;
    }
    // Pictures of screens: far larger ones are refused rather than held in memory.
    if (static_cast<unsigned long long>(png.width) * png.height > 64ull * 1024 * 1024) {
        *error = path + ": cannot read PNG (too large)";
        png_image_free(&png);
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    Image read;
    read.width = static_cast<int>(png.width);
    read.height = static_cast<int>(png.height);
    read.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, read.rgb.data(), 0, nullptr)) {
        *error = path + ": cannot read PNG (" + png.message + ")";
        png_image_free(&png);
        return false;
    }
    *image = std::move(read);
    return true;
}

} // namespace win16::screen
