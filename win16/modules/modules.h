// modules.h - the platform's own built-in modules (VRCALLS, WINSOCK, CTL3DV2), listed in
// modules.cpp. A new one is declared here, defined in its own folder and added to the list:
// Boot registers them with the loader, and the end of a task and Shutdown go by the list.
#ifndef WIN16_MODULES_MODULES_H
#define WIN16_MODULES_MODULES_H

#include <win16/world.h>

#include <span>

namespace win16::modules {

// A platform module: the descriptor the loader loads it by, and what it keeps for the
// machine's tasks outside its data segment, forgotten when a task ends and at Shutdown.
struct PlatformModule {
    const BuiltinModule* module;
    void (*forget_task)(HTASK task); // null: it keeps nothing per task
    void (*forget_machine)();        // null: it keeps nothing past its unload
};

// Each module's entry, defined in its own file.
extern const PlatformModule kVrcalls; // vrcalls/vrcalls.cpp
extern const PlatformModule kWinsock; // winsock/winsock.cpp
extern const PlatformModule kCtl3dv2; // ctl3dv2/ctl3dv2.cpp

// Every platform module, in the list's order.
std::span<const PlatformModule* const> List();

} // namespace win16::modules

#endif
