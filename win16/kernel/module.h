// module.h - win16's module registry, internal to the platform.
//
// A module is known by its instance handle, which is a selector-table entry of kind Module
// (so it is >= 32, as LoadLibrary's success values are). For a loaded built-in module the
// selector spans the module's data segment, as a DLL's instance is its DS. The registry
// holds what the resource calls need (the name and the string table) and what the loader
// keeps (the built-in module, the file it came from, the use count and the file's marks).
// A resource library, loaded from a data-only module file, has no built-in module: its
// instance only serves the file's resources.
#ifndef WIN16_KERNEL_MODULE_H
#define WIN16_KERNEL_MODULE_H

#include <win16/win16.h>
#include <win16/world.h>

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace win16 {

// A resource's type or name: an ordinal (1-65535), or a name kept in upper case, as the
// platform compares names without case.
struct ResourceId {
    WORD ordinal = 0; // nonzero: by ordinal, `name` empty
    std::string name;
    bool operator==(const ResourceId&) const = default;
};
// The id a call's argument names: MAKEINTRESOURCE(n) or "#n" (decimal) is ordinal n,
// any other string a name. False for nullptr, ordinal 0 and the empty string.
bool ResourceIdFrom(LPCSTR text, ResourceId* out);

// One resource of a module: its bytes, and while loaded the global block LoadResource
// handed out and the uses not yet matched by FreeResource.
struct Resource {
    ResourceId type;
    ResourceId name;
    std::string bytes;
    HGLOBAL block = 0;
    unsigned uses = 0;
};

struct Module {
    std::string name; // module name, compared without case
    HINSTANCE instance = 0;
    // String resources by id: byte strings of at most 255 bytes (a string block's length
    // byte), empty ones included.
    std::map<UINT, std::string> strings;
    // Other resources (bitmaps, ...), in the order they were given; HRSRC = index + 1.
    // String blocks appear here once FindResource asked for one.
    std::vector<Resource> resource_table;

    // --- Set by the loader; a module registered otherwise has no built-in module --------
    const BuiltinModule* builtin = nullptr;
    bool resources = false; // a resource library: data only, no code, no data segment
    std::string file;       // the module file's fully qualified DOS path
    SHORT usage = 0;        // LoadLibrary calls not yet matched by FreeLibrary; 0 while unloading
    std::set<WORD> lacks;   // ordinals the module file marks as missing
    unsigned long load_sequence = 0; // order of first loads, for unloading the last first

    // Loaded through LoadLibrary (a built-in module or a resource library), so use counts,
    // FreeLibrary and GetModuleFileName apply.
    bool FromFile() const { return builtin != nullptr || resources; }
};

// Registers a module and gives it its instance handle, whose selector spans `data_size`
// bytes at `data` (at most 64 KiB; none by default); 0 (the module dropped) when the
// selector table is full.
HINSTANCE RegisterModule(std::unique_ptr<Module> module, void* data = nullptr,
                         std::size_t data_size = 0);
// Removes the module and frees its handle (and the blocks of its loaded resources);
// nothing for an unknown handle.
void UnregisterModule(HINSTANCE instance);
// Frees the global blocks of the module's loaded resources (resources.cpp).
void ReleaseResources(Module* module);

Module* FindModule(HINSTANCE instance);
Module* FindModuleByName(const std::string& name);
// The loaded module (use count above 0) that stands for `builtin`, or nullptr.
Module* FindLoadedBuiltin(const BuiltinModule* builtin);
// The loaded resource library of that module name (without case), or nullptr.
Module* FindLoadedResources(const std::string& name);
// The loaded module with the highest load_sequence, or nullptr when none is loaded.
Module* LastLoadedModule();

// Built-in modules by name, without case; nullptr when none is registered under it.
const BuiltinModule* FindBuiltinModule(const std::string& name);

// Unloads every module still loaded, the last loaded first, running each WEP with
// WEP_SYSTEM_EXIT. Shutdown runs it (machine.cpp).
void UnloadAllModules();

} // namespace win16

#endif
