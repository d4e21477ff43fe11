// live_window_plugin.h - the boundary between the tool and its live-window plugin
// (qzw_live_window.so), which alone links the display library: the tool loads it only for
// `about --window`, so no other command pays for loading X11.
//
// The boundary is plain C: the tool and the plugin may each carry their own copy of the C++
// runtime, so no C++ object, allocation or exception crosses it. The tool hands the plugin
// its machine as a table of callbacks; the plugin hands back one table of entries.
#ifndef QZW_TOOLS_LIVE_WINDOW_PLUGIN_H
#define QZW_TOOLS_LIVE_WINDOW_PLUGIN_H

#include <win16/win16.h>

#include <cstddef>
#include <cstdint>

extern "C" {

// The emulated machine as the plugin drives it: live::Machine's members, in C.
struct QzwLiveMachine {
    void* context;
    std::uint64_t (*change_count)(void* context);
    // The whole screen, RGB rows top-down; the pixels stay the tool's and stay valid until
    // the next call.
    const std::uint8_t* (*capture)(void* context, int* width, int* height);
    void (*key)(void* context, WORD vk, int down);
    void (*pointer_move)(void* context, SHORT x, SHORT y);
    void (*pointer_button)(void* context, int down);
    void (*clock_to)(void* context, DWORD milliseconds);
};

// What the plugin provides. `version` is kQzwLiveWindowVersion of the plugin's build; the
// tool refuses a plugin of another version.
struct QzwLiveWindowEntries {
    int version;
    // A window of width x height; nullptr with a NUL-terminated message in
    // error[0..error_size) when there is none (no display, or it cannot show the screen).
    void* (*open)(int width, int height, const char* title, char* error, std::size_t error_size);
    // live::Window::Pump: nonzero while the display is there.
    int (*pump)(void* window, const QzwLiveMachine* machine, int wait_ms);
    void (*close)(void* window);
};

// The plugin's one exported symbol.
const QzwLiveWindowEntries* qzw_live_window_entries(void);
}

constexpr int kQzwLiveWindowVersion = 1;
constexpr char kQzwLiveWindowEntriesName[] = "qzw_live_window_entries";
constexpr char kQzwLiveWindowPluginName[] = "qzw_live_window.so";

#endif
