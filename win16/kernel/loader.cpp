// loader.cpp - LoadLibrary and its companions over the built-in modules and resource
// libraries.
//
// There is no executable code on the emulated disk. A module file stands for a built-in
// module, code of this process registered with RegisterBuiltinModule (the platform's own
// modules by Boot, from modules/modules.cpp; QZWUTIL by the program), and may mark it to
// lack ordinals or to refuse to load; or it is a resource library, data only. The file is
// a small text file in profile format:
//
//   [module]
//   builtin=VRCALLS   ; the built-in module this file stands for (without case), or
//   resources=yes     ; a resource library: its resources follow, it has no code
//   lacks=377,9       ; optional, built-in modules only: ordinals GetProcAddress does not find
//   refuse=20         ; optional: LoadLibrary through this file fails with this code (2-31)
//   [strings]         ; resource libraries only: the string table
//   100="OK"          ; decimal id 0-65535 = a quoted string of at most 255 bytes
//   [bitmaps]         ; resource libraries only: bitmap resources (RT_BITMAP)
//   LOGO=KAAAAI8A...  ; a name or a decimal ordinal 1-65535 = base64 of a packed DIB
//
// A ";" ends a value of [module], so values may carry comments. Numbers are decimal or 0x
// hex. In [module] an unknown or repeated key, a key without "=", a bad number, an unknown
// built-in module, both or neither of builtin and resources, a NUL byte or a file over
// 4096 bytes (65536 for a resource library) makes the file "not a module file" (11); so
// does a bad [strings] or [bitmaps] entry of a resource library (see ParseString and
// ParseBitmaps). Other sections are ignored. A file never names host code: the worst a world can do
// is load a module that this process already has, or strings.
//
// Loading: the file is found by the OpenFile search order and read with OpenFile and
// _lread, at every LoadLibrary. Its refuse mark fails that call even when the module is
// loaded already (the mark stands for "this file cannot be loaded"); otherwise a loaded
// module gets its use count raised and keeps its instance and the marks of its first load.
// A first load zeroes the data segment, makes the instance (its selector spans the data
// segment, so instance and data segment are one value, as for a DLL) and runs the load
// entry in the calling task; 0 from it unloads the module again, without WEP, and gives 20.
//
// A resource library's module name is its file's name without directory and extension.
// As the platform keeps one module per name, loading a file whose name is that of a
// loaded resource library raises that library's use count (its strings stay those of its
// first load); a name that another kind of module holds gives 5, and so does a built-in
// module whose name a resource library holds. A resource library has no
// data segment, no load entry and no WEP, and GetProcAddress finds nothing in it.
#include "kernel/ascii.h"
#include "kernel/module.h"
#include "kernel/packed_dib.h"
#include "kernel/profile_parser.h"
#include "kernel/string_literal.h"
#include "kernel/world_state.h"

#include <win16/testing.h>
#include <win16/world.h>

#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace win16 {
namespace {

constexpr HINSTANCE kErrorFileNotFound = 2;
constexpr HINSTANCE kErrorPathNotFound = 3;
constexpr HINSTANCE kErrorSharing = 5;
constexpr HINSTANCE kErrorNoMemory = 8;
constexpr HINSTANCE kErrorNotModuleFile = 11;
constexpr HINSTANCE kErrorRefused = 20;

// A module file holds a few lines; anything bigger is not one. A resource library holds
// its string table as well.
constexpr std::size_t kMaxModuleFileBytes = 4096;
constexpr std::size_t kMaxResourceFileBytes = 65536;
// A string block's length byte.
constexpr std::size_t kMaxStringBytes = 255;

struct BuiltinRegistry {
    std::vector<const BuiltinModule*> modules;
    std::map<const BuiltinModule*, unsigned> first_loads;
    unsigned long load_sequence = 0;
};

BuiltinRegistry& Builtins() {
    static auto* registry = new BuiltinRegistry;
    return *registry;
}

struct ModuleFile {
    const BuiltinModule* builtin = nullptr;
    bool resources = false;
    std::set<WORD> lacks;
    HINSTANCE refuse = 0;
    std::map<UINT, std::string> strings;
    std::vector<Resource> bitmaps;
};

// A string of [strings]: a double-quoted text, then only blanks or a ";" comment. Inside
// the quotes every byte stands for itself except control bytes (below 0x20, and 0x7F),
// which are not allowed, and "\", which starts one of the escapes \\ \" \t \n \r \xHH
// (two hex digits, not 00: a string resource cannot hold a NUL). Bytes 0x80-0xFF are
// taken as they are, whatever the code page; so a double-byte character whose trail byte
// is 0x5C must be written with \\ or \x5C for it. False for anything else or for more
// than 255 bytes.
bool ParseString(std::string_view value, std::string* out) {
    if (value.empty() || value[0] != '"') return false;
    std::size_t i = 1;
    for (;;) {
        if (i >= value.size()) return false; // no closing quote
        unsigned char c = static_cast<unsigned char>(value[i]);
        if (c == '"') break;
        if (c < 0x20 || c == 0x7F) return false;
        if (c != '\\') {
            out->push_back(char(c));
            ++i;
        } else {
            char byte;
            if (DecodeStringEscape(value, &i, &byte) != nullptr) return false;
            out->push_back(byte);
        }
        if (out->size() > kMaxStringBytes) return false;
    }
    std::string_view rest = TrimProfileBlanks(value.substr(i + 1));
    return rest.empty() || rest[0] == ';';
}

// The string table of a resource library: at most one [strings] section; each entry a
// decimal id (0-65535, no sign, no hex) that appears once, "=" and a string.
bool ParseStrings(const ProfileFile& profile, std::map<UINT, std::string>* out) {
    const ProfileSection* table = nullptr;
    for (const ProfileSection& section : profile.sections()) {
        if (!win16::AsciiEqualNoCase(section.name(), "strings")) continue;
        if (table != nullptr) return false;
        table = &section;
    }
    if (table == nullptr) return true;
    for (ProfileEntry entry : table->entries()) {
        if (!entry.has_value() || entry.key().empty() || entry.key().size() > 5) return false;
        unsigned long id = 0;
        for (char c : entry.key()) {
            if (c < '0' || c > '9') return false;
            id = id * 10 + unsigned(c - '0');
        }
        std::string text;
        if (id > 0xFFFF || !ParseString(entry.value(), &text)) return false;
        if (!out->emplace(UINT(id), std::move(text)).second) return false;
    }
    return true;
}

// A bitmap's key: a decimal ordinal 1-65535 (no sign, no leading zero), or a name of
// letters, digits and "_" that starts with a letter or "_", kept in upper case.
bool ParseBitmapKey(std::string_view key, ResourceId* out) {
    if (key.empty()) return false;
    if (key[0] >= '0' && key[0] <= '9') {
        if (key[0] == '0' || key.size() > 5) return false;
        unsigned long ordinal = 0;
        for (char c : key) {
            if (c < '0' || c > '9') return false;
            ordinal = ordinal * 10 + unsigned(c - '0');
        }
        if (ordinal > 0xFFFF) return false;
        out->ordinal = WORD(ordinal);
        return true;
    }
    for (char c : key) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!letter && !(c >= '0' && c <= '9')) return false;
        out->name.push_back(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    }
    return true;
}

// The bitmaps of a resource library: at most one [bitmaps] section; each entry a key
// (ParseBitmapKey) that appears once without case, "=" and the base64 text of a packed DIB
// that passes CheckPackedDib, then only blanks or a ";" comment.
bool ParseBitmaps(const ProfileFile& profile, std::vector<Resource>* out) {
    const ProfileSection* table = nullptr;
    for (const ProfileSection& section : profile.sections()) {
        if (!win16::AsciiEqualNoCase(section.name(), "bitmaps")) continue;
        if (table != nullptr) return false;
        table = &section;
    }
    if (table == nullptr) return true;
    for (ProfileEntry entry : table->entries()) {
        Resource bitmap;
        bitmap.type.ordinal = 2; // RT_BITMAP
        if (!entry.has_value() || !ParseBitmapKey(entry.key(), &bitmap.name)) return false;
        for (const Resource& seen : *out)
            if (seen.name == bitmap.name) return false;
        std::string_view value = entry.value();
        value = TrimProfileBlanks(value.substr(0, value.find(';')));
        if (!DecodeBase64(value, &bitmap.bytes) || CheckPackedDib(bitmap.bytes) != nullptr)
            return false;
        out->push_back(std::move(bitmap));
    }
    return true;
}

// The resources of a module image: its [strings] and [bitmaps].
bool ParseResources(const ProfileFile& profile, ModuleFile* out) {
    return ParseStrings(profile, &out->strings) && ParseBitmaps(profile, &out->bitmaps);
}

bool ParseModuleFile(std::string_view bytes, ModuleFile* out) {
    if (bytes.find('\0') != std::string_view::npos) return false;
    ProfileFile profile = ParseProfile(std::string(bytes));
    const ProfileSection* section = profile.FindSection("module");
    if (section == nullptr) return false;
    bool seen_builtin = false, seen_resources = false, seen_lacks = false, seen_refuse = false;
    for (ProfileEntry entry : section->entries()) {
        if (!entry.has_value()) return false;
        // Profile values run to the line's end; here no value holds a ";", so one starts a
        // comment, as in the documented examples.
        std::string_view value = entry.value();
        value = TrimProfileBlanks(value.substr(0, value.find(';')));
        if (win16::AsciiEqualNoCase(entry.key(), "builtin")) {
            if (seen_builtin) return false;
            seen_builtin = true;
            out->builtin = FindBuiltinModule(std::string(value));
            if (out->builtin == nullptr) return false;
        } else if (win16::AsciiEqualNoCase(entry.key(), "resources")) {
            if (seen_resources || !win16::AsciiEqualNoCase(value, "yes")) return false;
            seen_resources = true;
            out->resources = true;
        } else if (win16::AsciiEqualNoCase(entry.key(), "lacks")) {
            if (seen_lacks) return false;
            seen_lacks = true;
            std::string_view list = value;
            while (!TrimProfileBlanks(list).empty()) {
                std::size_t comma = list.find(',');
                std::optional<unsigned long> ordinal =
                    ParseProfileNumber(list.substr(0, comma), 0xFFFF);
                if (!ordinal || *ordinal == 0) return false;
                out->lacks.insert(WORD(*ordinal));
                if (comma == std::string_view::npos) break;
                list.remove_prefix(comma + 1);
                if (TrimProfileBlanks(list).empty()) return false; // "377," lost a number
            }
        } else if (win16::AsciiEqualNoCase(entry.key(), "refuse")) {
            if (seen_refuse) return false;
            seen_refuse = true;
            std::optional<unsigned long> code = ParseProfileNumber(value, 31);
            if (!code || *code < 2) return false;
            out->refuse = HINSTANCE(*code);
        } else {
            return false;
        }
    }
    if (seen_builtin == seen_resources) return false;
    if (seen_resources) {
        if (seen_lacks || bytes.size() > kMaxResourceFileBytes) return false;
        return ParseResources(profile, out);
    }
    return bytes.size() <= kMaxModuleFileBytes;
}

// LoadLibrary's code for a DOS error of OpenFile.
HINSTANCE ErrorFromDos(UINT dos_error) {
    switch (dos_error) {
    case 3:    // path not found
    case 0x0F: // invalid drive
        return kErrorPathNotFound;
    case 5:    // access denied
    case 0x20: // sharing violation
        return kErrorSharing;
    default:
        return kErrorFileNotFound;
    }
}
// Finds the file by the search order and reads it whole into *bytes (from memory while the
// host has not changed); 0 or an error code.
HINSTANCE ReadModuleFile(const char* name, std::string* path,
                         std::shared_ptr<const std::string>* bytes) {
    int result =
        world::ReadWholeFile(name, OF_SHARE_DENY_WRITE, kMaxResourceFileBytes, path, bytes);
    if (result > 0) return ErrorFromDos(UINT(result));
    if (result < 0 || !*bytes || (*bytes)->size() > kMaxResourceFileBytes)
        return kErrorNotModuleFile;
    return 0;
}

// The marks of a module file that stands for a built-in module, parsed once for as long as
// the file's read comes back from memory as the same bytes (the object held here keeps them
// from being another read's). Resource libraries are parsed at each load: their resources
// move into the module.
struct ParsedMarks {
    std::shared_ptr<const std::string> bytes;
    ModuleFile marks;
};
constexpr std::size_t kParsedMarks = 32;

std::unordered_map<std::string, ParsedMarks>& TheParsedMarks() {
    static auto* parsed = new std::unordered_map<std::string, ParsedMarks>;
    return *parsed;
}

// False for a file that is no module file.
bool MarksOf(const std::string& path, const std::shared_ptr<const std::string>& bytes,
             ModuleFile* marks) {
    auto& parsed = TheParsedMarks();
    auto kept = parsed.find(path);
    if (kept != parsed.end() && kept->second.bytes == bytes) {
        *marks = kept->second.marks;
        return true;
    }
    if (!ParseModuleFile(*bytes, marks)) return false;
    if (!marks->resources) {
        if (parsed.size() >= kParsedMarks) parsed.clear();
        parsed.insert_or_assign(path, ParsedMarks{bytes, *marks});
    }
    return true;
}

void Unload(Module* module, SHORT exit_type) {
    const BuiltinModule* builtin = module->builtin;
    HINSTANCE instance = module->instance;
    module->usage = 0;
    if (builtin != nullptr && builtin->wep != nullptr) builtin->wep(exit_type);
    UnregisterModule(instance);
}

// A resource library from the file at `path`, named after the file.
HINSTANCE LoadResourceLibrary(const std::string& path, ModuleFile file) {
    std::string name(world::FinalDosComponent(path));
    name = name.substr(0, name.find('.'));
    if (Module* loaded = FindLoadedResources(name)) {
        if (loaded->usage == 0x7FFF) return kErrorNoMemory;
        ++loaded->usage;
        return loaded->instance;
    }
    if (name.empty()) return kErrorNotModuleFile;
    if (FindModuleByName(name) != nullptr) return kErrorSharing;
    auto module = std::make_unique<Module>();
    module->name = name;
    module->resources = true;
    module->strings = std::move(file.strings);
    module->resource_table = std::move(file.bitmaps);
    module->file = path;
    module->usage = 1;
    module->load_sequence = ++Builtins().load_sequence;
    HINSTANCE instance = RegisterModule(std::move(module));
    return instance == 0 ? kErrorNoMemory : instance;
}

} // namespace

void RegisterBuiltinModule(const BuiltinModule* module) {
    if (module == nullptr || module->name == nullptr) return;
    if (FindBuiltinModule(module->name) != nullptr) return; // the first under a name stays
    Builtins().modules.push_back(module);
}

const BuiltinModule* FindBuiltinModule(const std::string& name) {
    for (const BuiltinModule* module : Builtins().modules)
        if (win16::AsciiEqualNoCase(module->name, name)) return module;
    return nullptr;
}

void UnloadAllModules() {
    // A WEP may free other modules; look again after each one.
    while (Module* module = LastLoadedModule())
        Unload(module, WEP_SYSTEM_EXIT);
}

namespace testing {

unsigned ModuleLoadCount(const char* builtin) {
    const BuiltinModule* module = builtin ? FindBuiltinModule(builtin) : nullptr;
    if (module == nullptr) return 0;
    auto found = Builtins().first_loads.find(module);
    return found == Builtins().first_loads.end() ? 0 : found->second;
}

void ResetModuleLoadCounts() {
    Builtins().first_loads.clear();
}

SHORT ModuleUsage(const char* builtin) {
    const BuiltinModule* module = builtin ? FindBuiltinModule(builtin) : nullptr;
    const Module* loaded = module ? FindLoadedBuiltin(module) : nullptr;
    return loaded ? loaded->usage : 0;
}

} // namespace testing
} // namespace win16

using win16::BuiltinExport;
using win16::BuiltinModule;
using win16::Builtins;
using win16::FindLoadedBuiltin;
using win16::FindModule;
using win16::Module;

extern "C" {

// KERNEL.95 LoadLibrary: the instance, or an error below 32.
HINSTANCE LoadLibrary(LPCSTR name) {
    win16::world::NeedMachine("LoadLibrary");
    if (name == nullptr || *name == '\0') return win16::kErrorFileNotFound;
    std::string file = name;
    if (win16::world::FinalDosComponent(file).find('.') == std::string_view::npos) file += ".DLL";

    std::string path;
    std::shared_ptr<const std::string> bytes;
    if (HINSTANCE error = win16::ReadModuleFile(file.c_str(), &path, &bytes)) return error;
    win16::ModuleFile marks;
    if (!win16::MarksOf(path, bytes, &marks)) return win16::kErrorNotModuleFile;
    if (marks.refuse != 0) return marks.refuse;
    if (marks.resources) return win16::LoadResourceLibrary(path, std::move(marks));

    const BuiltinModule* builtin = marks.builtin;
    if (Module* loaded = FindLoadedBuiltin(builtin)) {
        if (loaded->usage == 0x7FFF) return win16::kErrorNoMemory;
        ++loaded->usage;
        return loaded->instance;
    }
    // One module per name: a resource library may hold the built-in module's name.
    if (win16::FindModuleByName(builtin->name) != nullptr) return win16::kErrorSharing;

    // The module's own resources, compiled into it; read at each first load, as the
    // platform reads a module's resource table from its file.
    win16::ModuleFile image;
    if (builtin->resources != nullptr &&
        !win16::ParseResources(
            win16::ParseProfile(std::string(builtin->resources, builtin->resources_size)), &image))
        return win16::kErrorNotModuleFile;

    if (builtin->data != nullptr) std::memset(builtin->data, 0, builtin->data_size);
    auto module = std::make_unique<Module>();
    module->strings = std::move(image.strings);
    module->resource_table = std::move(image.bitmaps);
    module->name = builtin->name;
    module->builtin = builtin;
    module->file = path;
    module->usage = 1;
    module->lacks = std::move(marks.lacks);
    module->load_sequence = ++Builtins().load_sequence;
    HINSTANCE instance =
        win16::RegisterModule(std::move(module), builtin->data, builtin->data_size);
    if (instance == 0) return win16::kErrorNoMemory;
    ++Builtins().first_loads[builtin];
    if (builtin->lib_main != nullptr) {
        static char empty_command_line[1] = "";
        if (builtin->lib_main(instance, instance, 0, empty_command_line) == 0) {
            // The load entry may have freed the module itself already.
            if (Module* self = FindModule(instance); self != nullptr && self->builtin == builtin)
                win16::UnregisterModule(instance);
            return win16::kErrorRefused;
        }
    }
    return instance;
}

// KERNEL.96 FreeLibrary.
void FreeLibrary(HINSTANCE instance) {
    Module* module = FindModule(instance);
    if (module == nullptr || !module->FromFile() || module->usage <= 0) return;
    if (--module->usage > 0) return;
    win16::Unload(module, WEP_FREE_DLL);
}

// KERNEL.50 GetProcAddress: nullptr for a missing or lacked entry, and for every name and
// ordinal of a resource library.
FARPROC GetProcAddress(HINSTANCE instance, LPCSTR name) {
    const Module* module = FindModule(instance);
    if (module == nullptr || module->builtin == nullptr) return nullptr;
    const BuiltinModule* builtin = module->builtin;
    for (std::size_t i = 0; i < builtin->export_count; ++i) {
        const BuiltinExport& entry = builtin->exports[i];
        bool match = IS_INTRESOURCE(name)
                         ? entry.ordinal == WORD(reinterpret_cast<uintptr_t>(name))
                         : entry.name != nullptr && win16::AsciiEqualNoCase(entry.name, name);
        if (!match) continue;
        if (entry.ordinal == 0 || module->lacks.count(entry.ordinal) != 0) return nullptr;
        return entry.proc;
    }
    return nullptr;
}

// KERNEL.47 GetModuleHandle: 0 when not loaded. By module name; a path and an extension are dropped
// first, so "C:\X\VRCALLS.DLL" names the module VRCALLS.
HMODULE GetModuleHandle(LPCSTR name) {
    if (name == nullptr || IS_INTRESOURCE(name)) return 0;
    std::string_view base = win16::world::FinalDosComponent(name);
    base = base.substr(0, base.find('.'));
    if (base.empty()) return 0;
    const Module* module = win16::FindModuleByName(std::string(base));
    if (module == nullptr || (module->FromFile() && module->usage <= 0)) return 0;
    return module->instance;
}

// KERNEL.48 GetModuleUsage: 0 for a handle that names no module; a module made other than by the
// loader (a test's string module) counts as loaded once.
SHORT GetModuleUsage(HINSTANCE instance) {
    const Module* module = FindModule(instance);
    if (module == nullptr) return 0;
    return module->FromFile() ? module->usage : 1;
}

// KERNEL.49 GetModuleFileName: the DOS path of the file the module was first loaded from, cut to
// size - 1 bytes and a NUL; the count copied. 0 for a module without a file.
SHORT GetModuleFileName(HINSTANCE instance, LPSTR buffer, SHORT size) {
    const Module* module = FindModule(instance);
    if (module == nullptr || !module->FromFile() || buffer == nullptr || size <= 0) return 0;
    std::size_t count = std::min<std::size_t>(module->file.size(), std::size_t(size) - 1);
    std::memcpy(buffer, module->file.data(), count);
    buffer[count] = '\0';
    return SHORT(count);
}

// KERNEL.51 MakeProcInstance, KERNEL.52 FreeProcInstance. Every module here is a DLL, whose
// procedures load their own data segment: there is no thunk to make.
FARPROC MakeProcInstance(FARPROC proc, HINSTANCE instance) {
    return proc;
}

void FreeProcInstance(FARPROC proc) {}

} // extern "C"
