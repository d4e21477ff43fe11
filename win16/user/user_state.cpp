// user_state.cpp - the one object that holds USER's state of the machine.
#include "user/user_state.h"

namespace win16::user {
namespace {

// Made at the first use; outlives the static destructors of other units.
std::unique_ptr<UserState>& Current() {
    static auto* current = new std::unique_ptr<UserState>(new UserState);
    return *current;
}

} // namespace

UserState& TheUserState() {
    return *Current();
}

void RenewUserState() {
    Current() = std::make_unique<UserState>();
}

} // namespace win16::user
