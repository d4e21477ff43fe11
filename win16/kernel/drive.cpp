// drive.cpp - GetDriveType (KERNEL.136) from the world's drive table.
#include "kernel/world_state.h"

extern "C" {

// 0 = A:. Numbers outside 0-25, unmapped drives and no booted world give 0. A share has no
// drive number, so it never shows here.
UINT GetDriveType(SHORT drive) {
    const win16::world::Machine* machine = win16::world::CurrentMachine();
    if (machine == nullptr) win16::world::NoteNoMachine("GetDriveType");
    if (machine == nullptr || drive < 0 || drive > 25) return 0;
    return machine->drives[drive].type;
}

} // extern "C"
