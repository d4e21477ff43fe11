// host_png.cpp - HOST CODE: PNG files of screen pictures through libpng, for screen.h. A
// picture is written to a temporary file beside the target and renamed over it, so that a
// failed write leaves no half-written file; a device or a FIFO is written as it is.
//
// libpng (with zlib and libm, which it needs) is loaded the first time a picture is read or
// written, by its library name from the system's library directories: most processes never
// make a picture and so never pay for loading it.
#include <win16/screen.h>

#include <png.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>

namespace win16::screen {
namespace {

#define WIN16_PNG_TEXT(x) #x
#define WIN16_PNG_NAME(n) "libpng" WIN16_PNG_TEXT(n) ".so." WIN16_PNG_TEXT(n)
// The library of the headers built with, e.g. libpng16.so.16.
constexpr char kLibraryName[] = WIN16_PNG_NAME(PNG_LIBPNG_VER_DLLNUM);

// The routines of libpng used here.
struct PngLibrary {
    decltype(&png_image_write_to_file) write_to_file = nullptr;
    decltype(&png_image_write_to_stdio) write_to_stdio = nullptr;
    decltype(&png_image_begin_read_from_file) begin_read_from_file = nullptr;
    decltype(&png_image_finish_read) finish_read = nullptr;
    decltype(&png_image_free) free = nullptr;
};

// libpng, loaded once and kept for the rest of the process; nullptr, with the reason in
// *error, when it does not load.
const PngLibrary* Png(std::string* error) {
    static std::string failure;
    static const PngLibrary* loaded = []() -> const PngLibrary* {
        void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = dlerror();
            failure = why != nullptr ? why : kLibraryName;
            return nullptr;
        }
        static PngLibrary png;
        const char* missing = nullptr;
        auto fetch = [&](auto* slot, const char* name) {
            void* routine = dlsym(handle, name);
            if (routine == nullptr && missing == nullptr) missing = name;
            *slot = reinterpret_cast<std::remove_pointer_t<decltype(slot)>>(routine);
        };
        fetch(&png.write_to_file, "png_image_write_to_file");
        fetch(&png.write_to_stdio, "png_image_write_to_stdio");
        fetch(&png.begin_read_from_file, "png_image_begin_read_from_file");
        fetch(&png.finish_read, "png_image_finish_read");
        fetch(&png.free, "png_image_free");
        if (missing != nullptr) {
            failure = std::string(kLibraryName) + " has no " + missing;
            dlclose(handle);
            return nullptr;
        }
        return &png;
    }();
    if (loaded == nullptr) *error = failure;
    return loaded;
}

} // namespace

bool WritePng(const Image& image, const std::string& path, std::string* error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
        *error = path + ": cannot write an empty or malformed picture";
        return false;
    }
    std::string why;
    const PngLibrary* lib = Png(&why);
    if (lib == nullptr) {
        *error = path + ": cannot write PNG (" + why + ")";
        return false;
    }
    bool in_place = false;
    std::string target = PictureTarget(path, &in_place);
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    if (in_place) { // through a stream of its own: libpng removes a file it failed to write
        std::FILE* file = OpenInPlace(target);
        if (file == nullptr) {
            *error = path + ": cannot write PNG (" + std::strerror(errno) + ")";
            return false;
        }
        bool written = lib->write_to_stdio(&png, file, 0, image.rgb.data(), 0, nullptr) != 0;
        int cause = written && (std::fflush(file) != 0 || std::ferror(file)) ? errno : 0;
        if (std::fclose(file) != 0 && written && cause == 0) cause = errno;
        if (!written || cause != 0) {
            *error = path + ": cannot write PNG (" +
                     (written ? std::strerror(cause) : std::string(png.message)) + ")";
            return false;
        }
        return true;
    }
    std::string temporary = target + ".tmp";
    if (!lib->write_to_file(&png, temporary.c_str(), 0, image.rgb.data(), 0, nullptr)) {
        *error = path + ": cannot write PNG (" + png.message + ")";
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        *error = path + ": cannot write PNG (" + std::strerror(errno) + ")";
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

namespace {

// 1 or 2 when `path` is the file (or pipe, or device) open as this process's stdout or
// stderr; else -1.
int StandardStreamOf(const std::string& path) {
    struct stat target, standard;
    if (stat(path.c_str(), &target) != 0) return -1;
    for (int fd : {1, 2})
        if (fstat(fd, &standard) == 0 && standard.st_dev == target.st_dev &&
            standard.st_ino == target.st_ino)
            return fd;
    return -1;
}

} // namespace

std::FILE* OpenInPlace(const std::string& target) {
    int fd = StandardStreamOf(target);
    if (fd < 0) return std::fopen(target.c_str(), "wb");
    // Through the stream itself, after what was printed there: a second open would start
    // at its own offset (and truncate a file), and go before text still in the buffer.
    std::fflush(fd == 1 ? stdout : stderr);
    int copy = dup(fd);
    std::FILE* file = copy >= 0 ? fdopen(copy, "wb") : nullptr;
    if (file == nullptr && copy >= 0) close(copy);
    return file;
}

std::string PictureTarget(const std::string& path, bool* in_place) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::file_status status = fs::status(path, ec); // through links, /dev/stdout's too
    *in_place =
        !ec && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
    // The file that is this process's own stdout or stderr (/dev/stdout into a file, say) is
    // open there: replacing it would lose what the process writes to it.
    if (!*in_place && StandardStreamOf(path) >= 0) *in_place = true;
    if (*in_place || !fs::is_symlink(fs::symlink_status(path, ec))) return path;
    fs::path named = fs::canonical(path, ec);
    if (ec) { // a link to a name not made yet: that name
        fs::path to = fs::read_symlink(path, ec);
        named = to.is_absolute() ? to : fs::path(path).parent_path() / to;
    }
    return ec ? path : named.string();
}

bool ReadPng(const std::string& path, Image* image, std::string* error) {
    std::string why;
    const PngLibrary* lib = Png(&why);
    if (lib == nullptr) {
        *error = path + ": cannot read PNG (" + why + ")";
        return false;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!lib->begin_read_from_file(&png, path.c_str())) {
        *error = path + ": cannot read PNG (" + png.message + ")";
        return false;
    }
    // Pictures of screens: far larger ones are refused rather than held in memory.
    if (static_cast<unsigned long long>(png.width) * png.height > 64ull * 1024 * 1024) {
        *error = path + ": cannot read PNG (too large)";
        lib->free(&png);
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    Image read;
    read.width = static_cast<int>(png.width);
    read.height = static_cast<int>(png.height);
    read.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!lib->finish_read(&png, nullptr, read.rgb.data(), 0, nullptr)) {
        *error = path + ": cannot read PNG (" + png.message + ")";
        lib->free(&png);
        return false;
    }
    *image = std::move(read);
    return true;
}

} // namespace win16::screen
