// network_world.h - the world of the per-user path and network client tests: drive C: with
// the Windows directory and the task in C:\APPS, the network client's view ([netclient]),
// and three server shares \\SRV1\SYS, \\SRV2\SYS and \\SRV3\SYS (SRV3 read-only) with a
// HOME folder each. vrcalls.dll is in C:\WINDOWS\SYSTEM unless a test says otherwise.
#ifndef QZW_TESTS_SETTINGS_NETWORK_WORLD_H
#define QZW_TESTS_SETTINGS_NETWORK_WORLD_H

#include "support/world_fixture.h"

#include "platform/shared_data.h"

#include <win16/testing.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qzwtest {

inline const char* const kVrcallsFile = "c/WINDOWS/SYSTEM/VRCALLS.DLL";
inline const char* const kVrcallsModule = "[module]\nbuiltin=VRCALLS\n";

struct NetworkWorld {
    std::string templateValue; // QZW_INI; "" = none (no global settings file unless given)
    std::string netclient;     // body of [netclient]
    std::string vrcalls = kVrcallsModule; // module file; "" = no vrcalls.dll
    std::string shares = "\\\\SRV1\\SYS=srv1\n\\\\SRV2\\SYS=srv2\n\\\\SRV3\\SYS=srv3,readonly\n";
    std::vector<WorldFile> files;
    std::string globalFile; // the whole global settings file, in place of the template
};

// A world with the template and [netclient] given and every other part as above.
inline NetworkWorld Network(std::string templateValue, std::string netclient) {
    NetworkWorld w;
    w.templateValue = std::move(templateValue);
    w.netclient = std::move(netclient);
    return w;
}

class NetworkWorldTest : public WorldTest {
protected:
    bool BootDefault() const override { return false; }

    // Boots the world and loads the library, whose start-up reads the template.
    // Without loadLibrary the shared data is only cleared, for tests of internal routines.
    void Start(const NetworkWorld& w, bool loadLibrary = true) {
        // A test that starts several worlds in turn starts each with empty servers.
        for (const char* server : {"srv1", "srv2", "srv3", "c/USERS"})
            std::filesystem::remove_all(HostPath(server));
        std::vector<WorldFile> files = w.files;
        for (const char* dir :
             {"c/WINDOWS/SYSTEM/", "c/APPS/", "srv1/HOME/", "srv2/HOME/", "srv3/HOME/", "c/USERS/"})
            files.push_back({dir, ""});
        if (!w.globalFile.empty())
            files.push_back({"c/WINDOWS/QZW_GLBL.INI", w.globalFile});
        else if (!w.templateValue.empty())
            files.push_back(
                {"c/WINDOWS/QZW_GLBL.INI", "[Paths]\nQZW_INI=" + w.templateValue + "\n"});
        if (!w.vrcalls.empty()) files.push_back({kVrcallsFile, w.vrcalls});
        files.push_back({"c/WINDOWS/SYSTEM/QZWUTIL.DLL", "[module]\nbuiltin=QZWUTIL\n"});
        std::string ini = "[machine]\nwindows=C:\\WINDOWS\nsystem=C:\\WINDOWS\\SYSTEM\n"
                          "[drives]\nC=c\n[shares]\n" +
                          w.shares + "[task]\nprogram=C:\\APPS\\APP.EXE\ncwd=C:\\APPS\n" +
                          "[netclient]\n" + w.netclient + "\n";
        ASSERT_TRUE(Boot(ini, files)) << BootError();
        win16::testing::ResetModuleLoadCounts();
        if (loadLibrary)
            ASSERT_TRUE(LoadQzwutil());
        else
            g_Shared = SharedData{};
        // Loading the library puts a vrcalls.dll in place when the world has none.
        if (w.vrcalls.empty()) std::filesystem::remove(HostPath(kVrcallsFile));
    }

    static unsigned NetClientLoads() { return win16::testing::ModuleLoadCount("VRCALLS"); }
    static void ExpectNetClientReleased() {
        EXPECT_EQ(g_Shared.NetClientTableHandle, 0);
        EXPECT_EQ(g_Shared.NetClientTable, nullptr);
        EXPECT_EQ(g_Shared.NetClientLibrary, 0);
        EXPECT_EQ(win16::testing::ModuleUsage("VRCALLS"), 0);
    }
};

} // namespace qzwtest

#endif
