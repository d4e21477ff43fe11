// user_state.cpp - the one object that holds USER's state of the machine.
#include "user/user_state.h"

namespace win16::user {
namespace {

UserState* g_booted = nullptr; // the booted machine's (machine.cpp owns it); null with none

// With no machine booted, USER keeps its state here: made at its first use, and made afresh
// whenever a machine comes or goes.
std::unique_ptr<UserState>& NoMachineState() {
    static auto* none = new std::unique_ptr<UserState>;
    return *none;
}

} // namespace

UserState::UserState() {
    AddControlClasses(&classes);
    AddDialogClass(&classes);
}

UserState& TheUserState() {
    if (g_booted != nullptr) return *g_booted;
    std::unique_ptr<UserState>& none = NoMachineState();
    if (none == nullptr) none = std::make_unique<UserState>();
    return *none;
}

void InstallUserState(UserState* state) {
    // The windows of no machine are destroyed as the machine's are at Shutdown.
    if (g_booted == nullptr && NoMachineState() != nullptr) ForgetAllWindows();
    g_booted = state;
    NoMachineState().reset();
}

} // namespace win16::user
