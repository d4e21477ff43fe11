// module.cpp - the module registry and the string-module hooks for tests.
#include "kernel/module.h"
#include "kernel/ascii.h"
#include "kernel/selector.h"

#include <win16/testing.h>

#include <unordered_map>

namespace win16 {
namespace {

std::unordered_map<HINSTANCE, std::unique_ptr<Module>>& Registry() {
    static auto* registry = new std::unordered_map<HINSTANCE, std::unique_ptr<Module>>;
    return *registry;
}

} // namespace

HINSTANCE RegisterModule(std::unique_ptr<Module> module, void* data, std::size_t data_size) {
    if (!module) return 0;
    if (data == nullptr || data_size > kTileBytes) data_size = 0;
    WORD selector = AllocSelector(SelectorKind::Module, static_cast<BYTE*>(data),
                                  static_cast<DWORD>(data_size), 0);
    if (selector == 0) return 0;
    module->instance = selector;
    Registry().emplace(selector, std::move(module));
    return selector;
}

void UnregisterModule(HINSTANCE instance) {
    auto& registry = Registry();
    auto found = registry.find(instance);
    if (found == registry.end()) return;
    ReleaseResources(found->second.get());
    registry.erase(found);
    FreeSelector(instance);
}

Module* FindModule(HINSTANCE instance) {
    auto& registry = Registry();
    auto found = registry.find(instance);
    return found == registry.end() ? nullptr : found->second.get();
}

Module* FindModuleByName(const std::string& name) {
    for (auto& [instance, module] : Registry())
        if (win16::AsciiEqualNoCase(module->name, name)) return module.get();
    return nullptr;
}

Module* FindLoadedBuiltin(const BuiltinModule* builtin) {
    for (auto& [instance, module] : Registry())
        if (module->builtin == builtin && module->usage > 0) return module.get();
    return nullptr;
}

Module* FindLoadedResources(const std::string& name) {
    for (auto& [instance, module] : Registry())
        if (module->resources && module->usage > 0 && win16::AsciiEqualNoCase(module->name, name))
            return module.get();
    return nullptr;
}

namespace testing {

std::size_t ModuleUsageTotal() {
    std::size_t total = 0;
    for (auto& [instance, module] : Registry())
        if (module->FromFile() && module->usage > 0) total += std::size_t(module->usage);
    return total;
}

} // namespace testing

Module* LastLoadedModule() {
    Module* last = nullptr;
    for (auto& [instance, module] : Registry())
        if (module->FromFile() && module->usage > 0 &&
            (last == nullptr || module->load_sequence > last->load_sequence))
            last = module.get();
    return last;
}

namespace testing {

// 0 when a string is longer than a string block can hold, an id repeats, or a module of
// that name is already registered: the hook refuses what a resource compiler or the loader
// would.
HINSTANCE CreateStringModule(const std::string& name,
                             const std::vector<std::pair<UINT, std::string>>& strings) {
    if (FindModuleByName(name) != nullptr) return 0;
    auto module = std::make_unique<Module>();
    module->name = name;
    for (const auto& [id, text] : strings)
        if (text.size() > 255 || !module->strings.emplace(id, text).second) return 0;
    return RegisterModule(std::move(module));
}

void DestroyModule(HINSTANCE instance) {
    UnregisterModule(instance);
}

} // namespace testing
} // namespace win16
