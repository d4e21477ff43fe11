// world_fixture.h - a test on a booted world: a unique temporary world directory per test,
// written from a world.ini text and a list of files, booted before the test body and shut
// down and removed after it. The census check of PlatformTest still holds: Shutdown frees
// what the world took.
#ifndef QZW_TESTS_SUPPORT_WORLD_FIXTURE_H
#define QZW_TESTS_SUPPORT_WORLD_FIXTURE_H

#include "support/fixture.h"
#include "support/temp_dir.h"

#include <win16/world.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qzwtest {

// A file of the world, by its path relative to the world directory ("c/APPS/QZW.INI"). A
// path ending in "/" is a directory.
struct WorldFile {
    std::string path;
    std::string content;
};

// One drive C: (folder "c") with C:\WINDOWS, C:\WINDOWS\SYSTEM and the task in C:\APPS.
inline const char* const kDefaultWorldIni = "[machine]\n"
                                            "windows=C:\\WINDOWS\n"
                                            "system=C:\\WINDOWS\\SYSTEM\n"
                                            "[drives]\n"
                                            "C=c\n"
                                            "[task]\n"
                                            "program=C:\\APPS\\APP.EXE\n"
                                            "cwd=C:\\APPS\n";
inline const std::vector<WorldFile> kDefaultWorldFiles = {
    {"c/WINDOWS/SYSTEM/", ""},
    {"c/APPS/", ""},
};

class WorldTest : public PlatformTest {
protected:
    // Boots the default world unless the test asks otherwise (BootDefault() false).
    void SetUp() override {
        MakeDirectory();
        PlatformTest::SetUp();
        if (BootDefault()) {
            ASSERT_TRUE(Boot(kDefaultWorldIni, kDefaultWorldFiles)) << BootError();
        }
    }
    void TearDown() override {
        for (HINSTANCE loaded : qzwutil_loads_)
            FreeLibrary(loaded);
        qzwutil_loads_.clear();
        win16::world::Shutdown();
        PlatformTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    virtual bool BootDefault() const { return true; }

    // Writes world.ini and the files (over what is there) and boots, in place of the world
    // booted (shut down first: the platform boots one at a time); false with the platform's
    // message in BootError().
    bool Boot(const std::string& ini, const std::vector<WorldFile>& files = {}) {
        for (const WorldFile& f : files)
            WriteHostFile(f.path, f.content);
        WriteHostFile("world.ini", ini);
        error_.clear();
        qzwutil_loads_.clear(); // Shutdown unloads every module
        win16::world::Shutdown();
        return win16::world::Boot(dir_, &error_);
    }
    const std::string& BootError() const { return error_; }

    // Loads the library as the suite's programs do: module files QZWUTIL.DLL and
    // VRCALLS.DLL in the system directory (written unless the test put its own there),
    // then LoadLibrary("QZWUTIL.DLL"). Freed again at TearDown. False when it fails.
    bool LoadQzwutil() {
        if (!EnsureModuleFile("QZWUTIL.DLL", "QZWUTIL") ||
            !EnsureModuleFile("VRCALLS.DLL", "VRCALLS"))
            return false;
        HINSTANCE loaded = LoadLibrary("QZWUTIL.DLL");
        if (loaded < HINSTANCE_ERROR) {
            ADD_FAILURE() << "LoadLibrary(\"QZWUTIL.DLL\") gave " << loaded;
            return false;
        }
        qzwutil_loads_.push_back(loaded);
        return true;
    }
    const std::string& WorldDir() const { return dir_; }
    std::string HostPath(const std::string& rel) const { return dir_ + "/" + rel; }

    // A path ending in "/" makes a directory; parent folders are made as needed.
    void WriteHostFile(const std::string& rel, const std::string& content) {
        std::filesystem::path path = HostPath(rel);
        if (!rel.empty() && rel.back() == '/') {
            std::filesystem::create_directories(path);
            return;
        }
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        ASSERT_TRUE(out.good()) << "cannot write " << path;
    }
    std::string ReadHostFile(const std::string& rel) const {
        std::ifstream in(HostPath(rel), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    bool HostExists(const std::string& rel) const {
        std::error_code ignored;
        return std::filesystem::exists(std::filesystem::symlink_status(HostPath(rel), ignored));
    }

private:
    bool EnsureModuleFile(const char* file, const char* builtin) {
        win16::world::HostPath where{};
        std::string dos = win16::world::SystemDirectory() + "\\" + file;
        // A missing last component resolves (to the name as given); a missing directory
        // does not.
        WORD error = win16::world::ResolveDosPath(dos.c_str(), &where);
        if (error != 0) {
            ADD_FAILURE() << "no system directory for " << dos << " (DOS error " << error << ")";
            return false;
        }
        if (std::filesystem::exists(where.host)) return true; // the test's own file stays
        std::ofstream out(where.host, std::ios::binary | std::ios::trunc);
        out << "[module]\nbuiltin=" << builtin << "\n";
        return out.good();
    }

    void MakeDirectory() {
        dir_ = MakeTempDirectory("qzw-world").string();
        ASSERT_FALSE(dir_.empty());
    }

    std::string dir_;
    std::string error_;
    std::vector<HINSTANCE> qzwutil_loads_;
};

} // namespace qzwtest

#endif
