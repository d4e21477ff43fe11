// HOST CODE: the live window on an X11 display, built as the plugin qzw_live_window.so. This
// is the one file of the tool that talks to the display server; it knows the emulation only
// through the callbacks of QzwLiveMachine (live_window_plugin.h).
//
// The screen is drawn 1:1 from the machine's RGB capture into an XImage of the window's
// visual, whenever the machine's change counter moved or the window was exposed. Keys map
// to the platform's virtual keys; Alt reaches the machine as VK_MENU, also when only the
// event's modifier state says it is held (input sent with XSendEvent may carry no separate
// Alt press).
#include "tools/qzw/live_window_plugin.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// Virtual keys the platform header does not name.
constexpr WORD kVkBack = 0x08;
constexpr WORD kVkShift = 0x10;
constexpr WORD kVkControl = 0x11;
constexpr WORD kVkLeft = 0x25;
constexpr WORD kVkUp = 0x26;
constexpr WORD kVkRight = 0x27;
constexpr WORD kVkDown = 0x28;

// The position of a visual's colour mask: its shift and width in bits.
struct Channel {
    int shift = 0;
    int bits = 0;
    unsigned long Put(std::uint8_t value) const {
        unsigned long v = bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8)
                                    : static_cast<unsigned long>(value) >> (8 - bits);
        return v << shift;
    }
};

Channel ChannelOf(unsigned long mask) {
    Channel c;
    if (mask == 0) return c;
    while ((mask & 1) == 0) {
        mask >>= 1;
        ++c.shift;
    }
    while ((mask & 1) != 0) {
        mask >>= 1;
        ++c.bits;
    }
    return c;
}

WORD VirtualKeyOf(unsigned long keysym);

class X11Window {
public:
    X11Window(Display* display, int width, int height)
        : display_(display), width_(width), height_(height),
          start_(std::chrono::steady_clock::now()) {}

    ~X11Window() {
        if (image_ != nullptr) XDestroyImage(image_); // frees the pixel buffer too
        if (gc_ != nullptr) XFreeGC(display_, gc_);
        if (window_ != 0) XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }

    bool Create(const std::string& title, std::string* error) {
        int screen = DefaultScreen(display_);
        XVisualInfo want{};
        want.screen = screen;
        want.visualid = XVisualIDFromVisual(DefaultVisual(display_, screen));
        int count = 0;
        XVisualInfo* info =
            XGetVisualInfo(display_, VisualIDMask | VisualScreenMask, &want, &count);
        if (info == nullptr || count == 0 || info->c_class != TrueColor) {
            if (info != nullptr) XFree(info);
            *error = "the display's default visual is not true colour";
            return false;
        }
        red_ = ChannelOf(info->red_mask);
        green_ = ChannelOf(info->green_mask);
        blue_ = ChannelOf(info->blue_mask);
        int depth = info->depth;
        Visual* visual = info->visual;
        XFree(info);

        window_ =
            XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0,
                                static_cast<unsigned>(width_), static_cast<unsigned>(height_), 0,
                                BlackPixel(display_, screen), WhitePixel(display_, screen));
        XStoreName(display_, window_, title.c_str());
        XSizeHints* hints = XAllocSizeHints();
        if (hints != nullptr) { // a fixed size: the screen is shown 1:1
            hints->flags = PMinSize | PMaxSize;
            hints->min_width = hints->max_width = width_;
            hints->min_height = hints->max_height = height_;
            XSetWMNormalHints(display_, window_, hints);
            XFree(hints);
        }
        delete_atom_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(display_, window_, &delete_atom_, 1);
        XSelectInput(display_, window_,
                     ExposureMask | KeyPressMask | KeyReleaseMask | PointerMotionMask |
                         ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
        gc_ = XCreateGC(display_, window_, 0, nullptr);

        auto* pixels =
            static_cast<char*>(std::calloc(static_cast<std::size_t>(width_) * height_, 4));
        if (pixels == nullptr) {
            *error = "out of memory for the window's picture";
            return false;
        }
        image_ = XCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, 0, pixels,
                              static_cast<unsigned>(width_), static_cast<unsigned>(height_), 32, 0);
        if (image_ == nullptr) {
            std::free(pixels);
            *error = "the display cannot hold the window's picture";
            return false;
        }
        XMapWindow(display_, window_);
        XFlush(display_);
        return true;
    }

    bool Pump(const QzwLiveMachine& machine, int wait_ms) {
        if (XPending(display_) == 0) {
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            if (poll(&fd, 1, wait_ms) > 0 && (fd.revents & (POLLERR | POLLHUP)) != 0) return false;
        }
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            Handle(machine, event);
        }
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start_);
        machine.clock_to(machine.context, static_cast<DWORD>(elapsed.count()));
        if (machine.change_count(machine.context) != shown_ || exposed_) Draw(machine);
        XFlush(display_);
        return true;
    }

private:
    void Handle(const QzwLiveMachine& machine, XEvent& event) {
        switch (event.type) {
        case Expose:
            exposed_ = true;
            break;
        case KeyPress:
        case KeyRelease: {
            bool down = event.type == KeyPress;
            WORD vk = VirtualKeyOf(XLookupKeysym(&event.xkey, 0));
            if (vk == VK_MENU) {
                if (alt_ != down) machine.key(machine.context, vk, down);
                alt_ = down;
            } else {
                SyncAlt(machine, (event.xkey.state & Mod1Mask) != 0, down);
                if (vk != 0) machine.key(machine.context, vk, down);
            }
            break;
        }
        case MotionNotify:
            machine.pointer_move(machine.context, static_cast<SHORT>(event.xmotion.x),
                                 static_cast<SHORT>(event.xmotion.y));
            break;
        case ButtonPress:
        case ButtonRelease:
            if (event.xbutton.button == Button1) {
                machine.pointer_move(machine.context, static_cast<SHORT>(event.xbutton.x),
                                     static_cast<SHORT>(event.xbutton.y));
                machine.pointer_button(machine.context, event.type == ButtonPress);
            }
            break;
        case ClientMessage:
            if (static_cast<Atom>(event.xclient.data.l[0]) == delete_atom_) {
                machine.key(machine.context, VK_ESCAPE, 1);
                machine.key(machine.context, VK_ESCAPE, 0);
            }
            break;
        default:
            break;
        }
    }

    // The event says whether Alt is held (for a press, before this key); when the machine
    // was not told, it is told now.
    void SyncAlt(const QzwLiveMachine& machine, bool held, bool press) {
        if (!press) return; // a release keeps the state of its press
        if (held != alt_) {
            alt_ = held;
            machine.key(machine.context, VK_MENU, held);
        }
    }

    void Draw(const QzwLiveMachine& machine) {
        shown_ = machine.change_count(machine.context);
        exposed_ = false;
        int w = 0;
        int h = 0;
        const std::uint8_t* rgb = machine.capture(machine.context, &w, &h);
        if (rgb == nullptr) w = h = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                unsigned long pixel = 0;
                if (x < w && y < h) {
                    const std::uint8_t* p = rgb + (static_cast<std::size_t>(y) * w + x) * 3;
                    pixel = red_.Put(p[0]) | green_.Put(p[1]) | blue_.Put(p[2]);
                }
                XPutPixel(image_, x, y, pixel);
            }
        XPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(width_),
                  static_cast<unsigned>(height_));
    }

    Display* display_;
    int width_;
    int height_;
    std::chrono::steady_clock::time_point start_;
    ::Window window_ = 0;
    GC gc_ = nullptr;
    XImage* image_ = nullptr;
    Atom delete_atom_ = 0;
    Channel red_, green_, blue_;
    std::uint64_t shown_ = ~std::uint64_t{0};
    bool exposed_ = true;
    bool alt_ = false;
};

WORD VirtualKeyOf(unsigned long keysym) {
    if (keysym >= XK_a && keysym <= XK_z) return static_cast<WORD>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z) return static_cast<WORD>('A' + (keysym - XK_A));
    if (keysym >= XK_0 && keysym <= XK_9) return static_cast<WORD>('0' + (keysym - XK_0));
    switch (keysym) {
    case XK_Return:
    case XK_KP_Enter:
        return VK_RETURN;
    case XK_Escape:
        return VK_ESCAPE;
    case XK_Tab:
    case XK_ISO_Left_Tab:
        return VK_TAB;
    case XK_space:
        return VK_SPACE;
    case XK_BackSpace:
        return kVkBack;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
        return VK_MENU;
    case XK_Shift_L:
    case XK_Shift_R:
        return kVkShift;
    case XK_Control_L:
    case XK_Control_R:
        return kVkControl;
    case XK_Left:
        return kVkLeft;
    case XK_Up:
        return kVkUp;
    case XK_Right:
        return kVkRight;
    case XK_Down:
        return kVkDown;
    default:
        return 0;
    }
}

void CopyError(const char* message, char* error, std::size_t error_size) {
    if (error_size > 0) std::snprintf(error, error_size, "%s", message);
}

// Nothing thrown here may cross into the tool: it would meet another C++ runtime.
void* Open(int width, int height, const char* title, char* error, std::size_t error_size) {
    try {
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || name[0] == '\0') {
            CopyError("no display for --window: DISPLAY is not set", error, error_size);
            return nullptr;
        }
        Display* display = XOpenDisplay(name);
        if (display == nullptr) {
            std::string message =
                std::string("no display for --window: cannot open the display \"") + name + "\"";
            CopyError(message.c_str(), error, error_size);
            return nullptr;
        }
        std::unique_ptr<X11Window> window(new (std::nothrow) X11Window(display, width, height));
        if (window == nullptr) {
            XCloseDisplay(display);
            CopyError("out of memory for the window", error, error_size);
            return nullptr;
        }
        std::string message;
        if (!window->Create(title, &message)) {
            CopyError(message.c_str(), error, error_size);
            return nullptr;
        }
        return window.release();
    } catch (const std::bad_alloc&) {
        CopyError("out of memory for the window", error, error_size);
        return nullptr;
    }
}

int Pump(void* window, const QzwLiveMachine* machine, int wait_ms) {
    return static_cast<X11Window*>(window)->Pump(*machine, wait_ms) ? 1 : 0;
}

void Close(void* window) {
    delete static_cast<X11Window*>(window);
}

constexpr QzwLiveWindowEntries kEntries{kQzwLiveWindowVersion, Open, Pump, Close};

} // namespace

extern "C" __attribute__((visibility("default"))) const QzwLiveWindowEntries*
qzw_live_window_entries(void) {
    return &kEntries;
}
