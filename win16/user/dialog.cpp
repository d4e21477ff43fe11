// dialog.cpp - USER's dialogs: the dialog class, the Windows 3.x in-memory template,
// DialogBoxIndirectParam and its modal loop, EndDialog, and the dialog manager
// (IsDialogMessage: Enter, Escape, Tab and mnemonics).
//
// Template (byte-packed, no alignment), read exactly as its bytes say:
//   header: DWORD style, BYTE item count, WORD x, y, cx, cy (signed dialog units), menu
//           (0 = none, 0xFF + WORD = ordinal, else a string), class string ("" = the dialog
//           class), caption string, and with DS_SETFONT a WORD point size and a face string;
//   item:   WORD x, y, cx, cy, id, DWORD style, class (a byte 0x80 Button .. 0x85 ComboBox, or
//           a string), text (0xFF + WORD = an ordinal, else a string), BYTE count of extra
//           bytes and those bytes.
// A template that ends inside a field or a string, or holds fewer items than its count,
// is refused whole: nothing is created. Bytes after the last item are not looked at.
//
// Choices where the platform is not known to this code: the dialog units are those of the
// system font (8 x 16) whatever font DS_SETFONT names; an item's text given as an ordinal
// makes an empty text; the extra bytes reach the control as WM_CREATE's lpCreateParams (a
// pointer to them, or null when there are none). Only "Static", "Button" and registered
// classes exist: a template naming another class (Edit, ListBox, ...) cannot be created.
#include "kernel/charset.h"
#include "user/user.h"

#include <cstring>
#include <string>
#include <vector>

namespace win16::user {
namespace {

constexpr const char* kDialogClass = "#32770";

struct ItemTemplate {
    SHORT x, y, cx, cy;
    WORD id;
    DWORD style;
    std::string cls;
    std::string text;
    std::vector<BYTE> extra;
};

struct DialogTemplate {
    DWORD style;
    SHORT x, y, cx, cy;
    std::string cls;
    std::string caption;
    std::vector<ItemTemplate> items;
};

// Reads the template's fields in order and refuses anything past its end.
class Reader {
public:
    Reader(const BYTE* p, std::size_t n) : p_(p), n_(n) {}

    bool Byte(BYTE* out) {
        if (at_ + 1 > n_) return false;
        *out = p_[at_++];
        return true;
    }
    bool Word(WORD* out) {
        if (at_ + 2 > n_) return false;
        *out = WORD(p_[at_] | (p_[at_ + 1] << 8));
        at_ += 2;
        return true;
    }
    bool Short(SHORT* out) {
        WORD w;
        if (!Word(&w)) return false;
        *out = static_cast<SHORT>(w);
        return true;
    }
    bool Dword(DWORD* out) {
        WORD lo, hi;
        if (!Word(&lo) || !Word(&hi)) return false;
        *out = DWORD(lo) | (DWORD(hi) << 16);
        return true;
    }
    bool String(std::string* out) {
        const void* end = std::memchr(p_ + at_, 0, n_ - at_);
        if (end == nullptr) return false;
        std::size_t length = static_cast<const BYTE*>(end) - (p_ + at_);
        out->assign(reinterpret_cast<const char*>(p_ + at_), length);
        at_ += length + 1;
        return true;
    }
    // A string, or 0xFF and an ordinal (which gives *ordinal and an empty string).
    bool StringOrOrdinal(std::string* out, bool* is_ordinal) {
        *is_ordinal = false;
        if (at_ < n_ && p_[at_] == 0xFF) {
            ++at_;
            WORD ordinal;
            if (!Word(&ordinal)) return false;
            *is_ordinal = true;
            out->clear();
            return true;
        }
        return String(out);
    }
    bool Bytes(std::size_t count, std::vector<BYTE>* out) {
        if (at_ + count > n_) return false;
        out->assign(p_ + at_, p_ + at_ + count);
        at_ += count;
        return true;
    }

private:
    const BYTE* p_;
    std::size_t n_;
    std::size_t at_ = 0;
};

bool ParseTemplate(const BYTE* bytes, std::size_t size, DialogTemplate* out) {
    Reader r(bytes, size);
    BYTE count;
    std::string menu, face;
    bool ordinal;
    if (!r.Dword(&out->style) || !r.Byte(&count) || !r.Short(&out->x) || !r.Short(&out->y) ||
        !r.Short(&out->cx) || !r.Short(&out->cy) || !r.StringOrOrdinal(&menu, &ordinal) ||
        !r.String(&out->cls) || !r.String(&out->caption))
        return false;
    if (out->style & DS_SETFONT) {
        WORD points;
        if (!r.Word(&points) || !r.String(&face)) return false;
    }
    static const char* const kPredefined[] = {"Button",  "Edit",      "Static",
                                              "ListBox", "ScrollBar", "ComboBox"};
    for (unsigned i = 0; i < count; ++i) {
        ItemTemplate item;
        BYTE class_byte = 0, extra = 0;
        if (!r.Short(&item.x) || !r.Short(&item.y) || !r.Short(&item.cx) || !r.Short(&item.cy) ||
            !r.Word(&item.id) || !r.Dword(&item.style))
            return false;
        // The class: a byte from 0x80 names a predefined class, anything else starts a string.
        Reader probe = r;
        if (!probe.Byte(&class_byte)) return false;
        if (class_byte & 0x80) {
            r = probe;
            if (class_byte > 0x85) return false;
            item.cls = kPredefined[class_byte - 0x80];
        } else if (!r.String(&item.cls)) {
            return false;
        }
        if (!r.StringOrOrdinal(&item.text, &ordinal) || !r.Byte(&extra) ||
            !r.Bytes(extra, &item.extra))
            return false;
        out->items.push_back(std::move(item));
    }
    return true;
}

SHORT UnitsToX(SHORT x) {
    return MulDiv(x, LOWORD(GetDialogBaseUnits()), 4);
}

SHORT UnitsToY(SHORT y) {
    return MulDiv(y, HIWORD(GetDialogBaseUnits()), 8);
}

bool TakesTabStop(HWND window) {
    Window* w = Find(window);
    return w != nullptr && (w->style & WS_TABSTOP) && (w->style & WS_VISIBLE) && Enabled(*w);
}

HWND FirstTabStop(HWND dialog) {
    Window* d = Find(dialog);
    if (d == nullptr) return 0;
    for (HWND child : d->children)
        if (TakesTabStop(child)) return child;
    return 0;
}

void MoveTabFocus(HWND dialog, bool backwards) {
    Window* d = Find(dialog);
    if (d == nullptr) return;
    std::vector<HWND> stops;
    for (HWND child : d->children)
        if (TakesTabStop(child)) stops.push_back(child);
    if (stops.empty()) return;
    HWND focus = GetFocus();
    std::size_t at = stops.size();
    for (std::size_t i = 0; i < stops.size(); ++i)
        if (stops[i] == focus || IsChild(stops[i], focus)) at = i;
    std::size_t next;
    if (at == stops.size())
        next = backwards ? stops.size() - 1 : 0;
    else
        next = backwards ? (at + stops.size() - 1) % stops.size() : (at + 1) % stops.size();
    SetFocus(stops[next]);
}

bool IsPushButton(HWND window) {
    LRESULT code = SendMessage(window, WM_GETDLGCODE, 0, 0);
    return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

void Command(HWND dialog, WORD id, HWND control) {
    SendMessage(dialog, WM_COMMAND, id, MAKELONG(control, BN_CLICKED));
}

// Enter: the push button with the focus, else the default push button, else IDOK. A
// disabled button does nothing.
void PressDefault(HWND dialog) {
    HWND focus = GetFocus();
    HWND button = 0;
    if (focus != 0 && IsChild(dialog, focus) && IsPushButton(focus)) button = focus;
    if (button == 0) {
        Window* d = Find(dialog);
        std::vector<HWND> children = d != nullptr ? d->children : std::vector<HWND>{};
        for (HWND child : children)
            if (SendMessage(child, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) {
                button = child;
                break;
            }
    }
    if (button == 0) {
        Command(dialog, IDOK, GetDlgItem(dialog, IDOK));
        return;
    }
    if (!IsWindowEnabled(button)) return;
    Command(dialog, static_cast<WORD>(GetDlgCtrlID(button)), button);
}

// The mnemonic of a text: the character after a single "&" ("&&" is a plain "&").
int MnemonicOf(const std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<BYTE>(text[i + 1]);
    }
    return -1;
}

// A button of the dialog whose mnemonic is `ch` (without regard to case) is pressed: its id
// goes to the dialog in WM_COMMAND with BN_CLICKED. Shown, enabled buttons only, wherever
// they lie: a button outside the dialog's client area is reached all the same.
bool PressMnemonic(HWND dialog, WPARAM ch) {
    const CharSet& cs = CurrentCharSet();
    BYTE wanted = cs.upper[static_cast<BYTE>(ch)];
    Window* d = Find(dialog);
    if (d == nullptr) return false;
    std::vector<HWND> children = d->children;
    for (HWND child : children) {
        Window* c = Find(child);
        if (c == nullptr || !(c->style & WS_VISIBLE) || !Enabled(*c)) continue;
        if (c->cls == nullptr || lstrcmpi(c->cls->name.c_str(), "Button") != 0) continue;
        int mnemonic = MnemonicOf(c->text);
        if (mnemonic < 0 || cs.upper[static_cast<BYTE>(mnemonic)] != wanted) continue;
        ClickButton(child);
        return true;
    }
    return false;
}

LRESULT CALLBACK DialogClassProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefDlgProc(dialog, message, wParam, lParam);
}

} // namespace

void AddDialogClass(std::deque<WindowClass>* classes) {
    WindowClass cls;
    cls.name = kDialogClass;
    cls.proc = &DialogClassProc;
    cls.stock_background = WHITE_BRUSH;
    classes->push_back(cls);
}

namespace {

// Destroys what a failed creation left and gives the owner back what it had.
SHORT Abandon(HWND dialog, HWND owner, bool reenable, HGLOBAL locked) {
    if (dialog != 0) DestroyWindow(dialog);
    if (reenable) EnableWindow(owner, TRUE);
    GlobalUnlock(locked);
    return -1;
}

} // namespace

LRESULT DefDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* d = Find(dialog);
    if (d == nullptr) return 0;
    switch (message) {
    case WM_ACTIVATE:
        if (wParam == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus != 0 && IsChild(dialog, focus)) d->dialog.saved_focus = focus;
            return 0;
        }
        [[fallthrough]];
    case WM_SETFOCUS: {
        HWND target = d->dialog.saved_focus;
        if (!TakesTabStop(target) || !IsChild(dialog, target)) target = FirstTabStop(dialog);
        if (target != 0) SetFocus(target);
        return 0;
    }
    case WM_CLOSE:
        PostMessage(dialog, WM_COMMAND, IDCANCEL, MAKELONG(GetDlgItem(dialog, IDCANCEL), 0));
        return 0;
    default:
        return DefWindowProc(dialog, message, wParam, lParam);
    }
}

} // namespace win16::user

using namespace win16::user;

extern "C" {

LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* d = Find(dialog);
    if (d == nullptr) return 0;
    if (d->is_dialog && d->dialog.proc != nullptr) {
        BOOL handled = d->dialog.proc(dialog, message, wParam, lParam);
        if (handled) return handled;
        if (Find(dialog) == nullptr) return 0;
    }
    return DefDialogProcedure(dialog, message, wParam, lParam);
}

// IsDialogMessage (USER.90): FALSE for a message that is not for the dialog or one of its
// controls. Enter, Escape, Tab (Shift+Tab backwards) and mnemonics (Alt+letter, and the
// plain letter when the control with the focus does not want characters) are handled here
// unless the control's WM_GETDLGCODE asks for them; every other message of the dialog is
// translated and dispatched. TRUE then.
BOOL IsDialogMessage(HWND dialog, LPMSG msg) {
    if (msg == nullptr || Find(dialog) == nullptr) return FALSE;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
    switch (msg->message) {
    case WM_KEYDOWN: {
        LRESULT code = SendMessage(msg->hwnd, WM_GETDLGCODE, 0, 0);
        if (code & DLGC_WANTALLKEYS) break;
        if (msg->wParam == VK_TAB && !(code & DLGC_WANTTAB)) {
            MoveTabFocus(dialog, ShiftDown());
            return TRUE;
        }
        if (msg->wParam == VK_RETURN) {
            PressDefault(dialog);
            return TRUE;
        }
        if (msg->wParam == VK_ESCAPE) {
            Command(dialog, IDCANCEL, GetDlgItem(dialog, IDCANCEL));
            return TRUE;
        }
        break;
    }
    case WM_CHAR: {
        LRESULT code = SendMessage(msg->hwnd, WM_GETDLGCODE, 0, 0);
        if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) break;
        if (PressMnemonic(dialog, msg->wParam)) return TRUE;
        break;
    }
    case WM_SYSCHAR:
        if (PressMnemonic(dialog, msg->wParam)) return TRUE;
        break;
    default:
        break;
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
    return TRUE;
}

// DialogBoxIndirectParam (USER.240): the owner is disabled while the dialog runs and gets
// its activation back at the end. The dialog procedure sees WM_INITDIALOG (wParam: the
// first control with WS_TABSTOP; lParam: `param`) as its first message: it is attached
// once the dialog window exists, so the window's own WM_CREATE, WM_SIZE and WM_MOVE do not
// reach it. A nonzero WM_INITDIALOG result puts the focus on that control. The dialog is
// shown then, WS_VISIBLE or not. When the modal loop's GetMessage gives 0 (WM_QUIT, or
// nothing can ever arrive) before EndDialog, the dialog ends with -1, and a real WM_QUIT is
// posted again for the owner's loop.
SHORT DialogBoxIndirectParam(HINSTANCE instance, HGLOBAL dialogTemplate, HWND owner, DLGPROC proc,
                             LPARAM param) {
    if (owner != 0 && Find(owner) == nullptr) return -1;
    auto* bytes = static_cast<const BYTE*>(GlobalLock(dialogTemplate));
    if (bytes == nullptr) return -1;
    DialogTemplate t{};
    if (!ParseTemplate(bytes, GlobalSize(dialogTemplate), &t)) {
        GlobalUnlock(dialogTemplate);
        return -1;
    }
    bool reenable = owner != 0 && IsWindowEnabled(owner);
    if (reenable) EnableWindow(owner, FALSE);

    // The template places the client area; the frame lies around it.
    Frame frame = FrameForStyle(t.style);
    POINT at{UnitsToX(t.x), UnitsToY(t.y)};
    if (owner != 0 && !(t.style & WS_CHILD)) ClientToScreen(owner, &at);
    SHORT cx = UnitsToX(t.cx), cy = UnitsToY(t.cy);
    const char* cls = t.cls.empty() ? kDialogClass : t.cls.c_str();
    HWND dialog =
        CreateWindow(cls, t.caption.c_str(), t.style & ~DWORD(WS_VISIBLE), SHORT(at.x - frame.left),
                     SHORT(at.y - frame.top), SHORT(cx + frame.left + frame.right),
                     SHORT(cy + frame.top + frame.bottom), owner, 0, instance, nullptr);
    Window* d = Find(dialog);
    if (d == nullptr) return Abandon(0, owner, reenable, dialogTemplate);
    d->is_dialog = true;
    d->dialog.proc = proc;

    for (ItemTemplate& item : t.items) {
        HWND control = CreateWindow(item.cls.c_str(), item.text.c_str(), item.style | WS_CHILD,
                                    UnitsToX(item.x), UnitsToY(item.y), UnitsToX(item.cx),
                                    UnitsToY(item.cy), dialog, item.id, instance,
                                    item.extra.empty() ? nullptr : item.extra.data());
        if (control == 0 || Find(dialog) == nullptr)
            return Abandon(dialog, owner, reenable, dialogTemplate);
    }

    HWND first = FirstTabStop(dialog);
    if (SendMessage(dialog, WM_INITDIALOG, first, param) && first != 0 && IsWindow(first))
        SetFocus(first);

    d = Find(dialog);
    if (d != nullptr && !d->dialog.ended) ShowWindow(dialog, SW_SHOW);
    for (;;) {
        d = Find(dialog);
        if (d == nullptr || d->dialog.ended) break;
        MSG msg;
        if (!GetMessage(&msg, 0, 0, 0)) {
            if (!LastWaitFailed()) PostQuitMessage(static_cast<SHORT>(msg.wParam));
            break;
        }
        if (!IsDialogMessage(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }

    d = Find(dialog);
    SHORT result = d != nullptr && d->dialog.ended ? d->dialog.result : -1;
    if (reenable) EnableWindow(owner, TRUE);
    if (d != nullptr) {
        if (owner != 0 && IsWindow(owner) && GetActiveWindow() == dialog) SetActiveWindow(owner);
        ShowWindow(dialog, SW_HIDE);
        DestroyWindow(dialog);
    }
    GlobalUnlock(dialogTemplate);
    return result;
}

// EndDialog (USER.88): the modal loop ends once the message in hand is done; the result
// is DialogBoxIndirectParam's. Nothing for a window that is not a dialog.
void EndDialog(HWND dialog, SHORT result) {
    Window* d = Find(dialog);
    if (d == nullptr || !d->is_dialog) return;
    d->dialog.ended = true;
    d->dialog.result = result;
    PostMessage(dialog, WM_NULL, 0, 0); // wakes a loop that waits for a message
}

} // extern "C"
