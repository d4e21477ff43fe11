// ctl3dv2.cpp - the built-in module CTL3DV2: the 3-D controls library's seven entries that
// QZWUTIL binds by ordinal. A module file with builtin=CTL3DV2 on the emulated disk loads it.
//
// The windows of this platform are drawn flat whatever the library is asked, so the entries
// do nothing to them: each one records its call (ordinal, calling task, arguments, result)
// in a log that tests read through win16/testing.h, and returns the result the test set for
// its ordinal - by default TRUE for the six flag entries and 0 for Ctl3dDlgFramePaint. The
// log and the results are the booted machine's: made empty at Boot, gone at Shutdown; with
// no machine the log is empty and no result can be set.
//
// The entries are plain functions of the shapes the caller casts GetProcAddress's result to.
#include "modules/modules.h"

#include <win16/testing.h>
#include <win16/win16.h>
#include <win16/world.h>

#include <map>
#include <vector>

namespace {

constexpr WORD kSubclassDlgEx = 21;
constexpr WORD kColorChange = 6;
constexpr WORD kSubclassCtl = 3;
constexpr WORD kAutoSubclass = 16;
constexpr WORD kRegister = 12;
constexpr WORD kUnregister = 13;
constexpr WORD kDlgFramePaint = 20;

struct Ctl3dState;
Ctl3dState* g_booted = nullptr; // the booted machine's (machine.cpp owns it); null with none

struct Ctl3dState final : win16::modules::ModuleState {
    Ctl3dState() { g_booted = this; }
    ~Ctl3dState() override { g_booted = nullptr; }
    std::vector<win16::testing::Ctl3dCall> calls;
    std::map<WORD, DWORD> results; // set by tests; the default otherwise
};

std::unique_ptr<win16::modules::ModuleState> MakeState() {
    return std::make_unique<Ctl3dState>();
}

bool IsEntry(WORD ordinal) {
    switch (ordinal) {
    case kSubclassDlgEx:
    case kColorChange:
    case kSubclassCtl:
    case kAutoSubclass:
    case kRegister:
    case kUnregister:
    case kDlgFramePaint:
        return true;
    default:
        return false;
    }
}

// With no machine (an entry called through an address kept past Shutdown) the default
// result, recorded nowhere.
DWORD Record(WORD ordinal, std::vector<DWORD> args) {
    DWORD result = ordinal == kDlgFramePaint ? 0 : TRUE;
    if (g_booted == nullptr) return result;
    Ctl3dState& state = *g_booted;
    auto set = state.results.find(ordinal);
    if (set != state.results.end()) result = set->second;
    if (ordinal != kDlgFramePaint) result = (WORD)result; // a 16-bit BOOL
    state.calls.push_back({ordinal, GetCurrentTask(), std::move(args), result});
    return result;
}

// Ordinal 21.
BOOL Ctl3dSubclassDlgEx(HWND dialog, DWORD flags) {
    return (BOOL)Record(kSubclassDlgEx, {dialog, flags});
}

// Ordinal 6.
BOOL Ctl3dColorChange() {
    return (BOOL)Record(kColorChange, {});
}

// Ordinal 3.
BOOL Ctl3dSubclassCtl(HWND control) {
    return (BOOL)Record(kSubclassCtl, {control});
}

// Ordinal 16.
BOOL Ctl3dAutoSubclass(HINSTANCE instance) {
    return (BOOL)Record(kAutoSubclass, {instance});
}

// Ordinal 12.
BOOL Ctl3dRegister(HINSTANCE instance) {
    return (BOOL)Record(kRegister, {instance});
}

// Ordinal 13.
BOOL Ctl3dUnregister(HINSTANCE instance) {
    return (BOOL)Record(kUnregister, {instance});
}

// Ordinal 20: the whole 32-bit result.
LONG Ctl3dDlgFramePaint(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return (LONG)Record(kDlgFramePaint, {window, message, wParam, (DWORD)lParam});
}

const win16::BuiltinExport kExports[] = {
    {kColorChange, "Ctl3dColorChange", reinterpret_cast<FARPROC>(&Ctl3dColorChange)},
    {kSubclassCtl, "Ctl3dSubclassCtl", reinterpret_cast<FARPROC>(&Ctl3dSubclassCtl)},
    {kRegister, "Ctl3dRegister", reinterpret_cast<FARPROC>(&Ctl3dRegister)},
    {kUnregister, "Ctl3dUnregister", reinterpret_cast<FARPROC>(&Ctl3dUnregister)},
    {kAutoSubclass, "Ctl3dAutoSubclass", reinterpret_cast<FARPROC>(&Ctl3dAutoSubclass)},
    {kDlgFramePaint, "Ctl3dDlgFramePaint", reinterpret_cast<FARPROC>(&Ctl3dDlgFramePaint)},
    {kSubclassDlgEx, "Ctl3dSubclassDlgEx", reinterpret_cast<FARPROC>(&Ctl3dSubclassDlgEx)},
};

const win16::BuiltinModule kModule = {
    "CTL3DV2", kExports, sizeof kExports / sizeof kExports[0], nullptr, nullptr, nullptr, 0,
};

} // namespace

const win16::modules::PlatformModule win16::modules::kCtl3dv2 = {&kModule, &MakeState};

namespace win16::testing {

std::vector<Ctl3dCall> Ctl3dCalls() {
    if (g_booted == nullptr) return {};
    return g_booted->calls;
}

void ClearCtl3dCalls() {
    if (g_booted != nullptr) g_booted->calls.clear();
}

bool SetCtl3dResult(WORD ordinal, DWORD result) {
    if (!IsEntry(ordinal) || g_booted == nullptr) return false;
    g_booted->results[ordinal] = result;
    return true;
}

void ResetCtl3dResults() {
    if (g_booted != nullptr) g_booted->results.clear();
}

} // namespace win16::testing
