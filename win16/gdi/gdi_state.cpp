// gdi_state.cpp - the one object that holds GDI's state of the machine.
#include "gdi/gdi_state.h"

#include <memory>

namespace win16::gdi {
namespace {

GdiState* g_booted = nullptr; // the booted machine's (machine.cpp owns it); null with none

// With no machine booted, GDI draws on a screen of the default machine, with a table of its
// own; both go when a machine comes or goes.
std::unique_ptr<GdiState>& NoMachineState() {
    static auto* none = new std::unique_ptr<GdiState>;
    return *none;
}

} // namespace

GdiState::GdiState() {
    MakeStockObjects(objects);
    MakeStockIcons(objects);
}

GdiState::~GdiState() {
    NoteLeftAtShutdown(objects);
}

GdiState& TheGdiState() {
    if (g_booted != nullptr) return *g_booted;
    std::unique_ptr<GdiState>& none = NoMachineState();
    if (none == nullptr) none = std::make_unique<GdiState>();
    return *none;
}

void InstallGdiState(GdiState* state) {
    g_booted = state;
    NoMachineState().reset();
}

} // namespace win16::gdi
