// machine.h - the booted machine as a whole, internal to the platform: what Boot builds and
// Shutdown takes apart again (machine.cpp), over every DLL of the platform.
#ifndef WIN16_MACHINE_H
#define WIN16_MACHINE_H

#include <win16/win16.h>

namespace win16::machine {

// Everything the platform keeps for one task, forgotten when it ends (EndTask, and every
// task at Shutdown), in the ending task's context: each DLL's share in one order.
void ForgetTask(HTASK task);

} // namespace win16::machine

#endif
