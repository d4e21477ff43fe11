// Fuzzes the dialog template reader: the input is a template in a global block, given to
// DialogBoxIndirectParam twice. First with a dialog procedure that ends the dialog at
// WM_INITDIALOG; then with one that lets it run while a user presses keys in it (Tab,
// Shift+Tab, the mnemonic letters the input names, Alt+letter, Space, Enter, Escape), one
// each time the dialog waits, and ends it at a message posted after the last. Each result
// must be that value or -1, and nothing may stay behind: no window, no lock on the block.
#include <win16/input.h>
#include <win16/testing.h>
#include <win16/win16.h>
#include <win16/world.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr UINT kEnd = WM_USER + 1;

BOOL CALLBACK EndAtOnce(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) EndDialog(dialog, 1);
    return FALSE;
}

HWND g_dialog = 0;

BOOL CALLBACK EndAtMessage(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) g_dialog = dialog;
    if (message == kEnd) EndDialog(dialog, 1);
    return FALSE;
}

// The user: one step each time every task waits. A step that finds no window to take its
// key gives nothing, and the next one is tried at once.
class KeyScript {
public:
    KeyScript(WORD first, WORD second) : letters_{first, second} {}
    bool Next() {
        using namespace win16::input;
        switch (step_++) {
        case 0:
        case 1:
            PressKey(VK_TAB);
            return true;
        case 2:
            SetShift(true);
            PressKey(VK_TAB);
            return true;
        case 3:
            SetShift(false);
            PressKey(letters_[0]);
            return true;
        case 4:
            PressKey(letters_[1], true);
            return true;
        case 5:
            PressKey(VK_SPACE);
            return true;
        case 6:
            PressKey(VK_RETURN);
            return true;
        case 7:
            PressKey(VK_ESCAPE);
            return true;
        case 8:
            if (g_dialog != 0) PostMessage(g_dialog, kEnd, 0, 0);
            return true;
        default:
            return false;
        }
    }

private:
    WORD letters_[2];
    unsigned step_ = 0;
};

// The keys of the letters or digits after the first two "&" of the input, else A and B:
// mnemonics a control's text may name.
void Mnemonics(const std::uint8_t* data, std::size_t size, WORD* first, WORD* second) {
    WORD* out[2] = {first, second};
    *first = 'A';
    *second = 'B';
    unsigned found = 0;
    for (std::size_t i = 0; i + 1 < size && found < 2; ++i) {
        std::uint8_t c = data[i + 1];
        if (data[i] != '&' || !std::isalnum(c)) continue;
        *out[found++] = static_cast<WORD>(std::toupper(c));
    }
}

void Check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4096) return 0;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block == 0) std::abort();
    std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    SHORT result = DialogBoxIndirectParam(0, block, 0, &EndAtOnce, 0);
    Check(result == 1 || result == -1);
    Check(win16::testing::LiveWindowCount() == 0);
    Check((GlobalFlags(block) & GMEM_LOCKCOUNT) == 0);

    if (result == 1) {
        WORD first, second;
        Mnemonics(data, size, &first, &second);
        KeyScript script(first, second);
        win16::world::SetIdleHook([&script] { return script.Next(); });
        g_dialog = 0;
        result = DialogBoxIndirectParam(0, block, 0, &EndAtMessage, 0);
        win16::world::SetIdleHook({});
        win16::input::SetShift(false);
        Check(result == 1 || result == -1);
        Check(win16::testing::LiveWindowCount() == 0);
        Check((GlobalFlags(block) & GMEM_LOCKCOUNT) == 0);
    }
    GlobalFree(block);
    return 0;
}
