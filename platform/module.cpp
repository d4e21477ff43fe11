// module.cpp - QZWUTIL as a built-in module of the platform: the load entry, the exit
// procedure, the shared data segment and the export table generated from qzwutil.def.
// A module file with builtin=QZWUTIL on the emulated disk loads it; nothing else does.
#include "platform/shared_data.h"

#include <qzwutil.h>
#include <win16/world.h>

#include <cstddef>

// cmake/gen_exports.cmake writes these from qzwutil.def.
extern const win16::BuiltinExport kQzwutilExports[];
extern const std::size_t kQzwutilExportCount;

namespace {

const win16::BuiltinModule kQzwutilModule = {
    "QZWUTIL", kQzwutilExports, kQzwutilExportCount, LibMain, _WEP, &g_Shared, sizeof g_Shared,
};

const bool kRegistered = [] {
    win16::RegisterBuiltinModule(&kQzwutilModule);
    return true;
}();

} // namespace
