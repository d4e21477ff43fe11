// about_box.h - the About box as the tool shows it: ABOUTQZW run with a script of input
// (keys, pointer touches of the OK button, credits clock ticks) fed from the platform's idle
// hook while the modal box waits, or with a live window of the host's display.
#ifndef QZW_TOOLS_ABOUT_BOX_H
#define QZW_TOOLS_ABOUT_BOX_H

#include "tools/qzw/commands.h"

#include <win16/screen.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qzw {

struct AboutRequest {
    std::string text;      // the About text, as given to ABOUTQZW
    std::string keys;      // "alt+J,alt+D,alt+M": typed into the box first
    int hover_ok = 0;      // then the pointer moves onto the OK button this many times
    int ticks = 0;         // then the credits clock runs this many timer periods
    std::string png;       // the box as it stands then, as a PNG ("" = none)
    std::string frames;    // a directory for every frame of the ticks ("" = none)
    std::string animation; // the same frames as one animated PNG ("" = none)
    bool progress = false; // a progress line on stderr while frames are written
    bool window = false;   // show the screen in a window of the host's display instead
};

struct AboutOutcome {
    // The lines the box shows, as its controls hold them (code page 1252).
    std::string product;
    bool has_version = false;
    std::string version;
    std::vector<std::string> copyright; // one or two lines
    RECT box{};                         // the box's rectangle on the screen when it opened
    RECT ok{};                          // its OK button's
    std::vector<POINT> moves;           // where the box stood after each pointer touch
    int frames = 0;                     // frames kept (--frames, --animation)
    SHORT result = -1;                  // what ABOUTQZW returned
};

// An animated PNG written frame by frame; the file appears only when Close succeeds.
class AnimatedPng {
public:
    AnimatedPng() = default;
    AnimatedPng(const AnimatedPng&) = delete;
    AnimatedPng& operator=(const AnimatedPng&) = delete;
    ~AnimatedPng();
    // `frames` frames of width x height, each shown `delay_ms` milliseconds.
    bool Open(const std::string& path, int width, int height, int frames, int delay_ms,
              std::string* error);
    bool Add(const win16::screen::Image& frame, std::string* error);
    bool Close(std::string* error);

private:
    bool Chunk(const char* type, const std::string& data);
    bool Failed(std::string* error);

    std::string path_;
    std::string target_;    // the file written, through links
    std::string temporary_; // target_ itself when in_place_
    bool in_place_ = false;
    std::FILE* file_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int frames_ = 0;
    int delay_ms_ = 0;
    int written_ = 0;
    std::uint32_t sequence_ = 0;
};

// Runs the About box once. False with a one-line *error when the box could not be driven
// (no box came up, a key list or file that cannot be used, no display for a window);
// *display_missing tells the last case apart.
bool ShowAbout(const Library& lib, const AboutRequest& request, AboutOutcome* outcome,
               std::string* error, bool* display_missing = nullptr);

} // namespace qzw

#endif
