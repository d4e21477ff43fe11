// resources.cpp - KERNEL FindResource, LoadResource, LockResource, FreeResource and
// SizeofResource over a module's resource table.
//
// A resource handle (HRSRC) is the resource's place in its module's table plus one, so it
// means something only together with the instance it was found in, as on the platform.
// LoadResource copies the bytes into a moveable global block owned by the module: a
// repeated load of a loaded resource gives that block again and counts one more use, and
// the block goes with the last FreeResource or when the module is unloaded, whichever
// comes first. LockResource is GlobalLock, for any global block.
//
// String resources live in the module's string table (LoadString reads it directly). When
// FindResource is asked for RT_STRING block n, the block is built from strings (n-1)*16 to
// (n-1)*16+15 as the platform stores it: for each of the 16, a length byte and the bytes.
//
// Decisions where Windows 3.1 is not known or cannot apply here: instance 0 finds nothing
// (there is no task module to fall back on); FreeResource of a handle that no loaded
// resource holds returns TRUE and frees nothing; SizeofResource gives the exact size, not
// one rounded to the module's alignment (an empty resource's block holds one zero byte);
// resource blocks are not discardable.
#include "kernel/module.h"

#include <win16/testing.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace win16 {
namespace {

constexpr WORD kStringType = 6; // RT_STRING
constexpr unsigned kStringsPerBlock = 16;

struct LoadedBlock {
    HINSTANCE instance;
    std::size_t index;
};

// Which resource each loaded block belongs to, for FreeResource.
std::map<HGLOBAL, LoadedBlock>& LoadedBlocks() {
    static auto* blocks = new std::map<HGLOBAL, LoadedBlock>;
    return *blocks;
}

Resource* ResourceOf(Module* module, HRSRC handle) {
    if (module == nullptr || handle == 0 || handle > module->resource_table.size()) return nullptr;
    return &module->resource_table[handle - 1];
}

HRSRC FindInTable(const Module& module, const ResourceId& type, const ResourceId& name) {
    for (std::size_t i = 0; i < module.resource_table.size(); ++i) {
        const Resource& r = module.resource_table[i];
        if (r.type == type && r.name == name) return HRSRC(i + 1);
    }
    return 0;
}

// String block `block` (1-4096) of the module's string table, added to the resource table
// the first time it is asked for; 0 when none of its 16 strings exists.
HRSRC FindStringBlock(Module* module, WORD block) {
    if (block == 0 || block > 0x10000 / kStringsPerBlock) return 0;
    UINT first = UINT((block - 1) * kStringsPerBlock);
    auto from = module->strings.lower_bound(first);
    if (from == module->strings.end() || from->first >= first + kStringsPerBlock) return 0;
    if (module->resource_table.size() >= 0xFFFF) return 0;
    Resource r;
    r.type.ordinal = kStringType;
    r.name.ordinal = block;
    for (unsigned i = 0; i < kStringsPerBlock; ++i) {
        auto found = module->strings.find(first + i);
        const std::string text = found == module->strings.end() ? std::string() : found->second;
        r.bytes.push_back(char(BYTE(text.size()))); // at most 255, as the table keeps them
        r.bytes += text;
    }
    module->resource_table.push_back(std::move(r));
    return HRSRC(module->resource_table.size());
}

} // namespace

bool ResourceIdFrom(LPCSTR text, ResourceId* out) {
    *out = ResourceId{};
    if (text == nullptr) return false;
    if (IS_INTRESOURCE(text)) {
        out->ordinal = WORD(reinterpret_cast<uintptr_t>(text));
        return out->ordinal != 0;
    }
    if (*text == '\0') return false;
    if (text[0] == '#') {
        unsigned long value = 0;
        std::size_t digits = 0;
        while (text[1 + digits] >= '0' && text[1 + digits] <= '9' && digits < 6) {
            value = value * 10 + unsigned(text[1 + digits] - '0');
            ++digits;
        }
        if (digits > 0 && text[1 + digits] == '\0' && value >= 1 && value <= 0xFFFF) {
            out->ordinal = WORD(value);
            return true;
        }
    }
    // Names fold as module names do: only A-Z and a-z, whatever the code page.
    for (const char* p = text; *p != '\0'; ++p)
        out->name.push_back(*p >= 'a' && *p <= 'z' ? char(*p - 'a' + 'A') : *p);
    return true;
}

void ReleaseResources(Module* module) {
    for (Resource& r : module->resource_table) {
        if (r.block == 0) continue;
        LoadedBlocks().erase(r.block);
        GlobalFree(r.block);
        r.block = 0;
        r.uses = 0;
    }
}

namespace testing {

bool AddModuleResource(HINSTANCE instance, LPCSTR type, LPCSTR name, const std::string& bytes) {
    Module* module = FindModule(instance);
    Resource r;
    if (module == nullptr || !ResourceIdFrom(type, &r.type) || !ResourceIdFrom(name, &r.name))
        return false;
    if (FindInTable(*module, r.type, r.name) != 0 || module->resource_table.size() >= 0xFFFF)
        return false;
    r.bytes = bytes;
    module->resource_table.push_back(std::move(r));
    return true;
}

} // namespace testing
} // namespace win16

using win16::FindModule;
using win16::Module;
using win16::Resource;
using win16::ResourceId;

extern "C" {

// KERNEL.60 FindResource: the resource's handle, or 0 when the module has no resource of
// that type and name (or the instance names no module).
HRSRC FindResource(HINSTANCE instance, LPCSTR name, LPCSTR type) {
    Module* module = FindModule(instance);
    ResourceId type_id, name_id;
    if (module == nullptr || !win16::ResourceIdFrom(type, &type_id) ||
        !win16::ResourceIdFrom(name, &name_id))
        return 0;
    if (HRSRC found = win16::FindInTable(*module, type_id, name_id)) return found;
    if (type_id.ordinal == win16::kStringType && name_id.ordinal != 0)
        return win16::FindStringBlock(module, name_id.ordinal);
    return 0;
}

// KERNEL.61 LoadResource: the resource's global block, or 0 for a bad handle or when no
// block can be had. A loaded resource gives its block again, one use more.
HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource) {
    Module* module = FindModule(instance);
    Resource* r = win16::ResourceOf(module, resource);
    if (r == nullptr) return 0;
    if (r->block != 0) {
        if (r->uses == 0xFFFF) return 0;
        ++r->uses;
        return r->block;
    }
    // Owned by the module, not by the task that asked: GMEM_DDESHARE. An empty resource
    // still gets one (zero) byte, since a block of size 0 is a discarded one that cannot be
    // locked.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT,
                                DWORD(std::max<std::size_t>(r->bytes.size(), 1)));
    if (block == 0) return 0;
    // The heap's fault injection may refuse this lock as any other; the block then goes
    // again, as a failed load.
    void* bytes = GlobalLock(block);
    if (bytes == nullptr) {
        GlobalFree(block);
        return 0;
    }
    std::memcpy(bytes, r->bytes.data(), r->bytes.size());
    GlobalUnlock(block);
    r->block = block;
    r->uses = 1;
    win16::LoadedBlocks()[block] = {instance, std::size_t(resource - 1)};
    return block;
}

// KERNEL.62 LockResource: the block's address, or nullptr.
LPVOID LockResource(HGLOBAL resource) {
    return GlobalLock(resource);
}

// KERNEL.63 FreeResource: FALSE once the last use is released (the block is gone), TRUE
// while uses remain and for a handle that no loaded resource holds.
BOOL FreeResource(HGLOBAL resource) {
    auto& blocks = win16::LoadedBlocks();
    auto found = blocks.find(resource);
    if (found == blocks.end()) return TRUE;
    Resource* r =
        win16::ResourceOf(FindModule(found->second.instance), HRSRC(found->second.index + 1));
    if (r == nullptr || r->block != resource) { // stale: cannot happen while the map is kept
        blocks.erase(found);
        return TRUE;
    }
    if (--r->uses > 0) return TRUE;
    blocks.erase(found);
    r->block = 0;
    GlobalFree(resource);
    return FALSE;
}

// KERNEL.65 SizeofResource: the resource's size in bytes, 0 for a bad handle.
DWORD SizeofResource(HINSTANCE instance, HRSRC resource) {
    const Resource* r = win16::ResourceOf(FindModule(instance), resource);
    return r == nullptr ? 0 : DWORD(r->bytes.size());
}

} // extern "C"
