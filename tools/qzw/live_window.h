// live_window.h - the emulated screen in a window of the host's display, with the host's
// keyboard and pointer fed back into the emulation and the emulated clock following real
// time. The host side is the plugin built from live_window_x11.cpp, which Window::Open loads
// (live_window.cpp): only `about --window` loads the display library.
#ifndef QZW_TOOLS_LIVE_WINDOW_H
#define QZW_TOOLS_LIVE_WINDOW_H

#include <win16/win16.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qzw::live {

// What a live window shows and feeds: the emulated machine's screen and its input.
class Machine {
public:
    virtual ~Machine() = default;
    // Moves whenever the screen's pixels changed.
    virtual std::uint64_t ChangeCount() = 0;
    // The whole screen: RGB, 3 bytes a pixel, rows top-down.
    virtual void Capture(int* width, int* height, std::vector<std::uint8_t>* rgb) = 0;
    // A platform virtual key went down or up (VK_MENU is Alt).
    virtual void Key(WORD vk, bool down) = 0;
    // The pointer, in screen pixels.
    virtual void PointerMove(SHORT x, SHORT y) = 0;
    virtual void PointerButton(bool down) = 0; // the left button
    // Real time since the window opened, in milliseconds: the emulated clock catches up.
    virtual void ClockTo(DWORD milliseconds) = 0;
};

class Window {
public:
    // A window of the screen's size on the display $DISPLAY names; nullptr with a one-line
    // *error when there is no display or the plugin does not load.
    static std::unique_ptr<Window> Open(int width, int height, const std::string& title,
                                        std::string* error);
    virtual ~Window() = default;
    // Takes the events that came within `wait_ms` milliseconds and feeds them to `machine`,
    // lets its clock follow real time, and redraws when its screen changed. False once the
    // display is gone; closing the window arrives as the Escape key.
    virtual bool Pump(Machine& machine, int wait_ms) = 0;
};

} // namespace qzw::live

#endif
