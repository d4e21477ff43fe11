// Dialogs: the in-memory template read byte by byte, bad templates refused with nothing
// left behind, the modal loop with its owner, and the dialog manager's keys and mnemonics
// scripted through the world's idle hook.
#include "win16/user/user_world.h"

#include <cstring>
#include <deque>
#include <functional>
#include <string>

namespace qzwtest {
namespace {

// Template bytes, little-endian and unpadded.
struct Bytes {
    std::string b;
    // Each writer returns the object itself, so a template is one chain whose calls stand in the
    // order of the bytes.
    Bytes& Byte(BYTE v) {
        b += static_cast<char>(v);
        return *this;
    }
    // The low byte goes first: Word(77) appends 4D 00. A negative coordinate passed as a SHORT
    // keeps its two's complement bits, so -4 becomes FC FF.
    Bytes& Word(WORD v) { return Byte(LOBYTE(v)).Byte(HIBYTE(v)); }
    Bytes& Dword(DWORD v) { return Word(LOWORD(v)).Word(HIWORD(v)); }
    // The terminating zero is part of the field, so Str("") appends the same single byte as
    // Byte(0).
    Bytes& Str(const std::string& s) {
        b += s;
        return Byte(0);
    }
    // Writes the fixed 13 bytes: style at offset 0, item count at offset 4, then four coordinates.
    // The caller must add the menu, class and caption, and with DS_SETFONT the point size and
    // face.
    Bytes& Header(DWORD style, BYTE count, SHORT x, SHORT y, SHORT cx, SHORT cy) {
        return Dword(style).Byte(count).Word(x).Word(y).Word(cx).Word(cy);
    }
    // Writes the fixed 14 bytes of an item. The caller must add its class, its text and the count
    // of extra bytes, or the next item is read from the wrong offset.
    Bytes& Item(SHORT x, SHORT y, SHORT cx, SHORT cy, WORD id, DWORD style) {
        return Word(x).Word(y).Word(cx).Word(cy).Word(id).Dword(style);
    }
};

// Copies the bytes into a moveable global block and leaves it unlocked. The lock count starts at
// 0, which lets the tests check that the dialog call unlocked whatever it locked. The caller owns
// the handle.
HGLOBAL Block(const std::string& bytes) {
    HGLOBAL h = GlobalAlloc(GHND, bytes.size());
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The dialog procedure of these tests: records, and lets the test answer.
std::vector<Seen>& DialogJournal() {
    // A window procedure takes no context argument, so the journal and the handler live in
    // function statics that SetUp resets for each test.
    static std::vector<Seen> journal;
    return journal;
}
std::function<BOOL(HWND, UINT, WPARAM, LPARAM)>& OnDialog() {
    static std::function<BOOL(HWND, UINT, WPARAM, LPARAM)> on;
    return on;
}
BOOL CALLBACK TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // The message is recorded before the handler runs, so a handler that calls Commands() already
    // finds the current message counted.
    DialogJournal().push_back({message, wParam, lParam});
    // An empty std::function would throw when called, so with no handler set the answer is FALSE,
    // meaning the message was not handled.
    return OnDialog() ? OnDialog()(dialog, message, wParam, lParam) : FALSE;
}

class DialogTest : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        DialogJournal().clear();
        OnDialog() = nullptr;
    }
    void TearDown() override {
        // The handlers capture locals of the test body by reference. Those are gone by now, so the
        // handler is dropped before the base class tears down its world.
        OnDialog() = nullptr;
        for (HGLOBAL h : blocks_)
            GlobalFree(h);
        UserTest::TearDown();
    }
    // Builds a block and remembers its handle, so a test can pass the result straight to a dialog
    // call and leave the freeing to TearDown.
    HGLOBAL Template(const std::string& bytes) {
        blocks_.push_back(Block(bytes));
        return blocks_.back();
    }
    // Runs the steps from the idle hook, one per call, while the dialog waits for input.
    void Script(std::deque<std::function<void()>> steps) {
        // A std::function may be copied, and a queue captured by value would be copied with it.
        // The shared pointer makes every copy of the hook take steps from the same queue.
        auto queue = std::make_shared<std::deque<std::function<void()>>>(std::move(steps));
        win16::world::SetIdleHook([queue] {
            if (queue->empty()) return false;
            auto step = queue->front();
            // The step leaves the queue before it runs, so if it causes the hook to be entered
            // again, the next step is taken and not the same one twice.
            queue->pop_front();
            step();
            return true;
        });
    }
    std::vector<Seen> Commands() const {
        std::vector<Seen> out;
        for (const Seen& s : DialogJournal())
            if (s.message == WM_COMMAND) out.push_back(s);
        return out;
    }

    // Handles made by Template(), owned by the fixture until TearDown frees them.
    std::vector<HGLOBAL> blocks_;
};

// The About box's shape: a default push button and three hidden buttons outside the
// client area, reached by their mnemonics only.
std::string AboutLikeTemplate() {
    Bytes t;
    // The three zero bytes stand for no menu, no class name and an empty caption. At two pixels
    // per unit the client area is 240 by 160 pixels.
    t.Header(WS_POPUP | WS_DLGFRAME, 5, 10, 10, 120, 80).Byte(0).Byte(0).Byte(0);
    t.Item(4, 8, 40, 20, 404, WS_CHILD | WS_VISIBLE).Str("Static").Str("");
    // The item's count of extra bytes, here none. It is present even when zero.
    t.Byte(0);
    t.Item(45, 60, 30, 15, IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON)
        .Str("Button")
        .Str("OK")
        .Byte(0);
    // At two pixels per unit this button starts at (-112, -116) and is 8 by 12 pixels, so it ends
    // at (-104, -104), wholly outside the client area. It still has WS_VISIBLE and WS_TABSTOP, so
    // Tab reaches it after OK.
    t.Item(-56, -58, 4, 6, 301, WS_CHILD | WS_VISIBLE | WS_TABSTOP).Str("Button").Str("&J").Byte(0);
    t.Item(-76, -58, 4, 6, 302, WS_CHILD | WS_VISIBLE | WS_TABSTOP).Str("Button").Str("&D").Byte(0);
    t.Item(-68, -58, 4, 6, 303, WS_CHILD | WS_VISIBLE | WS_TABSTOP).Str("Button").Str("&M").Byte(0);
    return t.b;
}

TEST_F(DialogTest, TemplateIsReadExactlyAsItsBytesSay) {
    Bytes t;
    // DS_SETFONT adds a point size and a face; the menu is an ordinal; a caption.
    t.Header(WS_POPUP | WS_DLGFRAME | DS_SETFONT, 3, 10, 20, 100, 50)
        .Byte(0xFF)
        .Word(77)
        .Str("")
        .Str("Caption")
        .Word(8)
        .Str("Helv");
    // The byte 0x82 takes the place of a class name and must give a "Static" control. The negative
    // x puts the control partly left of the client area.
    t.Item(-4, 2, 30, 8, 401, WS_CHILD | WS_VISIBLE | SS_CENTER).Byte(0x82).Str("Product");
    // If the reader did not skip exactly these two bytes, the next item's coordinates would start
    // inside them and the checks on the OK button would fail.
    t.Byte(2).Byte(0xAB).Byte(0xCD); // two extra bytes
    t.Item(5, 30, 40, 14, IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON)
        .Str("bUtToN") // a class name, without regard to case
        .Str("&OK")
        .Byte(0);
    // In place of a string, 0xFF announces a two-byte ordinal. The zero width and height must
    // survive as an empty rectangle.
    t.Item(0, 0, 0, 0, 400, WS_CHILD | WS_VISIBLE).Byte(0x82).Byte(0xFF).Word(5).Byte(0);
    t.b += "trailing bytes are not looked at";

    HWND owner = Popup(WS_VISIBLE, 0, 0, 640, 480);
    struct Control {
        HWND hwnd;
        RECT rect;
        std::string text;
        std::string cls;
    };
    std::vector<Control> controls;
    RECT dialog_rect{}, client{};
    HWND first_focus = 0;
    // Everything is measured during WM_INITDIALOG, because the dialog and its controls no longer
    // exist once the call returns.
    OnDialog() = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) -> BOOL {
        if (message != WM_INITDIALOG) return FALSE;
        GetWindowRect(dialog, &dialog_rect);
        GetClientRect(dialog, &client);
        for (WORD id : {401, 1, 400}) {
            Control c{GetDlgItem(dialog, id), {}, {}, {}};
            GetWindowRect(c.hwnd, &c.rect);
            char buf[32];
            GetWindowText(c.hwnd, buf, sizeof buf);
            c.text = buf;
            GetClassName(c.hwnd, buf, sizeof buf);
            c.cls = buf;
            controls.push_back(c);
        }
        first_focus = static_cast<HWND>(wParam);
        // Ending the dialog here means the loop needs no input, and the 7 must come back as the
        // result of the call.
        EndDialog(dialog, 7);
        return TRUE;
    };
    HGLOBAL h = Template(t.b);
    EXPECT_EQ(DialogBoxIndirectParam(0, h, owner, &TestDialogProc, 0x12345678), 7);
    ASSERT_FALSE(DialogJournal().empty());
    EXPECT_EQ(DialogJournal()[0].message, WM_INITDIALOG) << "the first message it sees";
    // The value has different high and low words, so a parameter cut to 16 bits or with its halves
    // swapped would be noticed.
    EXPECT_EQ(DialogJournal()[0].lParam, 0x12345678);

    // 8 x 16 base units: x * 2, y * 2; the client area is where the template says, and the
    // 4-pixel dialog frame lies around it.
    EXPECT_EQ(dialog_rect.left, 16);
    // The template's y of 20 gives a client top of 40, and the 4-pixel frame moves the window's
    // top to 36. Likewise the bottom is 40 + 100 + 4 = 144.
    EXPECT_EQ(dialog_rect.top, 36);
    EXPECT_EQ(dialog_rect.right, 224);
    EXPECT_EQ(dialog_rect.bottom, 144);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 100);
    ASSERT_EQ(controls.size(), 3u);
    // Control positions count from the client origin at (20, 40), not from the window's corner: x
    // is -4 units, or -8 pixels, so the left edge is at 12.
    EXPECT_EQ(controls[0].rect.left, 20 - 8);
    EXPECT_EQ(controls[0].rect.top, 40 + 4);
    EXPECT_EQ(controls[0].rect.right, 20 - 8 + 60);
    EXPECT_EQ(controls[0].rect.bottom, 40 + 4 + 16);
    EXPECT_EQ(controls[0].text, "Product");
    EXPECT_EQ(controls[0].cls, "Static");
    EXPECT_EQ(controls[1].text, "&OK");
    EXPECT_EQ(controls[1].cls, "Button");
    EXPECT_EQ(controls[1].rect.right - controls[1].rect.left, 80);
    EXPECT_EQ(controls[1].rect.bottom - controls[1].rect.top, 28);
    // The static 401 comes first in the template but has no WS_TABSTOP, so the focus goes to the
    // OK button.
    EXPECT_EQ(first_focus, controls[1].hwnd) << "the first WS_TABSTOP control";
    EXPECT_EQ(controls[2].text, "") << "an ordinal text";
    EXPECT_EQ(controls[2].rect.right, controls[2].rect.left);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u) << "the template is unlocked again";
    DestroyWindow(owner);
}

TEST_F(DialogTest, BadTemplatesAreRefusedWithNothingLeft) {
    std::string good = AboutLikeTemplate();
    OnDialog() = [](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
        if (message == WM_INITDIALOG) EndDialog(dialog, 0);
        return FALSE;
    };
    // The whole template must work first, otherwise the refusals below would prove nothing about
    // the cuts. An accepted template gives 0 here, which cannot be confused with the -1 of a
    // refusal.
    ASSERT_EQ(DialogBoxIndirectParam(0, Template(good), 0, &TestDialogProc, 0), 0);

    // Every cut short of the last item's end, a count past the items, a class byte past
    // 0x85 and a class that does not exist.
    std::vector<std::string> bad;
    // The longest cut lacks only the final byte, the last item's count of extra bytes, so even
    // that one must be missed.
    for (std::size_t n = 0; n < good.size(); ++n)
        bad.push_back(good.substr(0, n));
    std::string more = good;
    // Offset 4 is the item count, right after the four style bytes. Raising it from 5 to 6 makes
    // the reader look for an item beyond the end.
    more[4] = 6;
    bad.push_back(more);
    Bytes odd, edit;
    odd.Header(WS_POPUP, 1, 0, 0, 10, 10).Byte(0).Byte(0).Byte(0);
    odd.Item(0, 0, 1, 1, 1, WS_CHILD).Byte(0x86).Str("").Byte(0);
    edit.Header(WS_POPUP, 1, 0, 0, 10, 10).Byte(0).Byte(0).Byte(0);
    edit.Item(0, 0, 1, 1, 1, WS_CHILD).Byte(0x81).Str("").Byte(0);
    bad.push_back(odd.b);
    bad.push_back(edit.b);

    HWND owner = Popup(WS_VISIBLE, 0, 0, 100, 100);
    for (const std::string& bytes : bad) {
        DialogJournal().clear();
        HGLOBAL h = Template(bytes.empty() ? std::string(1, '\0') : bytes);
        // The block is made with one byte and then shrunk to nothing, which gives a handle with no
        // memory behind it.
        if (bytes.empty()) GlobalReAlloc(h, 0, GMEM_MOVEABLE);
        EXPECT_EQ(DialogBoxIndirectParam(0, h, owner, &TestDialogProc, 0), -1) << bytes.size();
        for (const Seen& s : DialogJournal())
            EXPECT_NE(s.message, WM_INITDIALOG) << bytes.size();
        // The one window left is the owner, so neither the dialog nor a control created before the
        // bad item may survive.
        EXPECT_EQ(win16::testing::LiveWindowCount(), 1u) << bytes.size();
        EXPECT_TRUE(IsWindowEnabled(owner)) << bytes.size();
        EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
    }
    EXPECT_EQ(DialogBoxIndirectParam(0, 0, owner, &TestDialogProc, 0), -1);
    DestroyWindow(owner);
}

TEST_F(DialogTest, OwnerIsDisabledWhileItRunsAndActiveAgainAfter) {
    HWND owner = Popup(WS_VISIBLE, 0, 0, 300, 300);
    ASSERT_EQ(GetActiveWindow(), owner);
    bool owner_enabled_inside = true;
    HWND active_inside = 0;
    OnDialog() = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> BOOL {
        if (message == WM_COMMAND && wParam == IDOK) {
            owner_enabled_inside = IsWindowEnabled(owner);
            active_inside = GetActiveWindow();
            EndDialog(dialog, 42);
        }
        // TRUE for WM_INITDIALOG lets the dialog manager place the focus, which lands on OK as the
        // first tab stop.
        return message == WM_INITDIALOG;
    };
    Script({[] { win16::input::PressKey(VK_RETURN); }});
    // Cleared after the owner was created and activated, so the two WM_ACTIVATE messages counted
    // below both come from the dialog's run.
    Journal().clear();
    HGLOBAL h = Template(AboutLikeTemplate());
    EXPECT_EQ(DialogBoxIndirectParam(0, h, owner, &TestDialogProc, 0), 42);
    EXPECT_FALSE(owner_enabled_inside);
    EXPECT_NE(active_inside, owner);
    EXPECT_NE(active_inside, 0);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetActiveWindow(), owner);
    auto act = Of(WM_ACTIVATE, owner);
    ASSERT_EQ(act.size(), 2u);
    EXPECT_EQ(act[0].wParam, WA_INACTIVE);
    EXPECT_EQ(act[1].wParam, WA_ACTIVE);
    EXPECT_EQ(win16::testing::LiveWindowCount(), 1u);
    DestroyWindow(owner);
}

TEST_F(DialogTest, KeysAndMnemonicsPressTheButtons) {
    HWND dialog = 0;
    OnDialog() = [&](HWND d, UINT message, WPARAM wParam, LPARAM) -> BOOL {
        dialog = d;
        // Only IDCANCEL ends the dialog. The other commands leave it running, so that the whole
        // key sequence reaches it.
        if (message == WM_COMMAND && wParam == IDCANCEL) EndDialog(d, 5);
        return message == WM_INITDIALOG;
    };
    std::vector<win16::input::Key> keys;
    std::string error;
    ASSERT_TRUE(
        win16::input::ParseKeys("alt+J,alt+D,alt+m,d,tab,enter,shift+tab,escape", &keys, &error))
        << error;
    Script({[&] { win16::input::PressKeys(keys); }});
    EXPECT_EQ(DialogBoxIndirectParam(0, Template(AboutLikeTemplate()), 0, &TestDialogProc, 0), 5);
    std::vector<WPARAM> ids;
    for (const Seen& s : Commands()) {
        ids.push_back(s.wParam);
        // BN_CLICKED is 0, so the IDCANCEL command passes too, although this template has no
        // button with that id.
        EXPECT_EQ(HIWORD(s.lParam), BN_CLICKED);
    }
    // Alt+J, Alt+D, Alt+M; a plain D (the OK button wants no characters); Tab moves the
    // focus to the "&J" button, so Enter presses that one; Shift+Tab goes back to OK;
    // Escape is IDCANCEL.
    EXPECT_EQ(ids, (std::vector<WPARAM>{301, 302, 303, 302, 301, IDCANCEL}));
    EXPECT_NE(dialog, 0);
    EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(DialogTest, EnterGivesTheDefaultButtonAndAClickGivesItsCommand) {
    HWND ok = 0;
    OnDialog() = [&](HWND d, UINT message, WPARAM wParam, LPARAM) -> BOOL {
        if (message == WM_INITDIALOG) ok = GetDlgItem(d, IDOK);
        // The current command is already in the journal, so the size is 1 for Enter and 2 for the
        // click, and the dialog ends on the second.
        if (message == WM_COMMAND && Commands().size() == 2) EndDialog(d, 1);
        return FALSE; // no focus asked: Enter still finds the default push button
    };
    Script({[] { win16::input::PressKey(VK_RETURN); },
            [&] {
                RECT r;
                // The button's place is read while the dialog is up, and the click lands two
                // pixels inside its corner.
                GetWindowRect(ok, &r);
                win16::input::Click(SHORT(r.left + 2), SHORT(r.top + 2));
            }});
    EXPECT_EQ(DialogBoxIndirectParam(0, Template(AboutLikeTemplate()), 0, &TestDialogProc, 0), 1);
    auto commands = Commands();
    ASSERT_EQ(commands.size(), 2u);
    for (const Seen& s : commands) {
        EXPECT_EQ(s.wParam, IDOK);
        // The low word of lParam names the control. Enter must give the same button there as a
        // real click does.
        EXPECT_EQ(LOWORD(s.lParam), ok);
    }
}

TEST_F(DialogTest, ALoopWithNothingToComeEndsWithMinusOne) {
    HWND owner = Popup(WS_VISIBLE, 0, 0, 300, 300);
    // No steps are scripted and nothing calls EndDialog, so the loop runs out of input while it
    // waits. The owner must be enabled again on this path as well.
    OnDialog() = [](HWND, UINT message, WPARAM, LPARAM) -> BOOL {
        return message == WM_INITDIALOG;
    };
    EXPECT_EQ(DialogBoxIndirectParam(0, Template(AboutLikeTemplate()), owner, &TestDialogProc, 0),
              -1);
    EXPECT_EQ(win16::testing::LiveWindowCount(), 1u);
    EXPECT_TRUE(IsWindowEnabled(owner));
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, WM_QUIT, WM_QUIT, PM_REMOVE | PM_NOYIELD))
        << "no WM_QUIT was posted";
    DestroyWindow(owner);
}

TEST_F(DialogTest, FaultsLeaveNothingBehind) {
    std::string bytes = AboutLikeTemplate();
    OnDialog() = [](HWND d, UINT message, WPARAM, LPARAM) -> BOOL {
        if (message == WM_INITDIALOG) EndDialog(d, 3);
        return FALSE;
    };
    // Allocated before the sweep, so the repeated part is just the dialog call and one template
    // serves every round.
    HGLOBAL h = Template(bytes);
    SweepFaults([&](const char* kind, unsigned n) {
        SHORT result = DialogBoxIndirectParam(0, h, 0, &TestDialogProc, 0);
        // A result of 3 is accepted even when a fault fired, as long as the dialog still came up.
        // A -1 counts only if a fault really fired.
        EXPECT_TRUE(result == 3 || (result == -1 && win16::testing::FaultFired())) << kind << n;
        EXPECT_EQ(win16::testing::LiveWindowCount(), 0u) << kind << n;
        EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u) << kind << n;
    });
}

TEST_F(DialogTest, DialogsOfTwoTasksTakeTheInputOfTheirOwnWindows) {
    std::vector<std::pair<HTASK, HWND>> initialised;
    OnDialog() = [&](HWND d, UINT message, WPARAM wParam, LPARAM lParam) -> BOOL {
        if (message == WM_INITDIALOG) {
            // Both dialogs share this handler, so each window carries its own result, 11 or 22, as
            // a property instead of in a captured variable.
            SetProp(d, "Result", static_cast<HANDLE>(lParam));
            initialised.push_back({GetCurrentTask(), d});
        }
        if (message == WM_COMMAND && wParam == IDCANCEL) {
            // The property is taken off before the dialog ends, since a window's properties should
            // be removed before it is destroyed.
            SHORT result = static_cast<SHORT>(RemoveProp(d, "Result"));
            EndDialog(d, result);
        }
        return message == WM_INITDIALOG;
    };
    HGLOBAL h = Template(AboutLikeTemplate());
    HTASK main_task = GetCurrentTask();
    std::vector<HWND> active_at_escape;
    Script({[&] {
                // The active window is noted before the key is pressed, because Escape closes the
                // dialog that receives it.
                active_at_escape.push_back(GetActiveWindow());
                win16::input::PressKey(VK_ESCAPE);
            },
            [&] {
                active_at_escape.push_back(GetActiveWindow());
                win16::input::PressKey(VK_ESCAPE);
            }});
    SHORT other_result = 0;
    HTASK other = win16::world::StartTask("C:\\APPS\\OTHER.EXE", "C:\\APPS", [&] {
        other_result = DialogBoxIndirectParam(0, h, 0, &TestDialogProc, 22);
    });
    ASSERT_NE(other, 0);
    EXPECT_EQ(DialogBoxIndirectParam(0, h, 0, &TestDialogProc, 11), 11);
    // The other task writes other_result when its dialog returns, so it must be joined before the
    // value is read.
    EXPECT_TRUE(win16::world::JoinTask(other));
    EXPECT_EQ(other_result, 22);
    ASSERT_EQ(initialised.size(), 2u);
    EXPECT_EQ(initialised[0].first, main_task);
    EXPECT_EQ(initialised[1].first, other) << "the other task's dialog came up in its turn";
    // The second dialog was active when the first Escape came, so it closed first; then the
    // first dialog was active again.
    EXPECT_EQ(active_at_escape, (std::vector<HWND>{initialised[1].second, initialised[0].second}));
    win16::world::EndTask(other);
}

TEST_F(DialogTest, SwitchingAwayAndBackTellsTheDialog) {
    HWND other = Popup(WS_VISIBLE, 400, 300, 100, 100);
    HWND dialog = 0;
    OnDialog() = [&](HWND d, UINT message, WPARAM wParam, LPARAM) -> BOOL {
        dialog = d;
        if (message == WM_COMMAND && wParam == IDCANCEL) EndDialog(d, 0);
        return TRUE; // as the About box answers every WM_ACTIVATE
    };
    // Separate steps let the dialog's loop handle each change of activation before the next one is
    // made.
    Script({[&] { EXPECT_TRUE(win16::input::Activate(other)); },
            [&] { EXPECT_TRUE(win16::input::Activate(dialog)); },
            [&] { win16::input::PressKey(VK_ESCAPE); }});
    EXPECT_EQ(DialogBoxIndirectParam(0, Template(AboutLikeTemplate()), 0, &TestDialogProc, 0), 0);
    std::vector<std::pair<WPARAM, HWND>> activations;
    for (const Seen& s : DialogJournal())
        if (s.message == WM_ACTIVATE) activations.push_back({s.wParam, LOWORD(s.lParam)});
    // At least three, not exactly three: closing the dialog may add a further deactivation.
    ASSERT_GE(activations.size(), 3u);
    EXPECT_EQ(activations[0].first, WA_ACTIVE);
    // The low word of lParam is the other window involved: the one taking over on WA_INACTIVE, the
    // one giving way on WA_ACTIVE.
    EXPECT_EQ(activations[1], (std::pair<WPARAM, HWND>{WA_INACTIVE, other}));
    EXPECT_EQ(activations[2], (std::pair<WPARAM, HWND>{WA_ACTIVE, other}));
    EXPECT_EQ(GetActiveWindow(), other) << "the next shown window once the dialog went";
    DestroyWindow(other);
}

TEST_F(DialogTest, TheDialogSeesThePointerOverItsButtonAndMayMoveAway) {
    std::vector<LPARAM> moves;
    HWND ok = 0;
    OnDialog() = [&](HWND d, UINT message, WPARAM wParam, LPARAM lParam) -> BOOL {
        if (message == WM_INITDIALOG) ok = GetDlgItem(d, IDOK);
        // For WM_SETCURSOR wParam is the window under the pointer, so the dialog can tell that it
        // is its button, although the message reaches the dialog's own procedure.
        if (message == WM_SETCURSOR && wParam == ok) {
            RECT r;
            GetWindowRect(d, &r);
            MoveWindow(d, 0, 0, SHORT(r.right - r.left), SHORT(r.bottom - r.top), FALSE);
            return TRUE;
        }
        if (message == WM_MOVE) moves.push_back(lParam);
        if (message == WM_COMMAND && wParam == IDCANCEL) EndDialog(d, 0);
        return message == WM_INITDIALOG;
    };
    RECT before{}, after{};
    Script({[&] {
                GetWindowRect(ok, &before);
                win16::input::MovePointer(SHORT(before.left + 5), SHORT(before.top + 5));
                // Read in the same step as the pointer move, so the dialog must have received
                // WM_SETCURSOR and moved before MovePointer returned.
                GetWindowRect(GetParent(ok), &after);
            },
            [] { win16::input::PressKey(VK_ESCAPE); }});
    EXPECT_EQ(DialogBoxIndirectParam(0, Template(AboutLikeTemplate()), 0, &TestDialogProc, 0), 0);
    EXPECT_EQ(after.left, 0);
    EXPECT_EQ(after.top, 0);
    // The window goes to (0, 0) and its client area starts 4 pixels further in. The list must hold
    // exactly this entry, so a WM_MOVE seen during creation would fail the test too.
    EXPECT_EQ(moves, (std::vector<LPARAM>{MAKELONG(4, 4)}))
        << "the client origin, inside the frame";
}

TEST_F(DialogTest, ParseKeysRefusesWhatItDoesNotKnow) {
    std::vector<win16::input::Key> keys;
    std::string error;
    ASSERT_TRUE(win16::input::ParseKeys("Alt+Shift+x,ESC,Space,7", &keys, &error));
    ASSERT_EQ(keys.size(), 4u);
    // Letter key codes are the capital letters, so a lower-case x gives 'X'. Shift is reported
    // only through its own flag.
    EXPECT_EQ(keys[0].vk, 'X');
    EXPECT_TRUE(keys[0].alt);
    EXPECT_TRUE(keys[0].shift);
    EXPECT_EQ(keys[1].vk, VK_ESCAPE);
    EXPECT_EQ(keys[2].vk, VK_SPACE);
    EXPECT_EQ(keys[3].vk, '7');
    for (const char* badText : {"", "alt+", "ctrl+x", "enter,,tab", "f1"}) {
        EXPECT_FALSE(win16::input::ParseKeys(badText, &keys, &error)) << badText;
        // The keys of the successful call above must be gone, and "enter,,tab" must not leave the
        // valid Enter that precedes the gap.
        EXPECT_TRUE(keys.empty());
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
} // namespace qzwtest
