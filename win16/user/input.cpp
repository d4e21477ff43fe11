// input.cpp - input injection: keys, the pointer and activation as a user makes them, and
// the key scripts of the tool.
#include "user/user.h"

#include <win16/input.h>

#include <cctype>

namespace win16::input {
namespace {

using user::Find;

constexpr LPARAM kAltContext = LPARAM(1) << 29;
constexpr DWORD kKeyReleased = 0xC0000000u; // previous state down, transition up

HWND KeyTarget() {
    HWND focus = GetFocus();
    if (user::Find(focus) != nullptr) return focus;
    HWND active = GetActiveWindow();
    return user::Find(active) != nullptr ? active : 0;
}

bool PostKey(UINT message, WORD vk, LPARAM lParam) {
    HWND target = KeyTarget();
    if (target == 0) return false;
    return user::PostInput(target, message, vk, lParam);
}

bool EnabledChain(HWND window) {
    for (user::Window* w = Find(window); w != nullptr; w = Find(w->parent)) {
        if (!user::Enabled(*w)) return false;
        if (!user::IsChildWindow(*w)) break;
    }
    return true;
}

LPARAM ClientPoint(HWND window, SHORT x, SHORT y) {
    POINT p{x, y};
    ScreenToClient(window, &p);
    return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

} // namespace

bool KeyDown(WORD vk, bool alt) {
    return PostKey(alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, 1 | (alt ? kAltContext : 0));
}

bool KeyUp(WORD vk, bool alt) {
    return PostKey(alt ? WM_SYSKEYUP : WM_KEYUP, vk,
                   static_cast<LPARAM>(1 | kKeyReleased | (alt ? kAltContext : 0)));
}

bool PressKey(WORD vk, bool alt) {
    return KeyDown(vk, alt) && KeyUp(vk, alt);
}

void SetShift(bool down) {
    user::SetShiftDown(down);
}

HWND MovePointer(SHORT x, SHORT y) {
    user::SetPointerPosition(POINT{x, y});
    HWND target = user::WindowFromScreenPoint(POINT{x, y});
    if (target == 0) return 0;
    LPARAM screen = MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y));
    if (!EnabledChain(target)) {
        SendMessage(target, WM_SETCURSOR, target,
                    MAKELONG(static_cast<WORD>(HTERROR), WM_MOUSEMOVE));
        return target;
    }
    auto hit = static_cast<SHORT>(SendMessage(target, WM_NCHITTEST, 0, screen));
    if (Find(target) == nullptr) return 0;
    SendMessage(target, WM_SETCURSOR, target, MAKELONG(static_cast<WORD>(hit), WM_MOUSEMOVE));
    if (hit == HTCLIENT && Find(target) != nullptr)
        user::PostInput(target, WM_MOUSEMOVE, 0, ClientPoint(target, x, y));
    return Find(target) != nullptr ? target : 0;
}

bool Click(SHORT x, SHORT y) {
    HWND target = MovePointer(x, y);
    if (target == 0 || !EnabledChain(target)) return false;
    HWND top = user::TopLevelOf(target);
    if (top != GetActiveWindow()) {
        LRESULT how =
            SendMessage(target, WM_MOUSEACTIVATE, top, MAKELONG(HTCLIENT, WM_LBUTTONDOWN));
        if (how != MA_NOACTIVATE && how != 4 /* MA_NOACTIVATEANDEAT */)
            user::ActivateWindow(target, WA_CLICKACTIVE);
        if (how == 4) return true;
    }
    if (Find(target) == nullptr) return false;
    LPARAM at = ClientPoint(target, x, y);
    return user::PostInput(target, WM_LBUTTONDOWN, MK_LBUTTON, at) &&
           user::PostInput(target, WM_LBUTTONUP, 0, at);
}

bool Activate(HWND window) {
    if (Find(window) == nullptr) return false;
    user::ActivateWindow(window, WA_ACTIVE);
    return GetActiveWindow() == user::TopLevelOf(window);
}

bool ParseKeys(const std::string& text, std::vector<Key>* keys, std::string* error) {
    struct Named {
        const char* name;
        WORD vk;
    };
    static const Named kNames[] = {
        {"enter", VK_RETURN}, {"return", VK_RETURN}, {"escape", VK_ESCAPE},  {"esc", VK_ESCAPE},
        {"tab", VK_TAB},      {"space", VK_SPACE},   {"backspace", VK_BACK},
    };
    std::vector<Key> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(',', start);
        std::string item = text.substr(start, end == std::string::npos ? end : end - start);
        std::string lower;
        for (unsigned char c : item)
            lower += static_cast<char>(std::tolower(c));
        Key key{0, false, false};
        std::string rest = lower;
        for (;;) {
            if (rest.rfind("alt+", 0) == 0 && !key.alt) {
                key.alt = true;
                rest = rest.substr(4);
            } else if (rest.rfind("shift+", 0) == 0 && !key.shift) {
                key.shift = true;
                rest = rest.substr(6);
            } else {
                break;
            }
        }
        if (rest.size() == 1 && std::isalnum(static_cast<unsigned char>(rest[0]))) {
            key.vk = static_cast<WORD>(std::toupper(static_cast<unsigned char>(rest[0])));
        } else {
            for (const Named& n : kNames)
                if (rest == n.name) key.vk = n.vk;
        }
        if (key.vk == 0) {
            if (error != nullptr) *error = "unknown key \"" + item + "\" in \"" + text + "\"";
            if (keys != nullptr) keys->clear();
            return false;
        }
        out.push_back(key);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (keys != nullptr) *keys = std::move(out);
    return true;
}

bool PressKeys(const std::vector<Key>& keys) {
    // Shift travels through the queue as its own key, so that it is down when the key
    // between is translated.
    for (const Key& key : keys) {
        if (key.shift && !KeyDown(VK_SHIFT)) return false;
        bool ok = PressKey(key.vk, key.alt);
        if (key.shift && !KeyUp(VK_SHIFT)) return false;
        if (!ok) return false;
    }
    return true;
}

} // namespace win16::input
