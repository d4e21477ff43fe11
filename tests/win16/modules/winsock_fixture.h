// winsock_fixture.h - what the tests of winsock.dll share: its entries reached by ordinal,
// the blocking hooks' script, a [winsock] table, and Win16Winsock, a test on the default
// world with winsock.dll loaded through its module file.
#ifndef QZW_TESTS_WIN16_MODULES_WINSOCK_FIXTURE_H
#define QZW_TESTS_WIN16_MODULES_WINSOCK_FIXTURE_H

#include "support/world_fixture.h"

#include <win16/winsock.h>
#include <win16/world.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qzwtest {

// Loads winsock.dll into a freshly booted world and hands its entries to a test as typed pointers.
// BootSockets drops the module of an earlier boot, boots with the test's [winsock] text, has Load
// fill the pointer table by ordinal, then resets g_hook and points it at that table. A test calls
// Register before entries that need a registration. Hooks reach their script and the entries
// through the global g_hook, and the helper functions copy lookup results into strings that
// outlast the entry storage.
struct Sockets {
    LPFN_INET_ADDR inet_addr = nullptr;
    LPFN_INET_NTOA inet_ntoa = nullptr;
    LPFN_GETHOSTBYADDR gethostbyaddr = nullptr;
    LPFN_GETHOSTBYNAME gethostbyname = nullptr;
    LPFN_GETHOSTNAME gethostname = nullptr;
    LPFN_WSASETBLOCKINGHOOK set_hook = nullptr;
    LPFN_WSAUNHOOKBLOCKINGHOOK unhook = nullptr;
    LPFN_WSAGETLASTERROR last_error = nullptr;
    LPFN_WSASETLASTERROR set_last_error = nullptr;
    LPFN_WSACANCELBLOCKINGCALL cancel = nullptr;
    LPFN_WSAISBLOCKING is_blocking = nullptr;
    LPFN_WSASTARTUP startup = nullptr;
    LPFN_WSACLEANUP cleanup = nullptr;
};

// What the blocking hooks of these tests see and do; plain functions cannot capture.
struct HookScript {
    const Sockets* ws = nullptr;
    int calls = 0;
    int cancel_at = 0; // cancel on this call (1-based); 0 never
    BOOL is_blocking = FALSE;
    // Starts as a pointer no lookup returns, so a stored null can be told from a field no hook has
    // written.
    HOSTENT* nested_lookup = reinterpret_cast<HOSTENT*>(1);
    SHORT nested_error = 0;
    SHORT nested_name = 0;
    SHORT nested_cleanup = 0;
    FARPROC nested_set_hook = reinterpret_cast<FARPROC>(1);
    SHORT cancel_result = 1;
};
inline HookScript g_hook;

// Returns FALSE to report no more work, so the lookup goes on waiting. The count rises before the
// comparison: cancel_at 1 cancels on the first call, and 0 matches no call.
inline BOOL CountingHook(void) {
    ++g_hook.calls;
    if (g_hook.calls == g_hook.cancel_at) g_hook.cancel_result = g_hook.ws->cancel();
    return FALSE;
}

// Reads the bytes in memory order, which is network order, and as unsigned, so 0xff gives 255 and
// not -1.
inline std::string Dotted(const char* four) {
    const auto* b = reinterpret_cast<const unsigned char*>(four);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

// A null list gives an empty result, as does a list that holds just its closing null.
inline std::vector<std::string> Strings(LPSTR* list) {
    std::vector<std::string> out;
    for (; list != nullptr && *list != nullptr; ++list)
        out.emplace_back(*list);
    return out;
}

// Needs a non-null entry with a non-null list, and takes four bytes per address without asking
// h_length.
inline std::vector<std::string> Addresses(const HOSTENT* entry) {
    std::vector<std::string> out;
    for (LPSTR* a = entry->h_addr_list; *a != nullptr; ++a)
        out.push_back(Dotted(*a));
    return out;
}

// A host line starts with the official name; of the fields after it, dotted text is an address and
// the rest are aliases. A fail line sets the error of a lookup, with or without a host line, and
// wins over one. A block line sets how often the hook runs: three times for slow.
inline const char* const kTable = "hostname=WORLDHOST\n"
                                  "host.1=alpha.example,10.0.0.1,alpha,a1\n"
                                  "host.2=beta.example,10.0.0.2,10.0.1.2,beta\n"
                                  "host.3=noaddress.example,beta-alias\n"
                                  "host.4=gamma.example,10.0.0.3\n"
                                  "fail.gamma.example=11002\n"
                                  "fail.refused=11003\n"
                                  "fail.nodata=11004\n"
                                  "host.5=refused,10.0.0.5\n"
                                  "block.slow=3\n"
                                  "host.6=slow,10.0.0.6\n"
                                  "block.10.0.0.6=2\n"
                                  "fail.10.0.0.2=11002\n";

class Win16Winsock : public qzwtest::WorldTest {
protected:
    // Boots the default world with this [winsock] body and loads winsock.dll through its
    // module file in the system directory.
    void BootSockets(const std::string& winsock) {
        // A test may boot once per row, so the old module is released while its own world still
        // stands.
        Unload();
        std::string ini = std::string(qzwtest::kDefaultWorldIni) + "[winsock]\n" + winsock;
        std::vector<qzwtest::WorldFile> files = qzwtest::kDefaultWorldFiles;
        files.push_back({"c/WINDOWS/SYSTEM/WINSOCK.DLL", "[module]\nbuiltin=WINSOCK\n"});
        ASSERT_TRUE(Boot(ini, files)) << BootError();
        Load();
        // Clears counts and cancel settings of an earlier boot; ws must be set after this, since
        // the assignment nulls it.
        g_hook = HookScript{};
        g_hook.ws = &ws;
    }
    void Load() {
        lib_ = LoadLibrary("winsock.dll");
        ASSERT_GE(lib_, HINSTANCE_ERROR);
        ws.inet_addr = Entry<LPFN_INET_ADDR>(WSORD_inet_addr);
        ws.inet_ntoa = Entry<LPFN_INET_NTOA>(WSORD_inet_ntoa);
        ws.gethostbyaddr = Entry<LPFN_GETHOSTBYADDR>(WSORD_gethostbyaddr);
        ws.gethostbyname = Entry<LPFN_GETHOSTBYNAME>(WSORD_gethostbyname);
        ws.gethostname = Entry<LPFN_GETHOSTNAME>(WSORD_gethostname);
        ws.set_hook = Entry<LPFN_WSASETBLOCKINGHOOK>(WSORD_WSASetBlockingHook);
        ws.unhook = Entry<LPFN_WSAUNHOOKBLOCKINGHOOK>(WSORD_WSAUnhookBlockingHook);
        ws.last_error = Entry<LPFN_WSAGETLASTERROR>(WSORD_WSAGetLastError);
        ws.set_last_error = Entry<LPFN_WSASETLASTERROR>(WSORD_WSASetLastError);
        ws.cancel = Entry<LPFN_WSACANCELBLOCKINGCALL>(WSORD_WSACancelBlockingCall);
        ws.is_blocking = Entry<LPFN_WSAISBLOCKING>(WSORD_WSAIsBlocking);
        ws.startup = Entry<LPFN_WSASTARTUP>(WSORD_WSAStartup);
        ws.cleanup = Entry<LPFN_WSACLEANUP>(WSORD_WSACleanup);
    }
    void Unload() {
        // Values below HINSTANCE_ERROR are load failures, and 0 means nothing is loaded, so
        // TearDown may follow a test's own Unload.
        if (lib_ >= HINSTANCE_ERROR) FreeLibrary(lib_);
        lib_ = 0;
    }
    void TearDown() override {
        Unload();
        WorldTest::TearDown();
    }
    // Adds one registration to the current task, asking for version 1.1; a test that switches
    // tasks must call it again there.
    void Register() {
        WSADATA data;
        ASSERT_EQ(ws.startup(0x0101, &data), 0);
    }

    // Uses EXPECT because a fatal assertion cannot return from a function with a result; a missing
    // ordinal is reported and comes back as null.
    template <typename Proc> Proc Entry(WORD ordinal) {
        FARPROC proc = GetProcAddress(lib_, MAKEINTRESOURCE(ordinal));
        EXPECT_NE(proc, nullptr) << "@" << ordinal;
        return reinterpret_cast<Proc>(proc);
    }

    Sockets ws;

private:
    HINSTANCE lib_ = 0;
};

} // namespace qzwtest

#endif
