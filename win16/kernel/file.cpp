// file.cpp - the DOS file handles of the tasks: OpenFile, _lopen's kin and DOS3Call.
#include "kernel/host_files.h"
#include "kernel/world_state.h"

namespace win16::world {

void CloseTaskFiles(HTASK task) {}
void CloseAllFiles() {}

} // namespace win16::world
