// winsock.dll: the sockets library's host-name entries, reached as the library reaches them
// (a module file, LoadLibrary, GetProcAddress by ordinal), on the world's [winsock] backend.
#include "support/localhost.h"
#include "support/world_fixture.h"

#include <win16/winsock.h>
#include <win16/world.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace {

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
    HOSTENT* nested_lookup = reinterpret_cast<HOSTENT*>(1);
    SHORT nested_error = 0;
    SHORT nested_name = 0;
    SHORT nested_cleanup = 0;
    FARPROC nested_set_hook = reinterpret_cast<FARPROC>(1);
    SHORT cancel_result = 1;
};
HookScript g_hook;

BOOL CountingHook(void) {
    ++g_hook.calls;
    if (g_hook.calls == g_hook.cancel_at) g_hook.cancel_result = g_hook.ws->cancel();
    return FALSE;
}

// Tries what a blocked task may not do, then cancels.
BOOL ProbingHook(void) {
    ++g_hook.calls;
    const Sockets& ws = *g_hook.ws;
    g_hook.is_blocking = ws.is_blocking();
    g_hook.nested_lookup = ws.gethostbyname("alpha");
    g_hook.nested_error = ws.last_error();
    char name[64];
    g_hook.nested_name = ws.gethostname(name, sizeof name);
    g_hook.nested_cleanup = ws.cleanup();
    g_hook.nested_set_hook = ws.set_hook(reinterpret_cast<FARPROC>(&CountingHook));
    g_hook.cancel_result = ws.cancel();
    return TRUE;
}

// Ends the blocked task itself.
BOOL EndingHook(void) {
    ++g_hook.calls;
    win16::world::EndTask(GetCurrentTask());
    return FALSE;
}

// Shuts the world down from inside the hook.
BOOL ShuttingDownHook(void) {
    ++g_hook.calls;
    win16::world::Shutdown();
    return FALSE;
}

BOOL OtherHook(void) {
    return FALSE;
}

std::string Dotted(const char* four) {
    const auto* b = reinterpret_cast<const unsigned char*>(four);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

std::vector<std::string> Strings(LPSTR* list) {
    std::vector<std::string> out;
    for (; list != nullptr && *list != nullptr; ++list)
        out.emplace_back(*list);
    return out;
}

std::vector<std::string> Addresses(const HOSTENT* entry) {
    std::vector<std::string> out;
    for (LPSTR* a = entry->h_addr_list; *a != nullptr; ++a)
        out.push_back(Dotted(*a));
    return out;
}

const char* const kTable = "hostname=WORLDHOST\n"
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
        Unload();
        std::string ini = std::string(qzwtest::kDefaultWorldIni) + "[winsock]\n" + winsock;
        std::vector<qzwtest::WorldFile> files = qzwtest::kDefaultWorldFiles;
        files.push_back({"c/WINDOWS/SYSTEM/WINSOCK.DLL", "[module]\nbuiltin=WINSOCK\n"});
        ASSERT_TRUE(Boot(ini, files)) << BootError();
        Load();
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
        if (lib_ >= HINSTANCE_ERROR) FreeLibrary(lib_);
        lib_ = 0;
    }
    void TearDown() override {
        Unload();
        WorldTest::TearDown();
    }
    void Register() {
        WSADATA data;
        ASSERT_EQ(ws.startup(0x0101, &data), 0);
    }

    template <typename Proc> Proc Entry(WORD ordinal) {
        FARPROC proc = GetProcAddress(lib_, MAKEINTRESOURCE(ordinal));
        EXPECT_NE(proc, nullptr) << "@" << ordinal;
        return reinterpret_cast<Proc>(proc);
    }

    Sockets ws;

private:
    HINSTANCE lib_ = 0;
};

TEST_F(Win16Winsock, StartupNegotiatesWithinOneZeroToOneOne) {
    BootSockets(kTable);
    struct Row {
        WORD requested;
        SHORT result;
        WORD version; // what wVersion says
    };
    const Row rows[] = {
        {0x0101, 0, 0x0101},
        {0x0001, 0, 0x0001},
        {0x0201, 0, 0x0101}, // 1.2: above the highest, so 1.1
        {0x0002, 0, 0x0101}, // 2.0
        {0x0202, 0, 0x0101},
        {0xFFFF, 0, 0x0101},
        {0x0000, WSAVERNOTSUPPORTED, 0x0000},
        {0x0100, WSAVERNOTSUPPORTED, 0x0100}, // 0.1: the minor byte is the high one
        {0xFF00, WSAVERNOTSUPPORTED, 0xFF00},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "requested 0x" << std::hex << row.requested);
        WSADATA data;
        std::memset(&data, 0xEE, sizeof data);
        EXPECT_EQ(ws.startup(row.requested, &data), row.result);
        EXPECT_EQ(data.wVersion, row.version);
        EXPECT_EQ(data.wHighVersion, 0x0101);
        EXPECT_NE(std::memchr(data.szDescription, 0, sizeof data.szDescription), nullptr);
        EXPECT_NE(std::memchr(data.szSystemStatus, 0, sizeof data.szSystemStatus), nullptr);
        EXPECT_GT(std::strlen(data.szDescription), 0u);
        // A refused request registers nothing, so there is nothing to clean up.
        if (row.result == 0) {
            EXPECT_EQ(ws.cleanup(), 0);
        } else {
            EXPECT_EQ(ws.cleanup(), SOCKET_ERROR);
            EXPECT_EQ(ws.last_error(), WSANOTINITIALISED);
        }
    }
}

TEST_F(Win16Winsock, StartupRefusesNullDataAndAnUnknownBackend) {
    struct Row {
        const char* winsock;
        bool null_data;
        SHORT result;
    };
    const Row rows[] = {
        {"backend=table\n", true, WSAEFAULT},  {"backend=carrier-pigeon\n", false, WSASYSNOTREADY},
        {"backend=\n", false, WSASYSNOTREADY}, {"backend=HOST\n", false, 0},
        {"backend=Table\n", false, 0},         {"", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.winsock);
        BootSockets(row.winsock);
        WSADATA data;
        EXPECT_EQ(ws.startup(0x0101, row.null_data ? nullptr : &data), row.result);
        EXPECT_EQ(ws.cleanup(), row.result == 0 ? 0 : SOCKET_ERROR);
    }
}

TEST_F(Win16Winsock, EachStartupNeedsItsCleanup) {
    BootSockets(kTable);
    Register();
    Register();
    EXPECT_EQ(ws.cleanup(), 0);
    EXPECT_NE(ws.gethostbyname("alpha"), nullptr) << "one registration is left";
    EXPECT_EQ(ws.cleanup(), 0);
    EXPECT_EQ(ws.gethostbyname("alpha"), nullptr);
    EXPECT_EQ(ws.last_error(), WSANOTINITIALISED);
    EXPECT_EQ(ws.cleanup(), SOCKET_ERROR);
    EXPECT_EQ(ws.last_error(), WSANOTINITIALISED);
}

TEST_F(Win16Winsock, CallsBeforeStartupAreRefused) {
    BootSockets(kTable);
    struct Row {
        const char* call;
        bool failed;
    };
    char name[64] = "untouched";
    const char address[4] = {10, 0, 0, 1};
    auto check = [&](const char* call, bool failed) {
        SCOPED_TRACE(call);
        EXPECT_TRUE(failed);
        EXPECT_EQ(ws.last_error(), WSANOTINITIALISED);
        ws.set_last_error(0);
    };
    check("gethostbyname", ws.gethostbyname("alpha") == nullptr);
    check("gethostbyaddr", ws.gethostbyaddr(address, 4, AF_INET) == nullptr);
    check("gethostname", ws.gethostname(name, sizeof name) == SOCKET_ERROR);
    check("WSASetBlockingHook", ws.set_hook(reinterpret_cast<FARPROC>(&CountingHook)) == nullptr);
    check("WSAUnhookBlockingHook", ws.unhook() == SOCKET_ERROR);
    check("WSACancelBlockingCall", ws.cancel() == SOCKET_ERROR);
    check("WSACleanup", ws.cleanup() == SOCKET_ERROR);
    EXPECT_STREQ(name, "untouched");
    // Conversions and the error code itself need no registration.
    EXPECT_EQ(ws.inet_addr("10.0.0.1"), ws.inet_addr("10.0.0.1"));
    EXPECT_NE(ws.inet_addr("10.0.0.1"), INADDR_NONE);
    EXPECT_FALSE(ws.is_blocking());
    ws.set_last_error(1234);
    EXPECT_EQ(ws.last_error(), 1234);
}

TEST_F(Win16Winsock, NameLookupsFindTheTableHostByAnyOfItsNamesWithoutCase) {
    BootSockets(kTable);
    Register();
    struct Row {
        const char* name;
        SHORT error; // 0: found
        const char* official;
        std::vector<std::string> aliases;
        std::vector<std::string> addresses;
    };
    const Row rows[] = {
        {"alpha.example", 0, "alpha.example", {"alpha", "a1"}, {"10.0.0.1"}},
        {"ALPHA", 0, "alpha.example", {"alpha", "a1"}, {"10.0.0.1"}},
        {"a1", 0, "alpha.example", {"alpha", "a1"}, {"10.0.0.1"}},
        {"beta", 0, "beta.example", {"beta"}, {"10.0.0.2", "10.0.1.2"}},
        {"beta-alias", WSAHOST_NOT_FOUND, "", {}, {}}, // its line has no address
        {"noaddress.example", WSAHOST_NOT_FOUND, "", {}, {}},
        {"gamma.example", WSATRY_AGAIN, "", {}, {}}, // listed, but scripted to fail
        {"refused", WSANO_RECOVERY, "", {}, {}},
        {"nodata", WSANO_DATA, "", {}, {}}, // a script needs no host line
        {"missing", WSAHOST_NOT_FOUND, "", {}, {}},
        {"", WSAHOST_NOT_FOUND, "", {}, {}},
        {"alpha.example.", WSAHOST_NOT_FOUND, "", {}, {}},
        // Dotted text is its own answer, in any form inet_addr reads.
        {"192.168.1.20", 0, "192.168.1.20", {}, {"192.168.1.20"}},
        {"0x7f.1", 0, "0x7f.1", {}, {"127.0.0.1"}},
        // Not an address to inet_addr, so looked up as a name.
        {"255.255.255.255", WSAHOST_NOT_FOUND, "", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ws.set_last_error(0);
        HOSTENT* entry = ws.gethostbyname(row.name);
        if (row.error != 0) {
            EXPECT_EQ(entry, nullptr);
            EXPECT_EQ(ws.last_error(), row.error);
            continue;
        }
        ASSERT_NE(entry, nullptr) << ws.last_error();
        EXPECT_STREQ(entry->h_name, row.official);
        EXPECT_EQ(Strings(entry->h_aliases), row.aliases);
        EXPECT_EQ(entry->h_addrtype, AF_INET);
        EXPECT_EQ(entry->h_length, 4);
        EXPECT_EQ(Addresses(entry), row.addresses);
        EXPECT_EQ(ws.last_error(), 0) << "a success leaves the code alone";
    }
    ws.set_last_error(0);
    EXPECT_EQ(ws.gethostbyname(nullptr), nullptr);
    EXPECT_EQ(ws.last_error(), WSAEFAULT);
    // Dotted text (octal, leading zeros) too long for the entry storage: refused, not cut.
    std::string long_dotted = std::string(1100, '0') + "1";
    ASSERT_NE(ws.inet_addr(long_dotted.c_str()), INADDR_NONE);
    EXPECT_EQ(ws.gethostbyname(long_dotted.c_str()), nullptr);
    EXPECT_EQ(ws.last_error(), WSANO_RECOVERY);
}

TEST_F(Win16Winsock, AddressLookupsFindTheTableHostByAnyOfItsAddresses) {
    BootSockets(kTable);
    Register();
    struct Row {
        const char* bytes;
        SHORT len;
        SHORT type;
        SHORT error;
        const char* official;
    };
    const Row rows[] = {
        {"\x0a\x00\x00\x01", 4, AF_INET, 0, "alpha.example"},
        {"\x0a\x00\x01\x02", 4, AF_INET, 0, "beta.example"}, // the second address
        {"\x0a\x00\x00\x02", 4, AF_INET, WSATRY_AGAIN, ""},  // fail.10.0.0.2
        {"\x0a\x00\x00\x09", 4, AF_INET, WSAHOST_NOT_FOUND, ""},
        {"\x0a\x00\x00\x01", 3, AF_INET, WSAEFAULT, ""},
        {"\x0a\x00\x00\x01", 16, AF_INET, WSAEFAULT, ""},
        {"\x0a\x00\x00\x01", 4, 23, WSAEAFNOSUPPORT, ""},
        {nullptr, 4, AF_INET, WSAEFAULT, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes != nullptr ? Dotted(row.bytes) : "null");
        SCOPED_TRACE(testing::Message() << "len " << row.len << " type " << row.type);
        ws.set_last_error(0);
        HOSTENT* entry = ws.gethostbyaddr(row.bytes, row.len, row.type);
        if (row.error != 0) {
            EXPECT_EQ(entry, nullptr);
            EXPECT_EQ(ws.last_error(), row.error);
            continue;
        }
        ASSERT_NE(entry, nullptr) << ws.last_error();
        EXPECT_STREQ(entry->h_name, row.official);
        std::vector<std::string> addresses = Addresses(entry);
        EXPECT_NE(std::find(addresses.begin(), addresses.end(), Dotted(row.bytes)),
                  addresses.end());
    }
}

TEST_F(Win16Winsock, LookupBlocksForItsHookCalls) {
    BootSockets(kTable);
    Register();
    ASSERT_NE(ws.set_hook(reinterpret_cast<FARPROC>(&CountingHook)), nullptr);
    struct Row {
        const char* name; // or an address a.b.c.d for gethostbyaddr
        bool by_address;
        int calls;
    };
    const Row rows[] = {
        {"slow", false, 3},    {"SLOW", false, 3},    {"alpha", false, 0},
        {"10.0.0.6", true, 2}, {"10.0.0.1", true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_hook.calls = 0;
        HOSTENT* entry = nullptr;
        if (row.by_address) {
            DWORD address = ws.inet_addr(row.name);
            entry = ws.gethostbyaddr(reinterpret_cast<LPCSTR>(&address), 4, AF_INET);
        } else {
            entry = ws.gethostbyname(row.name);
        }
        EXPECT_NE(entry, nullptr);
        EXPECT_EQ(g_hook.calls, row.calls);
        EXPECT_FALSE(ws.is_blocking());
    }
    // The default hook also lets the lookup finish.
    ASSERT_EQ(ws.unhook(), 0);
    g_hook.calls = 0;
    EXPECT_NE(ws.gethostbyname("slow"), nullptr);
    EXPECT_EQ(g_hook.calls, 0);
}

TEST_F(Win16Winsock, CancelFromTheHookEndsTheLookupWithEintr) {
    BootSockets(kTable);
    Register();
    ws.set_hook(reinterpret_cast<FARPROC>(&CountingHook));
    for (int cancel_at : {1, 2, 3}) {
        SCOPED_TRACE(cancel_at);
        g_hook.calls = 0;
        g_hook.cancel_at = cancel_at;
        g_hook.cancel_result = 1;
        EXPECT_EQ(ws.gethostbyname("slow"), nullptr);
        EXPECT_EQ(ws.last_error(), WSAEINTR);
        EXPECT_EQ(g_hook.cancel_result, 0);
        EXPECT_EQ(g_hook.calls, cancel_at) << "no hook call after the cancel";
        EXPECT_FALSE(ws.is_blocking());
    }
    // The cancel was for that call only.
    g_hook.cancel_at = 0;
    EXPECT_NE(ws.gethostbyname("slow"), nullptr);
    // Nothing blocks now, so there is nothing to cancel.
    EXPECT_EQ(ws.cancel(), SOCKET_ERROR);
    EXPECT_EQ(ws.last_error(), WSAEINVAL);
}

TEST_F(Win16Winsock, ABlockedTaskMayOnlyAskAndCancel) {
    BootSockets(kTable);
    Register();
    ws.set_hook(reinterpret_cast<FARPROC>(&ProbingHook));
    EXPECT_EQ(ws.gethostbyname("slow"), nullptr);
    EXPECT_EQ(ws.last_error(), WSAEINTR);
    EXPECT_EQ(g_hook.calls, 1);
    EXPECT_TRUE(g_hook.is_blocking);
    EXPECT_EQ(g_hook.nested_lookup, nullptr);
    EXPECT_EQ(g_hook.nested_error, WSAEINPROGRESS);
    EXPECT_EQ(g_hook.nested_name, SOCKET_ERROR);
    EXPECT_EQ(g_hook.nested_cleanup, SOCKET_ERROR);
    EXPECT_EQ(g_hook.nested_set_hook, nullptr);
    EXPECT_EQ(g_hook.cancel_result, 0);
    // The refused cleanup left the registration, the refused hook change the hook.
    g_hook.calls = 0;
    EXPECT_EQ(ws.gethostbyname("slow"), nullptr);
    EXPECT_EQ(g_hook.calls, 1) << "still the probing hook";
    EXPECT_EQ(ws.cleanup(), 0);
}

TEST_F(Win16Winsock, ATaskEndingInItsHookEndsTheLookup) {
    BootSockets(kTable);
    HTASK first = GetCurrentTask();
    HTASK doomed = win16::world::CreateTask("C:\\APPS\\TWO.EXE", "C:\\APPS");
    win16::world::SetCurrentTask(doomed);
    Register();
    ws.set_hook(reinterpret_cast<FARPROC>(&EndingHook));
    EXPECT_EQ(ws.gethostbyname("slow"), nullptr);
    EXPECT_EQ(g_hook.calls, 1);
    win16::world::SetCurrentTask(first);
    EXPECT_EQ(ws.gethostbyname("alpha"), nullptr) << "the first task never registered";
    EXPECT_EQ(ws.last_error(), WSANOTINITIALISED);
}

// A Shutdown from the hook of a blocked call ends the call as cancelled: the call's own
// state outlives the machine's tables, and nothing of it reaches the next machine.
TEST_F(Win16Winsock, AShutdownInTheHookEndsTheLookup) {
    BootSockets(kTable);
    Register();
    ws.set_hook(reinterpret_cast<FARPROC>(&ShuttingDownHook));
    EXPECT_EQ(ws.gethostbyname("slow"), nullptr);
    EXPECT_EQ(g_hook.calls, 1) << "no hook call after the cancel";
    EXPECT_FALSE(win16::world::Booted());
    BootSockets(kTable);
    EXPECT_EQ(ws.gethostbyname("alpha"), nullptr) << "the next machine's task never registered";
    EXPECT_EQ(ws.last_error(), WSANOTINITIALISED);
}

TEST_F(Win16Winsock, SetBlockingHookReturnsThePreviousOne) {
    BootSockets(kTable);
    Register();
    FARPROC counting = reinterpret_cast<FARPROC>(&CountingHook);
    FARPROC other = reinterpret_cast<FARPROC>(&OtherHook);
    FARPROC default_hook = ws.set_hook(counting);
    ASSERT_NE(default_hook, nullptr);
    EXPECT_NE(default_hook, counting);
    EXPECT_EQ(ws.set_hook(other), counting);
    EXPECT_EQ(ws.set_hook(counting), other);
    // Unhooking restores the default, not the earlier custom hook.
    EXPECT_EQ(ws.unhook(), 0);
    EXPECT_EQ(ws.set_hook(other), default_hook);
    EXPECT_EQ(ws.unhook(), 0);
    EXPECT_EQ(ws.unhook(), 0);
    // Setting the default hook's own address is the same as unhooking.
    EXPECT_EQ(ws.set_hook(default_hook), default_hook);
    EXPECT_EQ(ws.set_hook(counting), default_hook);
    ws.set_last_error(0);
    EXPECT_EQ(ws.set_hook(nullptr), nullptr);
    EXPECT_EQ(ws.last_error(), WSAEFAULT);
    // The last cleanup drops the hook with the registration.
    EXPECT_EQ(ws.cleanup(), 0);
    Register();
    EXPECT_EQ(ws.set_hook(other), default_hook);
}

TEST_F(Win16Winsock, StateBelongsToTheCallingTask) {
    BootSockets(kTable);
    HTASK first = GetCurrentTask();
    HTASK second = win16::world::CreateTask("C:\\APPS\\TWO.EXE", "C:\\APPS");
    ASSERT_NE(second, 0);
    Register();
    ws.set_hook(reinterpret_cast<FARPROC>(&CountingHook));
    HOSTENT* first_entry = ws.gethostbyname("alpha");
    ASSERT_NE(first_entry, nullptr);
    ws.set_last_error(111);

    win16::world::SetCurrentTask(second);
    EXPECT_EQ(ws.last_error(), 0) << "the second task's own code";
    EXPECT_EQ(ws.gethostbyname("beta"), nullptr) << "the second task is not registered";
    EXPECT_EQ(ws.last_error(), WSANOTINITIALISED);
    Register();
    g_hook.calls = 0;
    HOSTENT* second_entry = ws.gethostbyname("slow");
    ASSERT_NE(second_entry, nullptr);
    EXPECT_EQ(g_hook.calls, 0) << "the first task's hook is not the second's";
    EXPECT_NE(second_entry, first_entry);
    EXPECT_EQ(ws.cleanup(), 0);
    EXPECT_EQ(ws.cleanup(), SOCKET_ERROR);

    win16::world::SetCurrentTask(first);
    EXPECT_EQ(ws.last_error(), 111);
    EXPECT_STREQ(first_entry->h_name, "alpha.example") << "untouched by the other task";
    g_hook.calls = 0;
    EXPECT_NE(ws.gethostbyname("slow"), nullptr) << "still registered";
    EXPECT_EQ(g_hook.calls, 3);

    // A task's end drops its state; a new task starts afresh.
    win16::world::EndTask(second);
    HTASK third = win16::world::CreateTask("C:\\APPS\\THREE.EXE", "C:\\APPS");
    win16::world::SetCurrentTask(third);
    EXPECT_EQ(ws.gethostbyname("alpha"), nullptr);
    EXPECT_EQ(ws.last_error(), WSANOTINITIALISED);
    win16::world::SetCurrentTask(first);
}

TEST_F(Win16Winsock, EntryStorageIsReusedAndOutlivesOtherCalls) {
    BootSockets(kTable);
    Register();
    HOSTENT* entry = ws.gethostbyname("alpha");
    ASSERT_NE(entry, nullptr);
    // The library reads an entry after unhooking and after its FreeLibrary.
    ws.set_hook(reinterpret_cast<FARPROC>(&CountingHook));
    ws.unhook();
    char name[64];
    ws.gethostname(name, sizeof name);
    ws.inet_addr("1.2.3.4");
    ws.last_error();
    EXPECT_STREQ(entry->h_name, "alpha.example");
    EXPECT_EQ(Addresses(entry), std::vector<std::string>{"10.0.0.1"});
    // The next lookup of the task takes the same storage.
    HOSTENT* next = ws.gethostbyname("beta");
    EXPECT_EQ(next, entry);
    EXPECT_STREQ(entry->h_name, "beta.example");
    // A failed lookup leaves the last entry as it was.
    EXPECT_EQ(ws.gethostbyname("missing"), nullptr);
    EXPECT_STREQ(entry->h_name, "beta.example");

    // The module's unload takes the registration, not the entry or the code.
    ws.set_last_error(77);
    Unload();
    EXPECT_STREQ(entry->h_name, "beta.example");
    Load();
    EXPECT_EQ(ws.last_error(), 77);
    EXPECT_EQ(ws.gethostbyname("alpha"), nullptr);
    EXPECT_EQ(ws.last_error(), WSANOTINITIALISED);
}

TEST_F(Win16Winsock, EntryStorageIsAHardLimit) {
    struct Row {
        int addresses;
        int aliases;
        std::size_t alias_length;
    };
    const Row rows[] = {
        {1, 0, 0}, {1, 3, 10}, {10, 10, 10}, {200, 0, 0}, {1, 60, 40}, {100, 100, 50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.addresses << " addresses, " << row.aliases
                                        << " aliases of " << row.alias_length);
        std::string line = "host.1=big.example";
        for (int i = 0; i < row.addresses; ++i)
            line += ",10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
        for (int i = 0; i < row.aliases; ++i)
            line += ",b" + std::to_string(1000 + i) + std::string(row.alias_length - 5, 'x');
        BootSockets(line + "\n");
        Register();
        HOSTENT* entry = ws.gethostbyname("big.example");
        ASSERT_NE(entry, nullptr);
        const char* begin = reinterpret_cast<const char*>(entry);
        const char* end = begin + 1024;
        auto inside = [&](const void* p, std::size_t bytes) {
            const char* c = static_cast<const char*>(p);
            return c >= begin && c + bytes <= end;
        };
        EXPECT_TRUE(inside(entry->h_name, std::strlen(entry->h_name) + 1));
        std::vector<std::string> addresses = Addresses(entry);
        std::vector<std::string> aliases = Strings(entry->h_aliases);
        ASSERT_GE(addresses.size(), 1u);
        EXPECT_EQ(addresses[0], "10.1.0.1");
        EXPECT_LE(addresses.size(), std::size_t(row.addresses));
        EXPECT_LE(aliases.size(), std::size_t(row.aliases));
        for (LPSTR* a = entry->h_addr_list; *a != nullptr; ++a)
            EXPECT_TRUE(inside(a, 2 * sizeof *a) && inside(*a, 4));
        for (LPSTR* a = entry->h_aliases; *a != nullptr; ++a)
            EXPECT_TRUE(inside(a, 2 * sizeof *a) && inside(*a, std::strlen(*a) + 1));
        // Small entries are whole; what is kept of a big one is the leading part, addresses
        // first.
        if (row.addresses * 12 + row.aliases * (row.alias_length + 9) < 800) {
            EXPECT_EQ(addresses.size(), std::size_t(row.addresses));
            EXPECT_EQ(aliases.size(), std::size_t(row.aliases));
        }
        if (aliases.size() > 0) {
            EXPECT_EQ(addresses.size(), std::size_t(row.addresses));
        }
    }
}

TEST_F(Win16Winsock, GethostnameKeepsToTheBuffer) {
    struct Row {
        const char* winsock;
        SHORT len;
        SHORT result;
        const char* name; // what the buffer holds afterwards
    };
    const Row rows[] = {
        {"hostname=WORLDHOST\n", 64, 0, "WORLDHOST"},
        {"hostname=WORLDHOST\n", 10, 0, "WORLDHOST"},
        {"hostname=WORLDHOST\n", 9, SOCKET_ERROR, "@@@@@@@@@@@@"},
        {"hostname=WORLDHOST\n", 1, SOCKET_ERROR, "@@@@@@@@@@@@"},
        {"hostname=WORLDHOST\n", 0, SOCKET_ERROR, "@@@@@@@@@@@@"},
        {"hostname=WORLDHOST\n", -5, SOCKET_ERROR, "@@@@@@@@@@@@"},
        {"", 64, 0, "localhost"},
        {"hostname=\n", 1, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.winsock << " len " << row.len);
        BootSockets(row.winsock);
        Register();
        char buffer[80];
        std::memset(buffer, '@', sizeof buffer);
        buffer[12] = '\0';
        ws.set_last_error(0);
        EXPECT_EQ(ws.gethostname(buffer, row.len), row.result);
        EXPECT_STREQ(buffer, row.name);
        if (row.result == 0) {
            for (std::size_t i = std::strlen(row.name) + 1; i < sizeof buffer; ++i)
                if (i != 12) {
                    ASSERT_EQ(buffer[i], '@') << "byte " << i;
                }
        } else {
            EXPECT_EQ(ws.last_error(), WSAEFAULT);
        }
    }
    BootSockets("");
    Register();
    EXPECT_EQ(ws.gethostname(nullptr, 10), SOCKET_ERROR);
    EXPECT_EQ(ws.last_error(), WSAEFAULT);
}

TEST_F(Win16Winsock, InetAddrReadsEveryDottedFormAndRefusesOverflow) {
    BootSockets("");
    struct Row {
        const char* text;
        const char* bytes; // the four bytes in memory order, or nullptr for INADDR_NONE
    };
    const Row rows[] = {
        {"127.0.0.1", "\x7f\x00\x00\x01"},
        {"10.0.0.1", "\x0a\x00\x00\x01"},
        {"0.0.0.0", "\x00\x00\x00\x00"},
        {"255.255.255.254", "\xff\xff\xff\xfe"},
        {"1.2.3", "\x01\x02\x00\x03"}, // last part 16 bits
        {"1.2.65535", "\x01\x02\xff\xff"},
        {"1.2.65536", nullptr},
        {"1.16777215", "\x01\xff\xff\xff"}, // last part 24 bits
        {"1.16777216", nullptr},
        {"16909060", "\x01\x02\x03\x04"}, // one part: 32 bits
        {"4294967294", "\xff\xff\xff\xfe"},
        {"4294967296", nullptr},
        {"99999999999999999999", nullptr},
        {"0x7f.0.0.1", "\x7f\x00\x00\x01"}, // hex
        {"0X7F.0.0.0x1", "\x7f\x00\x00\x01"},
        {"0x7F000001", "\x7f\x00\x00\x01"},
        {"0177.0.0.01", "\x7f\x00\x00\x01"}, // octal
        {"010.010.010.010", "\x08\x08\x08\x08"},
        {"08.0.0.1", nullptr}, // 8 is no octal digit
        {"0x.0.0.1", nullptr},
        {"0xg.0.0.1", nullptr},
        {"256.0.0.1", nullptr},
        {"1.256.0.1", nullptr},
        {"1.2.3.256", nullptr},
        {"0x100.0.0.1", nullptr},
        {"255.255.255.255", nullptr}, // the same bits as the failure value
        {"1.2.3.4.5", nullptr},
        {"1..2.3", nullptr},
        {"1.2.3.", nullptr},
        {".1.2.3", nullptr},
        {"1.2.3.4 ", nullptr},
        {" 1.2.3.4", nullptr},
        {"1.2.3.4x", nullptr},
        {"-1.2.3.4", nullptr},
        {"+1.2.3.4", nullptr},
        {"a.b.c.d", nullptr},
        {"localhost", nullptr},
        {"", nullptr},
        {" ", nullptr},
        {"\t", nullptr},
        {".", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        DWORD value = ws.inet_addr(row.text);
        if (row.bytes == nullptr) {
            EXPECT_EQ(value, INADDR_NONE);
        } else {
            EXPECT_EQ(Dotted(reinterpret_cast<const char*>(&value)), Dotted(row.bytes));
        }
    }
    EXPECT_EQ(ws.inet_addr(nullptr), INADDR_NONE);
}

TEST_F(Win16Winsock, InetNtoaGivesDottedText) {
    BootSockets("");
    for (const char* text : {"127.0.0.1", "0.0.0.0", "255.255.255.254", "10.200.3.99"}) {
        SCOPED_TRACE(text);
        IN_ADDR in{ws.inet_addr(text)};
        EXPECT_STREQ(ws.inet_ntoa(in), text);
    }
    IN_ADDR all{INADDR_NONE};
    EXPECT_STREQ(ws.inet_ntoa(all), "255.255.255.255");
}

// The host backend: only the machine's own names, never the network.
TEST_F(Win16Winsock, HostBackendResolvesLocalhost) {
    QZW_SKIP_WITHOUT_LOCALHOST();
    BootSockets("backend=host\nhostname=IGNORED\nhost.1=localhost,10.9.9.9\n");
    Register();
    ws.set_hook(reinterpret_cast<FARPROC>(&CountingHook));
    HOSTENT* entry = ws.gethostbyname("localhost");
    ASSERT_NE(entry, nullptr) << ws.last_error();
    EXPECT_EQ(entry->h_addrtype, AF_INET);
    EXPECT_EQ(entry->h_length, 4);
    std::vector<std::string> addresses = Addresses(entry);
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.1"), addresses.end());
    EXPECT_EQ(std::find(addresses.begin(), addresses.end(), "10.9.9.9"), addresses.end())
        << "the table is not the host backend's";
    EXPECT_GT(std::strlen(entry->h_name), 0u);
    EXPECT_FALSE(ws.is_blocking());

    // Alone, with the default hook: answered on the task's own thread, the same answer.
    int calls = g_hook.calls;
    ASSERT_EQ(ws.unhook(), 0);
    entry = ws.gethostbyname("localhost");
    ASSERT_NE(entry, nullptr) << ws.last_error();
    addresses = Addresses(entry);
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.1"), addresses.end());
    EXPECT_EQ(g_hook.calls, calls);
    EXPECT_FALSE(ws.is_blocking());

    // Dotted text needs no resolver.
    entry = ws.gethostbyname("127.0.0.1");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->h_name, "127.0.0.1");
}

TEST_F(Win16Winsock, HostBackendCallsTheHookAndCanBeCancelled) {
    QZW_SKIP_WITHOUT_LOCALHOST();
    BootSockets("backend=host\n");
    Register();
    ws.set_hook(reinterpret_cast<FARPROC>(&CountingHook));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The worker's answer comes after the cancel and is dropped.
        g_hook.calls = 0;
        g_hook.cancel_at = 1;
        EXPECT_EQ(ws.gethostbyname("localhost"), nullptr);
        EXPECT_EQ(ws.last_error(), WSAEINTR);
        EXPECT_EQ(g_hook.calls, 1);
        EXPECT_FALSE(ws.is_blocking());
        g_hook.calls = 0;
        g_hook.cancel_at = 0;
        HOSTENT* entry = ws.gethostbyname("localhost");
        ASSERT_NE(entry, nullptr) << ws.last_error();
        EXPECT_GE(g_hook.calls, 1) << "the hook runs while the worker resolves";
    }
}

BOOL BusyHook(void) {
    ++g_hook.calls;
    return TRUE;
}

// The processor time of the host lookups' workers so far, which the sockets library names
// "host-lookup"; *workers counts them.
std::chrono::nanoseconds WorkersTime(int* workers) {
    std::chrono::nanoseconds total{0};
    *workers = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name != "host-lookup") continue;
        // The kernel's clock of one thread's time on a processor, as pthread_getcpuclockid
        // makes it from the thread's id.
        long tid = std::stol(task.path().filename().string());
        clockid_t clock = clockid_t((~tid << 3) | 6);
        timespec t{};
        if (clock_gettime(clock, &t) != 0) continue; // it has ended
        total += std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
        ++*workers;
    }
    return total;
}

// Nothing polls while a host lookup runs: between two calls of a hook that always reports
// work the caller sleeps until the answer comes (50 us at first, doubling up to 2 ms), and
// a worker with nothing to do sleeps too.
TEST_F(Win16Winsock, HostBackendSleepsWhileALookupRuns) {
    QZW_SKIP_WITHOUT_LOCALHOST();
    BootSockets("backend=host\n");
    Register();
    ws.set_hook(reinterpret_cast<FARPROC>(&BusyHook));
    constexpr int kLookups = 20;
    g_hook.calls = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLookups; ++i)
        ASSERT_NE(ws.gethostbyname("localhost"), nullptr) << ws.last_error();
    auto elapsed = std::chrono::steady_clock::now() - start;
    // The pauses of one lookup add up to 3.15 ms by its seventh hook call, then one call per
    // 2 ms at most: a caller that polled would call the hook thousands of times.
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    EXPECT_LE(g_hook.calls, 8 * kLookups + ms) << "in " << ms << " ms";

    // The workers' time, not the process's: a sanitizer's own threads may run meanwhile.
    int workers = 0;
    auto before = WorkersTime(&workers);
    ASSERT_GE(workers, 1) << "no thread named host-lookup";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto used =
        std::chrono::duration_cast<std::chrono::microseconds>(WorkersTime(&workers) - before)
            .count();
    EXPECT_LT(used, 200) << "microseconds of processor time while every worker should sleep";
}

// The threads of this process, but the calling one, whose processors are exactly {cpu}.
int ThreadsHeldTo(int cpu) {
    int held = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        pid_t tid = pid_t(std::stol(entry.path().filename().string()));
        cpu_set_t set;
        if (tid == gettid() || sched_getaffinity(tid, sizeof set, &set) != 0) continue;
        if (CPU_COUNT(&set) == 1 && CPU_ISSET(cpu, &set)) ++held;
    }
    return held;
}

// A worker that runs a lookup is put on the processor of the task that waits for it, also
// when that task has moved since the worker's last lookup.
TEST_F(Win16Winsock, HostLookupWorkerJoinsTheCallersProcessor) {
    QZW_SKIP_WITHOUT_LOCALHOST();
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
    if (cpus.size() < 2) GTEST_SKIP() << "one processor";
    struct Restore {
        cpu_set_t set;
        ~Restore() { sched_setaffinity(0, sizeof set, &set); }
    } restore{allowed};
    BootSockets("backend=host\n");
    Register();
    ws.set_hook(reinterpret_cast<FARPROC>(&BusyHook));
    for (int cpu : {cpus[0], cpus[1], cpus[0]}) {
        SCOPED_TRACE(cpu);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        ASSERT_NE(ws.gethostbyname("localhost"), nullptr) << ws.last_error();
        EXPECT_GE(ThreadsHeldTo(cpu), 1) << "no worker on the caller's processor";
    }
}

// The default hook gives the other tasks their turn while a lookup blocks, on both
// backends; a task asked to end while it blocks gets its lookup ended as interrupted.
TEST_F(Win16Winsock, OtherTasksRunWhileALookupBlocks) {
    for (const char* backend :
         {"backend=table\nblock.slow=2\nhost.1=slow,10.0.0.6\n", "backend=host\n"}) {
        SCOPED_TRACE(backend);
        const char* name = std::strstr(backend, "host\n") != nullptr ? "localhost" : "slow";
        if (std::strcmp(name, "localhost") == 0) QZW_SKIP_WITHOUT_LOCALHOST(); // the table's ran
        BootSockets(backend);
        std::vector<std::string> log;
        HTASK a = win16::world::StartTask("C:\\APPS\\A.EXE", "C:\\APPS", [&] {
            Register();
            log.push_back("A asks");
            HOSTENT* entry = ws.gethostbyname(name);
            log.push_back(entry != nullptr ? "A answered" : "A failed");
        });
        HTASK b = win16::world::StartTask("C:\\APPS\\B.EXE", "C:\\APPS", [&] {
            log.push_back("B runs");
            EXPECT_EQ(ws.gethostbyname("alpha"), nullptr);
            EXPECT_EQ(ws.last_error(), WSANOTINITIALISED) << "B's state is its own";
        });
        EXPECT_TRUE(win16::world::JoinTask(a));
        EXPECT_TRUE(win16::world::JoinTask(b));
        EXPECT_EQ(log, (std::vector<std::string>{"A asks", "B runs", "A answered"}));

        HTASK ended = win16::world::StartTask("C:\\APPS\\C.EXE", "C:\\APPS", [&] {
            Register();
            EXPECT_EQ(ws.gethostbyname(name), nullptr);
            EXPECT_EQ(ws.last_error(), WSAEINTR);
            EXPECT_FALSE(ws.is_blocking());
            log.push_back("C interrupted");
        });
        Yield();
        win16::world::EndTask(ended);
        EXPECT_EQ(log.back(), "C interrupted");
    }
}

// The default hook takes the task's messages one a call while a lookup blocks; a task
// with messages waiting has its host lookup made by a worker while the hook takes them.
std::vector<UINT> g_dispatched;
LRESULT CALLBACK ProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN || message == WM_CHAR || message >= WM_USER)
        g_dispatched.push_back(message);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(Win16Winsock, DefaultHookTakesTheTasksMessages) {
    for (const char* backend : {"block.slow=3\nhost.1=slow,10.0.0.6\n", "backend=host\n"}) {
        SCOPED_TRACE(backend);
        const char* name = std::strstr(backend, "host\n") != nullptr ? "localhost" : "slow";
        if (std::strcmp(name, "localhost") == 0) QZW_SKIP_WITHOUT_LOCALHOST(); // the table's ran
        BootSockets(backend);
        Register();
        WNDCLASS wc{}; // on each machine: classes are the machine's
        wc.lpfnWndProc = &ProbeProc;
        wc.lpszClassName = "HookProbe";
        ASSERT_TRUE(RegisterClass(&wc));
        HWND window = CreateWindow("HookProbe", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
        ASSERT_NE(window, 0);
        g_dispatched.clear();
        // A key, translated into a character that the next call then dispatches.
        ASSERT_TRUE(PostMessage(window, WM_KEYDOWN, 'A', 1));
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(PostMessage(window, WM_USER + i, 0, 0));
        ASSERT_NE(ws.gethostbyname(name), nullptr) << ws.last_error();
        MSG msg;
        int left = 0;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE | PM_NOYIELD))
            ++left;
        if (std::strcmp(name, "slow") == 0) {
            // Three hook calls, three messages dispatched, the key first; its translation
            // made a sixth message.
            ASSERT_EQ(g_dispatched.size(), 3u);
            EXPECT_EQ(g_dispatched.front(), UINT(WM_KEYDOWN));
            EXPECT_EQ(left, 3);
        } else {
            ASSERT_FALSE(g_dispatched.empty()) << "at least one call before the answer";
            EXPECT_EQ(g_dispatched.front(), UINT(WM_KEYDOWN));
        }
        DestroyWindow(window);
    }
}

TEST_F(Win16Winsock, HostBackendGivesTheMachinesName) {
    BootSockets("backend=host\nhostname=IGNORED\n");
    Register();
    char name[256];
    ASSERT_EQ(ws.gethostname(name, sizeof name), 0) << ws.last_error();
    EXPECT_GT(std::strlen(name), 0u);
    EXPECT_STRNE(name, "IGNORED");
    // One byte short of the name and its NUL: refused, nothing written.
    std::string full = name;
    std::vector<char> tight(full.size(), '@');
    EXPECT_EQ(ws.gethostname(tight.data(), SHORT(tight.size())), SOCKET_ERROR);
    EXPECT_EQ(ws.last_error(), WSAEFAULT);
    EXPECT_EQ(std::string(tight.begin(), tight.end()), std::string(full.size(), '@'));
    std::vector<char> exact(full.size() + 1, '@');
    EXPECT_EQ(ws.gethostname(exact.data(), SHORT(exact.size())), 0);
    EXPECT_STREQ(exact.data(), full.c_str());
}

} // namespace
