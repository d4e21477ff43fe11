// modules.cpp - the one list of the platform's built-in modules. A module file with
// builtin=NAME on the emulated disk loads the one of that name.
#include "modules/modules.h"

namespace win16::modules {
namespace {

const PlatformModule* const kList[] = {
    &kVrcalls,
    &kWinsock,
    &kCtl3dv2,
};

} // namespace

std::span<const PlatformModule* const> List() {
    return kList;
}

} // namespace win16::modules
