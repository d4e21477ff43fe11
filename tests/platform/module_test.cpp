// QZWUTIL loaded as a module of the platform: every export found by ordinal and by name,
// the load entry and _WEP run by the loader, and the shared data segment zeroed on a reload.
#include "platform/shared_data.h"
#include "support/world_fixture.h"
#include "tools/qzw/call_invoke.h"

#include <qzwutil.h>
#include <win16/testing.h>
#include <win16/win16.h>
#include <win16/world.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// cmake/gen_exports.cmake writes the loader's table of QZWUTIL's exports from the .def.
extern const win16::BuiltinExport kQzwutilExports[];
extern const std::size_t kQzwutilExportCount;

namespace {

struct DefExport {
    std::string name;
    WORD ordinal;
};

// The exports as the .def lists them, through the table that the build makes from it.
std::vector<DefExport> ReadDefExports() {
    std::vector<DefExport> exports;
    for (std::size_t i = 0; i < qzw::call::kExportCount; ++i)
        exports.push_back({qzw::call::kExports[i].name, qzw::call::kExports[i].ordinal});
    return exports;
}

// The routine that the module's export table (the loader's, generated from the .def) gives
// `name`; nullptr if none.
FARPROC RoutineOf(const std::string& name) {
    for (std::size_t i = 0; i < kQzwutilExportCount; ++i)
        if (name == kQzwutilExports[i].name) return kQzwutilExports[i].proc;
    return nullptr;
}

class QzwutilModule : public qzwtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        WriteHostFile("c/WINDOWS/SYSTEM/QZWUTIL.DLL", "[module]\nbuiltin=QZWUTIL\n");
    }
};

TEST_F(QzwutilModule, EveryDefinitionFileExportResolvesByOrdinalAndName) {
    std::vector<DefExport> exports = ReadDefExports();
    ASSERT_FALSE(exports.empty());
    HINSTANCE qzw = LoadLibrary("QZWUTIL.DLL");
    ASSERT_GE(qzw, HINSTANCE_ERROR);
    for (const DefExport& e : exports) {
        SCOPED_TRACE(e.name + " @" + std::to_string(e.ordinal));
        FARPROC routine = RoutineOf(e.name);
        ASSERT_NE(routine, nullptr) << "not in the module's export table";
        EXPECT_EQ(GetProcAddress(qzw, MAKEINTRESOURCE(e.ordinal)), routine);
        EXPECT_EQ(GetProcAddress(qzw, e.name.c_str()), routine);
    }
    // The table's entries are the routines that the header declares.
    const std::pair<const char*, FARPROC> declared[] = {
        {"_WEP", reinterpret_cast<FARPROC>(&_WEP)},
        {"LSTRNCPYQZW", reinterpret_cast<FARPROC>(&LSTRNCPYQZW)},
        {"_LWSPRINTFQZW", reinterpret_cast<FARPROC>(&_LWSPRINTFQZW)},
        {"GETMYIPADDR", reinterpret_cast<FARPROC>(&GETMYIPADDR)},
    };
    for (const auto& [name, routine] : declared)
        EXPECT_EQ(GetProcAddress(qzw, name), routine) << name;
    // Ordinals the .def does not list are not found.
    std::vector<bool> listed(65536, false);
    for (const DefExport& e : exports)
        listed[e.ordinal] = true;
    for (unsigned ordinal = 1; ordinal < 400; ++ordinal)
        if (!listed[ordinal]) {
            EXPECT_EQ(GetProcAddress(qzw, MAKEINTRESOURCE(ordinal)), nullptr) << "@" << ordinal;
        }
    EXPECT_EQ(GetProcAddress(qzw, "LibMain"), nullptr) << "the load entry is not an export";
    FreeLibrary(qzw);
}

TEST_F(QzwutilModule, LoadRunsStartUpAndTheLastFreeRunsWep) {
    // A global settings file with a location template: start-up keeps it in a global block,
    // which _WEP frees.
    WriteHostFile("c/WINDOWS/QZW_GLBL.INI", "[Paths]\nQZW_INI=\\\\$SERVER\\SYS\\$USER\n");
    std::size_t before = win16::testing::LiveBlockCount();
    HINSTANCE qzw = LoadLibrary("QZWUTIL");
    ASSERT_GE(qzw, HINSTANCE_ERROR);
    EXPECT_EQ(g_Shared.ModuleInstance, qzw);
    EXPECT_EQ(g_Shared.GlobalSettingsPresent, 1);
    EXPECT_EQ(win16::testing::LiveBlockCount(), before + 1);
    EXPECT_EQ(LoadLibrary("QZWUTIL"), qzw);
    FreeLibrary(qzw);
    EXPECT_EQ(win16::testing::LiveBlockCount(), before + 1) << "_WEP ran before the last free";
    FreeLibrary(qzw);
    EXPECT_EQ(win16::testing::LiveBlockCount(), before);
}

TEST_F(QzwutilModule, ReloadStartsFromZeroedSharedData) {
    HINSTANCE qzw = LoadLibrary("QZWUTIL");
    ASSERT_GE(qzw, HINSTANCE_ERROR);
    g_Shared.UserSettingsState = kUserSettingsFailed;
    g_Shared.RewrittenFormat[0] = 'x';
    FreeLibrary(qzw);
    qzw = LoadLibrary("QZWUTIL");
    ASSERT_GE(qzw, HINSTANCE_ERROR);
    EXPECT_EQ(g_Shared.UserSettingsState, kUserSettingsUnresolved);
    EXPECT_EQ(g_Shared.RewrittenFormat[0], '\0');
    EXPECT_EQ(g_Shared.ModuleInstance, qzw);
    FreeLibrary(qzw);
}

} // namespace
