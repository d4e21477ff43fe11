// modules.h - the platform's own built-in modules (VRCALLS, WINSOCK, CTL3DV2), listed in
// modules.cpp. A new one is declared here, defined in its own folder and added to the list:
// Boot registers them with the loader and builds their states, and the end of a task and
// Shutdown go by the list.
#ifndef WIN16_MODULES_MODULES_H
#define WIN16_MODULES_MODULES_H

#include <win16/world.h>

#include <memory>
#include <span>

namespace win16::modules {

// What a platform module keeps for one machine outside its data segments. The machine
// builds each module's at Boot and destroys them at Shutdown (machine.cpp), after the
// modules are unloaded and every task has ended; the module reaches its own through a
// pointer of its unit that is set only while the object lives.
class ModuleState {
public:
    ModuleState() = default;
    ModuleState(const ModuleState&) = delete;
    ModuleState& operator=(const ModuleState&) = delete;
    virtual ~ModuleState() = default;
    // A task of the machine ends, in its own context: what the module kept for it goes.
    virtual void ForgetTask(HTASK) {}
};

// A platform module: the descriptor the loader loads it by, and the state it keeps for a
// machine.
struct PlatformModule {
    const BuiltinModule* module;
    std::unique_ptr<ModuleState> (*make_state)(); // null: it keeps nothing past its unload
};

// Each module's entry, defined in its own file.
extern const PlatformModule kVrcalls; // vrcalls/vrcalls.cpp
extern const PlatformModule kWinsock; // winsock/winsock.cpp
extern const PlatformModule kCtl3dv2; // ctl3dv2/ctl3dv2.cpp

// Every platform module, in the list's order.
std::span<const PlatformModule* const> List();

} // namespace win16::modules

#endif
