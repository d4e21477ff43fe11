// late_bound.cpp - the one loader of late-bound library tables.
#include "platform/late_bound.h"

#include <cstring>

namespace {

void StoreSlot(LPVOID table, DWORD headerSize, WORD slot, FARPROC proc) {
    std::memcpy((BYTE*)table + headerSize + (slot - 1) * sizeof(FARPROC), &proc, sizeof proc);
}

void FreeTableBlock(const LateBoundBinding& binding) {
    GlobalUnlock(*binding.handle);
    GlobalFree(*binding.handle);
    *binding.handle = 0;
    *binding.table = nullptr;
}

} // namespace

BOOL LateBoundFileExists(LPCSTR fileName) {
    OFSTRUCT of;
    return OpenFile(fileName, &of, OF_EXIST) != HFILE_ERROR;
}

WORD LoadLateBoundTable(const LateBoundLibrary& library, const LateBoundBinding& binding) {
    if (!LateBoundFileExists(library.fileName)) return 0;
    if (*binding.handle != 0 && *binding.library != 0) return 1;
    return BindLateBoundTable(library, binding);
}

WORD BindLateBoundTable(const LateBoundLibrary& library, const LateBoundBinding& binding) {
    *binding.handle =
        GlobalAlloc(library.blockFlags, LateBoundTableSize(library.slotCount, library.headerSize));
    if (*binding.handle == 0) return 0;
    *binding.table = GlobalLock(*binding.handle);
    if (*binding.table == nullptr) {
        GlobalFree(*binding.handle);
        *binding.handle = 0;
        return 0;
    }

    // Below 32 LoadLibrary returns an error number, not an instance.
    HINSTANCE instance = LoadLibrary(library.fileName);
    if (instance < HINSTANCE_ERROR) {
        *binding.library = 0;
        FreeTableBlock(binding);
        return 0;
    }
    *binding.library = instance;

    for (WORD i = 0; i < library.slotCount; ++i) {
        const LateBoundEntry& entry = library.entries[i];
        FARPROC proc = GetProcAddress(instance, MAKEINTRESOURCE(entry.ordinal));
        if (proc == nullptr) {
            // The slots filled so far go with the block.
            FreeTableBlock(binding);
            FreeLibrary(instance);
            *binding.library = 0;
            return 0;
        }
        StoreSlot(*binding.table, library.headerSize, entry.slot, proc);
    }
    return 1;
}

void ReleaseLateBoundTable(const LateBoundBinding& binding) {
    if (*binding.handle == 0) return;
    FreeTableBlock(binding);
    if (*binding.library != 0) {
        FreeLibrary(*binding.library);
        *binding.library = 0;
    }
}

FARPROC LateBoundSlot(LPCVOID table, WORD slot, DWORD headerSize) {
    FARPROC proc;
    std::memcpy(&proc, (const BYTE*)table + headerSize + (slot - 1) * sizeof(FARPROC), sizeof proc);
    return proc;
}
