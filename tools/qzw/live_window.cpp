// The tool's side of the live window: the plugin that holds the display code is loaded the
// first time a window opens, from beside the program (the build tree) or from the installed
// plugin directory, found from the program's own path (never from the working directory or
// the environment). The machine reaches the plugin as a table of callbacks.
#include "tools/qzw/live_window.h"

#include "tools/qzw/live_window_plugin.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qzw::live {
namespace {

namespace fs = std::filesystem;

// The plugin's entries; loaded once and kept for the rest of the process.
const QzwLiveWindowEntries* LoadPlugin(std::string* error) {
    static const QzwLiveWindowEntries* loaded = nullptr;
    if (loaded != nullptr) return loaded;
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        *error = "the live window cannot be found: /proc/self/exe: " + ec.message();
        return nullptr;
    }
    fs::path dir = self.parent_path();
    const fs::path candidates[] = {dir / kQzwLiveWindowPluginName,
                                   dir / QZW_PLUGIN_DIR / kQzwLiveWindowPluginName};
    for (const fs::path& path : candidates) {
        if (!fs::is_regular_file(path, ec)) continue;
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = dlerror();
            *error = "the live window does not load: " + std::string(why ? why : path.c_str());
            return nullptr;
        }
        using EntriesFunction = const QzwLiveWindowEntries* (*)();
        auto entries = reinterpret_cast<EntriesFunction>(dlsym(handle, kQzwLiveWindowEntriesName));
        const QzwLiveWindowEntries* found = entries != nullptr ? entries() : nullptr;
        if (found == nullptr || found->version != kQzwLiveWindowVersion) {
            dlclose(handle);
            *error = path.string() + " is not the live window of this qzw";
            return nullptr;
        }
        loaded = found;
        return loaded;
    }
    *error = "the live window is not installed: no " + candidates[0].string() + " nor " +
             candidates[1].lexically_normal().string();
    return nullptr;
}

// A window of the plugin, driving a live::Machine through the callbacks.
class PluginWindow final : public Window {
public:
    PluginWindow(const QzwLiveWindowEntries* entries, void* window)
        : entries_(entries), window_(window) {}
    ~PluginWindow() override { entries_->close(window_); }

    bool Pump(Machine& machine, int wait_ms) override {
        machine_ = &machine;
        QzwLiveMachine callbacks{this,         &ChangeCount,   &Capture, &Key,
                                 &PointerMove, &PointerButton, &ClockTo};
        return entries_->pump(window_, &callbacks, wait_ms) != 0;
    }

private:
    static Machine& Of(void* context) { return *static_cast<PluginWindow*>(context)->machine_; }
    static std::uint64_t ChangeCount(void* context) noexcept { return Of(context).ChangeCount(); }
    static const std::uint8_t* Capture(void* context, int* width, int* height) noexcept {
        auto* self = static_cast<PluginWindow*>(context);
        self->machine_->Capture(width, height, &self->rgb_);
        return self->rgb_.data();
    }
    static void Key(void* context, WORD vk, int down) noexcept { Of(context).Key(vk, down != 0); }
    static void PointerMove(void* context, SHORT x, SHORT y) noexcept {
        Of(context).PointerMove(x, y);
    }
    static void PointerButton(void* context, int down) noexcept {
        Of(context).PointerButton(down != 0);
    }
    static void ClockTo(void* context, DWORD milliseconds) noexcept {
        Of(context).ClockTo(milliseconds);
    }

    const QzwLiveWindowEntries* entries_;
    void* window_;
    Machine* machine_ = nullptr;
    std::vector<std::uint8_t> rgb_; // the last capture, which the plugin is drawing from
};

} // namespace

std::unique_ptr<Window> Window::Open(int width, int height, const std::string& title,
                                     std::string* error) {
    const QzwLiveWindowEntries* entries = LoadPlugin(error);
    if (entries == nullptr) return nullptr;
    char message[512] = "";
    void* window = entries->open(width, height, title.c_str(), message, sizeof message);
    if (window == nullptr) {
        *error = message;
        return nullptr;
    }
    return std::make_unique<PluginWindow>(entries, window);
}

} // namespace qzw::live
