// module.h - win16's module registry, internal to the platform.
//
// A module is known by its instance handle, which is a selector-table entry of kind Module
// (so it is >= 32, as LoadLibrary's success values are). The registry holds what the
// resource calls need today: the name and the string table. The loader adds its own fields
// (file path, use count, entry points by ordinal, load entry and WEP) to Module; lookups by
// name and by handle stay as they are.
#ifndef WIN16_KERNEL_MODULE_H
#define WIN16_KERNEL_MODULE_H

#include <win16/win16.h>

#include <map>
#include <memory>
#include <string>

namespace win16 {

struct Module {
    std::string name; // module name, compared without case
    HINSTANCE instance = 0;
    // String resources by id: byte strings of at most 255 bytes (a string block's length
    // byte), empty ones included.
    std::map<UINT, std::string> strings;
};

// Registers a module and gives it its instance handle; 0 (the module dropped) when the
// selector table is full.
HINSTANCE RegisterModule(std::unique_ptr<Module> module);
// Removes the module and frees its handle; nothing for an unknown handle.
void UnregisterModule(HINSTANCE instance);

Module* FindModule(HINSTANCE instance);
Module* FindModuleByName(const std::string& name);

} // namespace win16

#endif
