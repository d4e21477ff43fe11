// module.cpp - QZWUTIL as a built-in module of the platform: the load entry, the exit
// procedure, the shared data segment, the export table generated from qzwutil.def and the
// resources compiled from ui/qzwutil.rc.
// A module file with builtin=QZWUTIL on the emulated disk loads it, once the program has
// registered it; nothing else does.
#include "platform/module.h"

#include "platform/shared_data.h"

#include <qzwutil.h>
#include <win16/world.h>

#include <cstddef>

// cmake/gen_exports.cmake writes these from qzwutil.def.
extern const win16::BuiltinExport kQzwutilExports[];
extern const std::size_t kQzwutilExportCount;
// qzwrc writes these from ui/qzwutil.rc: the library's strings and pictures.
extern const char kQzwutilResources[];
extern const std::size_t kQzwutilResources_size;

// The descriptor is made at the first call: the shared module makes that call as it is
// loaded, before its namespace-scope objects are initialised, and the sizes come from other
// files, so a namespace-scope descriptor could still be empty then.
void RegisterQzwutilModule(void) {
    static const win16::BuiltinModule module = {
        "QZWUTIL",       kQzwutilExports,   kQzwutilExportCount,    LibMain, _WEP, &g_Shared,
        sizeof g_Shared, kQzwutilResources, kQzwutilResources_size,
    };
    win16::RegisterBuiltinModule(&module);
}
