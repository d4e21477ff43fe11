// settings_world.h - the world of the settings tests: drive C: (fixed) with the Windows
// directory and the task in C:\APPS, D: (fixed), N: (remote), R: (fixed, read-only), S:
// (remote, read-only) and the share \\HOST\VOL. The global settings file, when a test
// gives one, is C:\WINDOWS\QZW_GLBL.INI; a per-user file without a template is found by the
// search order from C:\APPS, and created there.
#ifndef QZW_TESTS_SETTINGS_SETTINGS_WORLD_H
#define QZW_TESTS_SETTINGS_SETTINGS_WORLD_H

#include "support/world_fixture.h"

#include <qzwutil.h>
#include <win16/win16.h>

#include <string>
#include <vector>

namespace qzwtest {

inline const char* const kSettingsWorldIni = "[machine]\n"
                                             "windows=C:\\WINDOWS\n"
                                             "system=C:\\WINDOWS\\SYSTEM\n"
                                             "[drives]\n"
                                             "C=c,fixed\n"
                                             "D=d,fixed\n"
                                             "N=n,remote\n"
                                             "R=r,fixed,readonly\n"
                                             "S=s,remote,readonly\n"
                                             "[shares]\n"
                                             "\\\\HOST\\VOL=vol\n"
                                             "[task]\n"
                                             "program=C:\\APPS\\APP.EXE\n"
                                             "cwd=C:\\APPS\n";

// Host paths of the two settings files in this world.
inline const char* const kGlobalFile = "c/WINDOWS/QZW_GLBL.INI";
inline const char* const kUserFile = "c/APPS/QZW.INI";

class SettingsWorldTest : public WorldTest {
protected:
    bool BootDefault() const override { return false; }

    // Boots the world with the given settings files ("" = no such file) and further files,
    // then loads the library, so that its start-up sees them.
    void Start(const std::string& global, const std::string& user,
               std::vector<WorldFile> files = {}) {
        files.push_back({"c/WINDOWS/SYSTEM/", ""});
        files.push_back({"c/APPS/", ""});
        files.push_back({"d/", ""});
        files.push_back({"n/", ""});
        files.push_back({"r/", ""});
        files.push_back({"s/", ""});
        files.push_back({"vol/", ""});
        if (!global.empty()) files.push_back({kGlobalFile, global});
        if (!user.empty()) files.push_back({kUserFile, user});
        ASSERT_TRUE(Boot(kSettingsWorldIni, files)) << BootError();
        ASSERT_TRUE(LoadQzwutil());
    }

    // A value of a settings file read back through the platform, "<missing>" when absent.
    static std::string Stored(const char* file, const char* section, const char* key) {
        char value[4096];
        GetPrivateProfileString(section, key, "<missing>", value, sizeof value, file);
        return value;
    }
    static std::string StoredUser(const char* section, const char* key) {
        return Stored("C:\\APPS\\QZW.INI", section, key);
    }
};

} // namespace qzwtest

#endif
