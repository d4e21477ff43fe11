// sockets_world.h - the world of the sockets tests: drive C: with the task in C:\APPS, the
// built-in WINSOCK behind C:\WINDOWS\SYSTEM\WINSOCK.DLL (unless a test says otherwise) and
// the [winsock] section that the test gives. The test program plays the application: it
// may hold the sockets library through a module file of its own, C:\APPS\APPSOCK.DLL, and
// register with it, so that what the library's lookups hand out stays valid.
#ifndef QZW_TESTS_NET_SOCKETS_WORLD_H
#define QZW_TESTS_NET_SOCKETS_WORLD_H

#include "support/world_fixture.h"

#include "net/net.h"
#include "platform/shared_data.h"

#include <qzwutil.h>
#include <win16/testing.h>
#include <win16/winsock.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace qzwtest {

inline const char* const kWinsockFile = "c/WINDOWS/SYSTEM/WINSOCK.DLL";
inline const char* const kWinsockModule = "[module]\nbuiltin=WINSOCK\n";
inline const char* const kApplicationSocketsFile = "c/APPS/APPSOCK.DLL";

// The 32-bit value of an address given by its bytes in memory (network order).
inline DWORD Address(BYTE a, BYTE b, BYTE c, BYTE d) {
    const BYTE bytes[4] = {a, b, c, d};
    DWORD value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

class SocketsWorldTest : public WorldTest {
protected:
    bool BootDefault() const override { return false; }
    void TearDown() override {
        ReleaseApplicationSockets();
        WorldTest::TearDown();
    }

    // Boots the world with the given [winsock] body and a WINSOCK.DLL module file ("" =
    // none), and loads QZWUTIL.
    void Start(const std::string& winsock, const std::string& moduleFile = kWinsockModule) {
        ReleaseApplicationSockets();
        std::vector<WorldFile> files = kDefaultWorldFiles;
        if (!moduleFile.empty()) files.push_back({kWinsockFile, moduleFile});
        files.push_back({kApplicationSocketsFile, kWinsockModule});
        std::filesystem::remove(HostPath(kWinsockFile));
        ASSERT_TRUE(Boot(std::string(kDefaultWorldIni) + "[winsock]\n" + winsock + "\n", files))
            << BootError();
        win16::testing::ResetModuleLoadCounts();
        ASSERT_TRUE(LoadQzwutil());
    }

    // The application's own reference to the sockets library and the entries it calls.
    bool HoldSockets() {
        app_ = LoadLibrary("C:\\APPS\\APPSOCK.DLL");
        if (app_ < HINSTANCE_ERROR) return false;
        getLastError_ = (LPFN_WSAGETLASTERROR)GetProcAddress(app_, MAKEINTRESOURCE(111));
        setLastError_ = (LPFN_WSASETLASTERROR)GetProcAddress(app_, MAKEINTRESOURCE(112));
        setHook_ = (LPFN_WSASETBLOCKINGHOOK)GetProcAddress(app_, MAKEINTRESOURCE(109));
        cancel_ = (LPFN_WSACANCELBLOCKINGCALL)GetProcAddress(app_, MAKEINTRESOURCE(113));
        return true;
    }
    // Holds the library and registers the current task through the export.
    void Register() {
        ASSERT_TRUE(HoldSockets());
        ASSERT_EQ(WINSOCKSTARTUP(), 1);
    }
    void ReleaseApplicationSockets() {
        if (app_ >= HINSTANCE_ERROR) FreeLibrary(app_);
        app_ = 0;
    }
    SHORT HeldByApplication() const { return app_ >= HINSTANCE_ERROR ? 1 : 0; }

    SHORT LastError() const { return getLastError_(); }
    void SetLastError(SHORT code) const { setLastError_(code); }
    void InstallHook(FARPROC hook) const { ASSERT_NE(setHook_(hook), nullptr); }
    SHORT CancelBlockingCall() const { return cancel_(); }

    // Nothing of the library's is held: no table, and winsock.dll only as the application
    // holds it.
    void ExpectSocketsReleased() const {
        EXPECT_EQ(g_Shared.SocketsTableHandle, 0);
        EXPECT_EQ(g_Shared.SocketsTable, nullptr);
        EXPECT_EQ(g_Shared.SocketsLibrary, 0);
        EXPECT_EQ(g_Shared.SocketsTableUsers, 0);
        EXPECT_EQ(win16::testing::ModuleUsage("WINSOCK"), HeldByApplication());
    }

    // A movable host-name block holding text and its NUL; the test frees it.
    static HGLOBAL NewHostBlock(const std::string& text) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (DWORD)text.size() + 1);
        LPSTR p = (LPSTR)GlobalLock(block);
        std::memcpy(p, text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        return block;
    }
    static std::string BlockText(HGLOBAL block) {
        LPCSTR p = (LPCSTR)GlobalLock(block);
        std::string text(p, strnlen(p, GlobalSize(block)));
        GlobalUnlock(block);
        return text;
    }

private:
    HINSTANCE app_ = 0;
    LPFN_WSAGETLASTERROR getLastError_ = nullptr;
    LPFN_WSASETLASTERROR setLastError_ = nullptr;
    LPFN_WSASETBLOCKINGHOOK setHook_ = nullptr;
    LPFN_WSACANCELBLOCKINGCALL cancel_ = nullptr;
};

} // namespace qzwtest

#endif
