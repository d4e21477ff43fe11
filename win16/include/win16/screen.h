// screen.h - the emulated screen as pictures, for tests, the tool and live views: what
// the platform itself does not offer. Not a platform call: the library never includes this.
#ifndef WIN16_SCREEN_H
#define WIN16_SCREEN_H

#include <win16/win16.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace win16::screen {

// RGB pixels, 3 bytes each (red, green, blue), rows top-down.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    // The pixel as a COLORREF; (x, y) must lie inside the image.
    COLORREF At(int x, int y) const {
        const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
        return RGB(p[0], p[1], p[2]);
    }
};

// The whole screen of the booted world (white after each Boot, at the world's size and
// with the world's colours), or the part of `area` (screen pixels, e.g. a window's
// rectangle) that lies on it: an area wholly off the screen gives an empty image.
Image Capture();
Image Capture(const RECT& area);

// Grows by one at every drawing call that changed the screen's pixels; a live view
// redraws when it moved.
std::uint64_t ChangeCount();

// PNG files, 8-bit RGB. False with one line naming the file and the reason in *error;
// WritePng leaves no half-written file behind (see PictureTarget).
bool WritePng(const Image& image, const std::string& path, std::string* error);

// The file that a picture given as `path` is written to. A regular file, or a new name, is
// replaced by renaming a temporary file beside it over it once the picture is whole
// (*in_place false); through a symbolic link, the file the link names (made if missing).
// Anything else that exists but a directory (a device such as /dev/stdout, a FIFO), and the
// file that is the process's own stdout or stderr, is written to as it is (*in_place true):
// renaming over it would put a plain file in its stead, or lose what goes to the stream.
std::string PictureTarget(const std::string& path, bool* in_place);
// Opens for writing a target that PictureTarget gives as written in place: through this
// process's own stdout or stderr when it is that (after what was printed there), else by
// its name. nullptr, with errno, when it cannot be opened.
std::FILE* OpenInPlace(const std::string& target);
bool ReadPng(const std::string& path, Image* image, std::string* error);

} // namespace win16::screen

#endif
