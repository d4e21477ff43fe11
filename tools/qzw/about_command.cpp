// The about command: ABOUTQZW for an About text, driven as a user would drive the box.
//
// The box is modal: ABOUTQZW returns only once it is closed. Everything the command does
// to it happens in the platform's idle hook, which runs whenever the box waits for input:
// a script of steps, one per turn, so that the box handles each before the next comes (the
// lines are read from its controls, keys are typed, the pointer touches the OK button, the
// credits clock runs one timer period a turn and each frame is kept, the picture is taken,
// and Escape closes it). With --window the hook feeds a live window of the host's display
// instead, until the user closes the box.
#include "tools/qzw/about_box.h"
#include "tools/qzw/live_window.h"

#include <qzwutil.h>
#include <win16/input.h>
#include <win16/screen.h>
#include <win16/world.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace qzw {
namespace {

// The box's controls.
constexpr SHORT kOkButton = 1;
constexpr SHORT kProductLine = 401;
constexpr SHORT kCopyrightLine = 403; // both copyright lines have this id
constexpr SHORT kVersionLine = 405;
// The credits timer's period.
constexpr DWORD kCreditsPeriod = 80;

std::string TextOf(HWND control) {
    char text[256];
    SHORT n = GetWindowText(control, text, sizeof text);
    return std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

RECT RectOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

POINT Centre(const RECT& r) {
    return POINT{static_cast<SHORT>((r.left + r.right) / 2),
                 static_cast<SHORT>((r.top + r.bottom) / 2)};
}

// The second copyright line has the id of the first, so GetDlgItem finds only the first;
// the second is the control of that id that lies below it, above the OK button.
HWND SecondCopyrightLine(HWND dialog, HWND first) {
    RECT line = RectOf(first);
    RECT ok = RectOf(GetDlgItem(dialog, kOkButton));
    POINT p{static_cast<SHORT>((line.left + line.right) / 2), line.bottom};
    for (; p.y < ok.top; ++p.y) {
        HWND found = WindowFromPoint(p);
        if (found != 0 && found != first && GetParent(found) == dialog &&
            GetDlgCtrlID(found) == kCopyrightLine)
            return found;
    }
    return 0;
}

// The lines the box shows, from its controls, and where it and its OK button stand.
void ReadBox(HWND dialog, AboutOutcome* outcome) {
    outcome->product = TextOf(GetDlgItem(dialog, kProductLine));
    HWND version = GetDlgItem(dialog, kVersionLine);
    outcome->has_version = version != 0;
    outcome->version = version != 0 ? TextOf(version) : std::string();
    outcome->copyright.clear();
    if (HWND copyright = GetDlgItem(dialog, kCopyrightLine)) {
        outcome->copyright.push_back(TextOf(copyright));
        if (HWND second = SecondCopyrightLine(dialog, copyright))
            outcome->copyright.push_back(TextOf(second));
    }
    outcome->box = RectOf(dialog);
    outcome->ok = RectOf(GetDlgItem(dialog, kOkButton));
}

bool SavePicture(const RECT& area, const std::string& path, std::string* error) {
    return win16::screen::WritePng(win16::screen::Capture(area), path, error);
}

// The script of a command run without --window, one step per turn of the idle hook.
class Script {
public:
    Script(const AboutRequest& request, std::vector<win16::input::Key> keys, AboutOutcome* outcome)
        : request_(request), keys_(std::move(keys)), outcome_(outcome) {}

    // The idle hook: false once the script has nothing more to give (the box ends the wait
    // unsatisfied then) or has failed.
    bool Step() {
        if (failed_) return false;
        switch (phase_) {
        case Phase::Open:
            dialog_ = GetActiveWindow();
            if (dialog_ == 0 || GetDlgItem(dialog_, kOkButton) == 0)
                return Fail("the About box did not come up");
            ReadBox(dialog_, outcome_);
            phase_ = Phase::Keys;
            return Step();
        case Phase::Keys:
            if (next_ < keys_.size()) {
                win16::input::PressKeys({keys_[next_++]});
                return true;
            }
            next_ = 0;
            phase_ = Phase::Hover;
            return Step();
        case Phase::Hover:
            if (away_) {
                // The touch before this one has been handled: where the box went.
                RECT r = RectOf(dialog_);
                outcome_->moves.push_back(
                    POINT{static_cast<SHORT>(r.left), static_cast<SHORT>(r.top)});
                away_ = false;
            }
            if (static_cast<int>(next_) < request_.hover_ok) {
                ++next_;
                // Off the box first, so that each touch is a move onto the button.
                win16::input::MovePointer(0, 0);
                RECT ok = RectOf(GetDlgItem(dialog_, kOkButton));
                POINT c = Centre(ok);
                win16::input::MovePointer(c.x, c.y);
                away_ = true;
                return true;
            }
            next_ = 0;
            phase_ = Phase::Ticks;
            return Step();
        case Phase::Ticks:
            if (Recording() && !Frame()) return Fail(error_);
            if (static_cast<int>(next_) < request_.ticks) {
                ++next_;
                win16::input::AdvanceClock(kCreditsPeriod);
                return true;
            }
            if (request_.progress && Recording()) std::fprintf(stderr, "\n");
            if (!request_.animation.empty() && !animation_.Close(&error_)) return Fail(error_);
            phase_ = Phase::Close;
            return Step();
        case Phase::Close:
            if (!request_.png.empty() && !SavePicture(RectOf(dialog_), request_.png, &error_))
                return Fail(error_);
            win16::input::PressKey(VK_ESCAPE);
            phase_ = Phase::Closing;
            return true;
        case Phase::Closing:
            return Fail("the About box did not close on Escape");
        }
        return false;
    }

    bool Failed() const { return failed_; }
    const std::string& Error() const { return error_; }

private:
    enum class Phase { Open, Keys, Hover, Ticks, Close, Closing };

    bool Fail(const std::string& error) {
        failed_ = true;
        error_ = error;
        // Close the box if there is one, so that the call returns.
        if (dialog_ != 0 && IsWindow(dialog_)) win16::input::PressKey(VK_ESCAPE);
        return dialog_ != 0;
    }

    bool Recording() const { return !request_.frames.empty() || !request_.animation.empty(); }

    // The box as the ticks have left it: the next numbered picture, the next frame of the
    // animation. False with error_ set when one cannot be written.
    bool Frame() {
        RECT box = RectOf(dialog_);
        win16::screen::Image image = win16::screen::Capture(box);
        if (!request_.frames.empty()) {
            char name[32];
            std::snprintf(name, sizeof name, "frame-%04d.png", outcome_->frames);
            std::string path = (std::filesystem::path(request_.frames) / name).string();
            if (!win16::screen::WritePng(image, path, &error_)) return false;
        }
        if (!request_.animation.empty()) {
            if (outcome_->frames == 0 &&
                !animation_.Open(request_.animation, image.width, image.height, request_.ticks + 1,
                                 static_cast<int>(kCreditsPeriod), &error_))
                return false;
            if (!animation_.Add(image, &error_)) return false;
        }
        ++outcome_->frames;
        if (request_.progress)
            std::fprintf(stderr, "\rframes: %d of %d", outcome_->frames, request_.ticks + 1);
        return true;
    }

    const AboutRequest& request_;
    std::vector<win16::input::Key> keys_;
    AboutOutcome* outcome_;
    Phase phase_ = Phase::Open;
    std::size_t next_ = 0;
    bool away_ = false;
    HWND dialog_ = 0;
    AnimatedPng animation_;
    bool failed_ = false;
    std::string error_;
};

// The emulated machine as a live window sees it.
class LiveMachine final : public live::Machine {
public:
    std::uint64_t ChangeCount() override { return win16::screen::ChangeCount(); }
    void Capture(int* width, int* height, std::vector<std::uint8_t>* rgb) override {
        win16::screen::Image image = win16::screen::Capture();
        *width = image.width;
        *height = image.height;
        *rgb = std::move(image.rgb);
    }
    void Key(WORD vk, bool down) override {
        // Alt and Shift travel with the keys they modify.
        if (vk == VK_MENU) {
            alt_ = down;
        } else if (vk == VK_SHIFT) {
            win16::input::SetShift(down);
        } else if (down) {
            win16::input::KeyDown(vk, alt_);
        } else {
            win16::input::KeyUp(vk, alt_);
        }
    }
    void PointerMove(SHORT x, SHORT y) override {
        x_ = x;
        y_ = y;
        win16::input::MovePointer(x, y);
    }
    void PointerButton(bool down) override {
        if (down) win16::input::Click(x_, y_);
    }
    void ClockTo(DWORD milliseconds) override {
        if (milliseconds > clock_) win16::input::AdvanceClock(milliseconds - clock_);
        clock_ = milliseconds > clock_ ? milliseconds : clock_;
    }

private:
    bool alt_ = false;
    SHORT x_ = 0;
    SHORT y_ = 0;
    DWORD clock_ = 0;
};

struct AboutArgs {
    AboutRequest request;
};

} // namespace

bool ShowAbout(const Library& lib, const AboutRequest& request, AboutOutcome* outcome,
               std::string* error, bool* display_missing) {
    if (display_missing != nullptr) *display_missing = false;
    std::unique_ptr<live::Window> window;
    if (request.window) {
        win16::world::Screen screen = win16::world::ScreenOf();
        window = live::Window::Open(screen.width, screen.height, "qzw about", error);
        if (window == nullptr) {
            if (display_missing != nullptr) *display_missing = true;
            return false;
        }
    }
    auto* about = QZW_EXPORT(lib, ABOUTQZW);
    if (about == nullptr) { // the lookup has said so
        error->clear();
        return false;
    }
    std::vector<win16::input::Key> keys;
    if (!request.keys.empty() && !win16::input::ParseKeys(request.keys, &keys, error)) {
        *error = "--keys: " + *error;
        return false;
    }
    HICON icon = LoadIcon(0, IDI_APPLICATION);

    LiveMachine machine;
    Script script(request, std::move(keys), outcome);
    bool opened = false;
    bool display_gone = false;
    if (window != nullptr) {
        win16::world::SetIdleHook([&] {
            if (!opened) {
                HWND dialog = GetActiveWindow();
                if (dialog != 0 && GetDlgItem(dialog, kOkButton) != 0) {
                    ReadBox(dialog, outcome);
                    opened = true;
                }
            }
            if (window->Pump(machine, 10)) return true;
            if (display_gone) return false;
            display_gone = true; // close the box: it has nowhere to be shown
            win16::input::PressKey(VK_ESCAPE);
            return true;
        });
    } else {
        win16::world::SetIdleHook([&] { return script.Step(); });
    }
    std::string text = Cp1252FromUtf8(request.text);
    outcome->result = about(0, text.c_str(), icon);
    win16::world::SetIdleHook({});
    if (script.Failed()) {
        *error = script.Error();
        return false;
    }
    return true;
}

void AddAboutCommand(CLI::App& app, CommandTable& table) {
    static AboutArgs a;
    CLI::App* cmd = app.add_subcommand("about", "Show the About box for an About text");
    cmd->add_option("TEXT", a.request.text,
                    "the About text: plain (\"Demo Suite v4.1\") or marked "
                    "(HCOM=\"...\" COPY=\"...\")")
        ->check(TextValidator(TextRole::Value))
        ->check(CLI::Validator(
            [](std::string& text) {
                std::string missing = CharacterNotIn1252(text);
                return missing.empty()
                           ? missing
                           : "holds " + missing + ", which code page 1252 has no byte for";
            },
            ""))
        ->required();
    CLI::Option* keys =
        cmd->add_option("--keys", a.request.keys,
                        "keys to type into the box, e.g. alt+J,alt+D,alt+M")
            ->check(CLI::Validator(
                [](std::string& text) -> std::string {
                    std::vector<win16::input::Key> parsed;
                    std::string error;
                    return win16::input::ParseKeys(text, &parsed, &error) ? std::string() : error;
                },
                "LIST"));
    CLI::Option* hover = cmd->add_option("--hover-ok", a.request.hover_ok,
                                         "move the pointer onto the OK button N times")
                             ->check(NumberIn(0, 1000));
    CLI::Option* ticks = cmd->add_option("--ticks", a.request.ticks,
                                         "then run the credits clock N timer periods of 80 ms")
                             ->check(NumberIn(0, 100000));
    CLI::Option* png = cmd->add_option("--png", a.request.png, "write a PNG of the box to FILE")
                           ->check(TextValidator(TextRole::Plain));
    CLI::Option* frames =
        cmd->add_option("--frames", a.request.frames,
                        "keep the box after each tick as DIR/frame-NNNN.png (made if missing)")
            ->check(CLI::Validator(
                [](std::string& dir) -> std::string {
                    std::error_code ec;
                    std::filesystem::path path(dir);
                    if (std::filesystem::is_directory(path, ec)) return std::string();
                    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
                        return dir + " is not a directory";
                    std::filesystem::path parent = path.parent_path();
                    if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
                        return dir + ": no directory " + parent.string();
                    return std::string();
                },
                "DIR"));
    CLI::Option* animation = cmd->add_option("--animation", a.request.animation,
                                             "keep the same frames as one animated PNG FILE")
                                 ->check(TextValidator(TextRole::Plain));
    CLI::Option* window =
        cmd->add_flag("--window", a.request.window, "show the screen in a window of the X display");
    for (CLI::Option* scripted : {keys, hover, ticks, png, frames, animation})
        window->excludes(scripted);
    cmd->footer("Prints the lines the box shows and where it stands; --keys, --hover-ok and "
                "--ticks then act in this order, --png takes the picture, and Escape closes "
                "the box. The box jumps away from the pointer when [Halvorine] DanceAbout "
                "is not 0 (qzw set-int Halvorine DanceAbout 1). With --window the keyboard "
                "and pointer of the window reach the box (Alt+J, Alt+D, Alt+M start the "
                "credits; Enter or Escape closes it) and the clock follows real time; "
                "without a display this is exit status 2.\n"
                "Example: qzw about \"Demo Suite v4.1\" --keys alt+J,alt+D,alt+M --ticks 50 "
                "--png about.png");
    table.library.emplace_back(cmd, [](const Library& lib) {
        AboutRequest& request = a.request;
        request.progress =
            (!request.frames.empty() || !request.animation.empty()) && isatty(STDERR_FILENO) != 0;
        if (!request.frames.empty()) {
            std::error_code ec;
            std::filesystem::create_directory(request.frames, ec);
            if (ec) return Fail("about", "--frames " + request.frames + ": " + ec.message());
        }
        AboutOutcome outcome;
        std::string error;
        bool display_missing = false;
        if (!ShowAbout(lib, request, &outcome, &error, &display_missing)) {
            if (!error.empty()) std::fprintf(stderr, "qzw about: %s\n", error.c_str());
            return display_missing ? kExitUsage : kExitFailed;
        }
        auto line = [](const char* label, const std::string& text) {
            std::printf("%s: %s\n", label, Utf8From1252(text.c_str()).c_str());
        };
        line("product", outcome.product);
        if (outcome.has_version) line("version", outcome.version);
        for (const std::string& copyright : outcome.copyright)
            line("copyright", copyright);
        const RECT& b = outcome.box;
        const RECT& ok = outcome.ok;
        std::printf("box: %d,%d %dx%d, OK button %d,%d %dx%d\n", b.left, b.top, b.right - b.left,
                    b.bottom - b.top, ok.left, ok.top, ok.right - ok.left, ok.bottom - ok.top);
        for (std::size_t i = 0; i < outcome.moves.size(); ++i)
            std::printf("touch %zu of OK: box at %d,%d\n", i + 1, outcome.moves[i].x,
                        outcome.moves[i].y);
        if (request.ticks > 0) std::printf("credits clock: %d ticks of 80 ms\n", request.ticks);
        if (!request.frames.empty())
            std::printf("frames: %d in %s\n", outcome.frames, request.frames.c_str());
        if (!request.animation.empty())
            std::printf("animation: %d frames in %s\n", outcome.frames, request.animation.c_str());
        if (!request.png.empty()) std::printf("picture: %s\n", request.png.c_str());
        if (outcome.result == -1)
            return Fail("about", "the About box was not shown (ABOUTQZW returned -1)");
        std::printf("closed: ABOUTQZW returned %d\n", outcome.result);
        return kExitOk;
    });
}

} // namespace qzw
