// Host and address lookups over the built-in WINSOCK's table backend: dotted addresses,
// names and aliases, every failure row with its error code, the blocking hook, lookups that
// start inside another's blocking hook, and fault sweeps. A stand-in module that forwards to
// WINSOCK gives what the table backend cannot: a hook that cannot be removed, a refused
// start-up, a local name without its NUL.
#include "net/sockets_world.h"

#include <win16/world.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using qzwtest::Address;

// --- The blocking hook the tests pass -------------------------------------------------------
unsigned g_hookCalls = 0;
std::function<void()> g_inHook;

BOOL CountingHook(void) {
    ++g_hookCalls;
    if (g_inHook) g_inHook();
    return FALSE;
}
const FARPROC kHook = (FARPROC)&CountingHook;

// --- A stand-in WINSOCK -------------------------------------------------------------------
// Its entries forward to the real module, which the test holds, except where a test makes
// one misbehave: WSAUnhookBlockingHook failing, WSAStartup answering with a code, and
// gethostname reporting success with no NUL in the buffer. WSAStartup's version is kept.
HINSTANCE g_realSockets = 0;
struct StandInScript {
    bool unhookFails = false;
    SHORT startupAnswer = 0; // 0: forwarded
    bool nameUnterminated = false;
    WORD startupVersion = 0;
    unsigned lookupsByName = 0;
} g_standIn;
template <typename Proc> Proc Real(WORD ordinal) {
    return (Proc)GetProcAddress(g_realSockets, MAKEINTRESOURCE(ordinal));
}
DWORD StandInInetAddr(LPCSTR cp) {
    return Real<LPFN_INET_ADDR>(10)(cp);
}
HOSTENT* StandInByAddr(LPCSTR a, SHORT l, SHORT t) {
    return Real<LPFN_GETHOSTBYADDR>(51)(a, l, t);
}
HOSTENT* StandInByName(LPCSTR name) {
    ++g_standIn.lookupsByName;
    return Real<LPFN_GETHOSTBYNAME>(52)(name);
}
SHORT StandInHostName(LPSTR name, SHORT len) {
    if (g_standIn.nameUnterminated) {
        std::memset(name, 'x', len);
        return 0;
    }
    return Real<LPFN_GETHOSTNAME>(57)(name, len);
}
FARPROC StandInSetHook(FARPROC hook) {
    return Real<LPFN_WSASETBLOCKINGHOOK>(109)(hook);
}
SHORT StandInUnhook(void) {
    if (g_standIn.unhookFails) return SOCKET_ERROR;
    return Real<LPFN_WSAUNHOOKBLOCKINGHOOK>(110)();
}
SHORT StandInGetLastError(void) {
    return Real<LPFN_WSAGETLASTERROR>(111)();
}
void StandInSetLastError(SHORT e) {
    Real<LPFN_WSASETLASTERROR>(112)(e);
}
SHORT StandInStartup(WORD v, WSADATA* d) {
    g_standIn.startupVersion = v;
    if (g_standIn.startupAnswer != 0) return g_standIn.startupAnswer;
    return Real<LPFN_WSASTARTUP>(115)(v, d);
}
SHORT StandInCleanup(void) {
    return Real<LPFN_WSACLEANUP>(116)();
}
const win16::BuiltinExport kStandInExports[] = {
    {10, "inet_addr", (FARPROC)StandInInetAddr},
    {51, "gethostbyaddr", (FARPROC)StandInByAddr},
    {52, "gethostbyname", (FARPROC)StandInByName},
    {57, "gethostname", (FARPROC)StandInHostName},
    {109, "WSASetBlockingHook", (FARPROC)StandInSetHook},
    {110, "WSAUnhookBlockingHook", (FARPROC)StandInUnhook},
    {111, "WSAGetLastError", (FARPROC)StandInGetLastError},
    {112, "WSASetLastError", (FARPROC)StandInSetLastError},
    {115, "WSAStartup", (FARPROC)StandInStartup},
    {116, "WSACleanup", (FARPROC)StandInCleanup},
};
const win16::BuiltinModule kStandIn = {
    "WSSTANDIN", kStandInExports, 10, nullptr, nullptr, nullptr, 0,
};
const bool kStandInRegistered = [] {
    win16::RegisterBuiltinModule(&kStandIn);
    return true;
}();

// hostname, hosts (official name first, then addresses and aliases), scripted failures and
// a lookup that blocks for two hook calls.
const char* const kHosts = "hostname=workstation\n"
                           "host.1=alpha.example.net,10.0.0.1,10.0.0.2,alpha\n"
                           "host.2=b,10.0.0.9,bravo.example.org\n"
                           "host.3=workstation,192.168.1.5\n"
                           "host.4=slow.example,10.0.0.4\n"
                           "host.5=255.255.255.255,10.0.0.255\n"
                           "host.6=other,10.0.0.7\n"
                           "host.7=broken,10.0.0.8\n"
                           "fail.broken=11003\n"
                           "fail.cut=10004\n"
                           "fail.again=11002\n"
                           "fail.10.9.9.9=11002\n"
                           "block.slow.example=2\n"
                           "block.other=1\n"
                           "block.10.0.0.4=2\n";

class HostLookupTest : public qzwtest::SocketsWorldTest {
protected:
    void SetUp() override {
        SocketsWorldTest::SetUp();
        g_hookCalls = 0;
        g_inHook = nullptr;
        g_standIn = StandInScript{};
    }
    void TearDown() override {
        g_inHook = nullptr;
        if (g_realSockets >= HINSTANCE_ERROR) FreeLibrary(g_realSockets);
        g_realSockets = 0;
        SocketsWorldTest::TearDown();
    }
    // The stand-in as winsock.dll, the real module held by the application.
    void StartStandIn(const std::string& winsock) {
        Start(winsock, "[module]\nbuiltin=WSSTANDIN\n");
        ASSERT_TRUE(HoldSockets());
        g_realSockets = LoadLibrary("C:\\APPS\\APPSOCK.DLL");
        ASSERT_GE(g_realSockets, HINSTANCE_ERROR);
    }
    // The world of kHosts, the application holding the library and registered.
    void StartRegistered(const std::string& extra = "") {
        Start(std::string(kHosts) + extra);
        Register();
    }
};

// A dotted address is no lookup: nothing is installed, the block is unchanged and the
// address is stored as inet_addr reads it.
TEST_F(HostLookupTest, DottedAddressesAreTakenWithoutLookup) {
    struct Case {
        const char* text;
        DWORD address;
    };
    const Case cases[] = {
        {"127.0.0.1", Address(127, 0, 0, 1)}, {"10.0.0.1", Address(10, 0, 0, 1)},
        {"10.258", Address(10, 0, 1, 2)},     {"0x7f.1", Address(127, 0, 0, 1)},
        {"0.0.0.0", Address(0, 0, 0, 0)},
    };
    StartRegistered();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HGLOBAL block = NewHostBlock(c.text);
        DWORD size = GlobalSize(block);
        DWORD address = 0x12345678;
        SetLastError(12345);
        EXPECT_EQ(WRHOSTENT(block, kHook, &address), nullptr);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(WRHOST(block, kHook), c.address);
        EXPECT_EQ(BlockText(block), c.text);
        EXPECT_EQ(GlobalSize(block), size);
        EXPECT_EQ(LastError(), 12345);
        ExpectSocketsReleased();

        // Had the hook been installed, this lookup (which blocks twice) would call it.
        HGLOBAL slow = NewHostBlock("slow.example");
        EXPECT_EQ(WRHOST(slow, nullptr), Address(10, 0, 0, 4));
        EXPECT_EQ(g_hookCalls, 0u);
        GlobalFree(slow);
        GlobalFree(block);
    }
    // In memory the bytes 127, 0, 0, 1.
    HGLOBAL block = NewHostBlock("127.0.0.1");
    DWORD address = 0;
    WRHOSTENT(block, nullptr, &address);
    const BYTE* bytes = (const BYTE*)&address;
    EXPECT_EQ(bytes[0], 127);
    EXPECT_EQ(bytes[3], 1);
    // A caller that gives no address variable still learns that the text was an address.
    EXPECT_EQ(WRHOSTENT(block, kHook, nullptr), nullptr);
    ExpectSocketsReleased();
    GlobalFree(block);
}

// A name that is found gives its entry; the block is resized to the official name and
// holds it, whether that is longer or shorter than the text.
TEST_F(HostLookupTest, NamesResolveAndTheBlockTakesTheOfficialName) {
    struct Case {
        const char* text;
        const char* official;
        DWORD address;
    };
    const Case cases[] = {
        {"alpha", "alpha.example.net", Address(10, 0, 0, 1)},
        {"ALPHA.EXAMPLE.NET", "alpha.example.net", Address(10, 0, 0, 1)},
        {"bravo.example.org", "b", Address(10, 0, 0, 9)},
        {"slow.example", "slow.example", Address(10, 0, 0, 4)},
        // inet_addr gives INADDR_NONE for it, so it is a name.
        {"255.255.255.255", "255.255.255.255", Address(10, 0, 0, 255)},
    };
    StartRegistered();
    for (const Case& c : cases) {
        for (FARPROC hook : {kHook, (FARPROC) nullptr}) {
            SCOPED_TRACE(std::string(c.text) + (hook ? " with a hook" : " without a hook"));
            HGLOBAL block = NewHostBlock(c.text);
            DWORD address = 0x12345678;
            LPVOID result = WRHOSTENT(block, hook, &address);
            ASSERT_NE(result, nullptr);
            ASSERT_NE(result, (LPVOID)kHostEntryFailure);
            EXPECT_STREQ(((const HOSTENT*)result)->h_name, c.official);
            EXPECT_EQ(FirstHostAddress((const HOSTENT*)result), c.address);
            EXPECT_EQ(address, 0x12345678u) << "only a dotted address is stored";
            EXPECT_EQ(BlockText(block), c.official);
            EXPECT_EQ(GlobalSize(block), std::strlen(c.official) + 1);
            ExpectSocketsReleased();

            GlobalFree(block);
            block = NewHostBlock(c.text);
            EXPECT_EQ(WRHOST(block, hook), c.address);
            EXPECT_EQ(BlockText(block), c.official);
            ExpectSocketsReleased();
            GlobalFree(block);
        }
    }
    // The caller's hook is what the lookups blocked in: two calls for each of the two
    // routines on "slow.example".
    EXPECT_EQ(g_hookCalls, 4u);
}

// Every failure of a lookup by name with the library available: all bits set, the code
// 11001 or 10004 whatever the library's own was, and the block unchanged.
TEST_F(HostLookupTest, FailedLookupsReportNotFoundOrInterrupted) {
    struct Case {
        const char* name;
        const char* text;
        bool registered;
        FARPROC hook;
        bool cancelInHook;
        SHORT code;
    };
    const Case cases[] = {
        {"unknown name", "nowhere", true, nullptr, false, WSAHOST_NOT_FOUND},
        {"unknown name, hook", "nowhere", true, kHook, false, WSAHOST_NOT_FOUND},
        {"no recovery", "broken", true, kHook, false, WSAHOST_NOT_FOUND},
        {"try again", "again", true, nullptr, false, WSAHOST_NOT_FOUND},
        {"interrupted", "cut", true, nullptr, false, WSAEINTR},
        {"cancelled from the hook", "slow.example", true, kHook, true, WSAEINTR},
        {"empty text", "", true, nullptr, false, WSAHOST_NOT_FOUND},
        {"not registered: the hook cannot be installed", "alpha", false, kHook, false,
         WSAHOST_NOT_FOUND},
        {"not registered, no hook", "alpha", false, nullptr, false, WSAHOST_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(kHosts);
        ASSERT_TRUE(HoldSockets());
        if (c.registered) {
            ASSERT_EQ(WINSOCKSTARTUP(), 1);
        }
        g_inHook =
            c.cancelInHook ? std::function<void()>([this] { CancelBlockingCall(); }) : nullptr;
        for (int routine = 0; routine < 2; ++routine) {
            SCOPED_TRACE(routine == 0 ? "WRHOSTENT" : "WRHOST");
            HGLOBAL block = NewHostBlock(c.text);
            DWORD size = GlobalSize(block);
            DWORD address = 0x12345678;
            SetLastError(12345);
            if (routine == 0)
                EXPECT_EQ(WRHOSTENT(block, c.hook, &address), (LPVOID)kHostEntryFailure);
            else
                EXPECT_EQ(WRHOST(block, c.hook), QZW_ADDRESS_FAILURE);
            EXPECT_EQ(LastError(), c.code);
            EXPECT_EQ(address, 0x12345678u);
            EXPECT_EQ(BlockText(block), c.text);
            EXPECT_EQ(GlobalSize(block), size);
            ExpectSocketsReleased();
            GlobalFree(block);
        }
        g_inHook = nullptr;
    }
}

// A failed lookup puts the library's default hook back even when the caller passed none; a
// successful one without a hook leaves the task's hook alone.
TEST_F(HostLookupTest, FailedLookupUnhooksAlsoWithoutACallersHook) {
    StartRegistered();
    HGLOBAL slow = NewHostBlock("slow.example");

    InstallHook(kHook);
    HGLOBAL found = NewHostBlock("alpha");
    EXPECT_NE(WRHOST(found, nullptr), QZW_ADDRESS_FAILURE);
    EXPECT_EQ(WRHOST(slow, nullptr), Address(10, 0, 0, 4));
    EXPECT_EQ(g_hookCalls, 2u) << "the task's own hook stays after a success";

    HGLOBAL missing = NewHostBlock("nowhere");
    EXPECT_EQ(WRHOST(missing, nullptr), QZW_ADDRESS_FAILURE);
    EXPECT_EQ(WRHOST(slow, nullptr), Address(10, 0, 0, 4));
    EXPECT_EQ(g_hookCalls, 2u) << "the failure put the default hook back";
    GlobalFree(missing);
    GlobalFree(found);
    GlobalFree(slow);
}

// The hook cannot be removed after a lookup that found the host: failure with 11001, and
// the block keeps the official name it was given.
TEST_F(HostLookupTest, HookThatCannotBeRemovedFailsTheLookup) {
    StartStandIn(kHosts);
    ASSERT_EQ(WINSOCKSTARTUP(), 1);
    g_standIn.unhookFails = true;

    HGLOBAL block = NewHostBlock("alpha");
    SetLastError(12345);
    EXPECT_EQ(WRHOSTENT(block, kHook, nullptr), (LPVOID)kHostEntryFailure);
    EXPECT_EQ(LastError(), WSAHOST_NOT_FOUND);
    EXPECT_EQ(BlockText(block), "alpha.example.net");
    EXPECT_EQ(win16::testing::ModuleUsage("WSSTANDIN"), 0);

    GlobalFree(block);
    block = NewHostBlock("bravo.example.org");
    EXPECT_EQ(WRHOST(block, kHook), QZW_ADDRESS_FAILURE);
    EXPECT_EQ(LastError(), WSAHOST_NOT_FOUND);
    EXPECT_EQ(BlockText(block), "b");
    // Without a hook of the caller's nothing is removed, so nothing can fail.
    EXPECT_EQ(WRHOST(block, nullptr), Address(10, 0, 0, 9));
    EXPECT_EQ(WRADDR(Address(10, 0, 0, 9), kHook), nullptr);
    EXPECT_STREQ(WRADDR(Address(10, 0, 0, 9), nullptr), "b");
    EXPECT_EQ(win16::testing::ModuleUsage("WSSTANDIN"), 0);
    GlobalFree(block);
}

// WINSOCKSTARTUP asks for version 1.1 and gives 1 only when WSAStartup answers 0.
TEST_F(HostLookupTest, StartupAsksForVersionOneOne) {
    const SHORT answers[] = {0, WSAVERNOTSUPPORTED, WSASYSNOTREADY, WSAEPROCLIM, WSAEINPROGRESS};
    StartStandIn("");
    for (SHORT answer : answers) {
        SCOPED_TRACE(answer);
        g_standIn.startupAnswer = answer;
        g_standIn.startupVersion = 0;
        EXPECT_EQ(WINSOCKSTARTUP(), answer == 0 ? 1 : 0);
        EXPECT_EQ(g_standIn.startupVersion, 0x0101);
        EXPECT_EQ(win16::testing::ModuleUsage("WSSTANDIN"), 0);
        EXPECT_EQ(g_Shared.SocketsTableHandle, 0);
    }
}

// A library that reports a local name without its NUL in the 128 bytes: no lookup of a
// name cut short.
TEST_F(HostLookupTest, LocalNameWithoutItsNulIsNotLookedUp) {
    StartStandIn("hostname=workstation\nhost.1=workstation,192.168.1.5\n");
    ASSERT_EQ(WINSOCKSTARTUP(), 1);
    EXPECT_EQ(GETMYIPADDR(), Address(192, 168, 1, 5));
    EXPECT_EQ(g_standIn.lookupsByName, 1u);
    g_standIn.nameUnterminated = true;
    EXPECT_EQ(GETMYIPADDR(), QZW_ADDRESS_FAILURE);
    EXPECT_EQ(g_standIn.lookupsByName, 1u);
    EXPECT_EQ(win16::testing::ModuleUsage("WSSTANDIN"), 0);
}

// A block that holds no NUL within its size names no host; nothing reads past it.
TEST_F(HostLookupTest, BlockWithoutItsNulIsRefused) {
    StartRegistered();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 5);
    std::memcpy(GlobalLock(block), "alpha", 5);
    GlobalUnlock(block);
    SetLastError(12345);
    EXPECT_EQ(WRHOST(block, kHook), QZW_ADDRESS_FAILURE);
    EXPECT_EQ(LastError(), WSAHOST_NOT_FOUND);
    EXPECT_EQ(GlobalSize(block), 5u);
    ExpectSocketsReleased();
    GlobalFree(block);
}

TEST_F(HostLookupTest, AddressesResolveToTheOfficialName) {
    struct Case {
        const char* name;
        DWORD address;
        const char* official; // nullptr: no name
        SHORT code;           // the library's own, left as it is on failure
    };
    const Case cases[] = {
        {"first address", Address(10, 0, 0, 1), "alpha.example.net", 0},
        {"second address", Address(10, 0, 0, 2), "alpha.example.net", 0},
        {"short official name", Address(10, 0, 0, 9), "b", 0},
        {"blocks first", Address(10, 0, 0, 4), "slow.example", 0},
        {"no such address", Address(10, 7, 7, 7), nullptr, WSAHOST_NOT_FOUND},
        {"try again", Address(10, 9, 9, 9), nullptr, WSATRY_AGAIN},
    };
    StartRegistered();
    for (const Case& c : cases) {
        for (FARPROC hook : {kHook, (FARPROC) nullptr}) {
            SCOPED_TRACE(std::string(c.name) + (hook ? " with a hook" : " without a hook"));
            SetLastError(12345);
            LPSTR name = WRADDR(c.address, hook);
            if (c.official == nullptr) {
                EXPECT_EQ(name, nullptr);
                EXPECT_EQ(LastError(), c.code);
            } else {
                EXPECT_STREQ(name, c.official);
            }
            ExpectSocketsReleased();
        }
    }
    EXPECT_EQ(g_hookCalls, 2u) << "the caller's hook ran the blocking lookup";

    // The hook cannot be installed: not registered.
    Start(kHosts);
    ASSERT_TRUE(HoldSockets());
    EXPECT_EQ(WRADDR(Address(10, 0, 0, 1), kHook), nullptr);
    EXPECT_EQ(WRADDR(Address(10, 0, 0, 1), nullptr), nullptr);
    ExpectSocketsReleased();
}

TEST_F(HostLookupTest, LocalAddressComesFromTheLocalHostName) {
    const std::string name127(127, 'h'), name128(128, 'h');
    struct Case {
        std::string name;
        std::string world;
        bool registered;
        DWORD address;
    };
    const Case cases[] = {
        {"the local host", "hostname=workstation\nhost.1=workstation,192.168.1.5,10.1.1.1\n", true,
         Address(192, 168, 1, 5)},
        {"a name of 127 bytes", "hostname=" + name127 + "\nhost.1=" + name127 + ",10.1.1.7\n", true,
         Address(10, 1, 1, 7)},
        {"a name of 128 bytes does not fit",
         "hostname=" + name128 + "\nhost.1=" + name128 + ",10.1.1.8\n", true, QZW_ADDRESS_FAILURE},
        {"local name not found", "hostname=lost\n", true, QZW_ADDRESS_FAILURE},
        {"lookup interrupted", "hostname=cut\nhost.1=cut,10.1.1.9\nfail.cut=10004\n", true,
         QZW_ADDRESS_FAILURE},
        {"not registered", "hostname=workstation\nhost.1=workstation,192.168.1.5\n", false,
         QZW_ADDRESS_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.world);
        ASSERT_TRUE(HoldSockets());
        if (c.registered) {
            ASSERT_EQ(WINSOCKSTARTUP(), 1);
        }
        SetLastError(12345);
        EXPECT_EQ(GETMYIPADDR(), c.address);
        if (c.address != QZW_ADDRESS_FAILURE) {
            EXPECT_EQ(LastError(), 12345);
        }
        ExpectSocketsReleased();
    }
}

// The task's own hook runs GETMYIPADDR's blocking lookup: it installs none of its own.
TEST_F(HostLookupTest, LocalAddressInstallsNoHook) {
    Start("hostname=workstation\nhost.1=workstation,192.168.1.5\nblock.workstation=3\n");
    Register();
    InstallHook(kHook);
    EXPECT_EQ(GETMYIPADDR(), Address(192, 168, 1, 5));
    EXPECT_EQ(g_hookCalls, 3u);
}

// Tasks of their own, in turn: task A blocks in a lookup (its default hook lets the others
// run) while B registers and runs the host routines; they find the table loaded, share it,
// and leave it to A, which resumes and releases it at its end.
TEST_F(HostLookupTest, AnotherTaskRunsTheHostRoutinesWhileALookupBlocks) {
    StartRegistered();
    std::vector<std::string> log;
    HGLOBAL slow = NewHostBlock("slow.example");
    HGLOBAL alpha = NewHostBlock("alpha");
    HGLOBAL dotted = NewHostBlock("10.1.2.3");
    HTASK a = win16::world::StartTask("C:\\APPS\\A.EXE", "C:\\APPS", [&] {
        EXPECT_EQ(WINSOCKSTARTUP(), 1);
        log.push_back("A looks up");
        EXPECT_EQ(WRHOST(slow, nullptr), Address(10, 0, 0, 4));
        log.push_back("A resumed");
        EXPECT_EQ(BlockText(slow), "slow.example");
    });
    HTASK b = win16::world::StartTask("C:\\APPS\\B.EXE", "C:\\APPS", [&] {
        log.push_back("B runs");
        HGLOBAL handle = g_Shared.SocketsTableHandle;
        EXPECT_NE(handle, 0) << "A's lookup holds the table";
        EXPECT_EQ(WINSOCKSTARTUP(), 1);
        EXPECT_EQ(WRHOST(alpha, kHook), Address(10, 0, 0, 1));
        EXPECT_EQ(WRHOST(dotted, nullptr), Address(10, 1, 2, 3));
        EXPECT_STREQ(WRADDR(Address(10, 0, 0, 9), nullptr), "b");
        EXPECT_EQ(GETMYIPADDR(), Address(192, 168, 1, 5));
        SetLastError(12345);
        HGLOBAL missing = NewHostBlock("nowhere");
        EXPECT_EQ(WRHOST(missing, nullptr), QZW_ADDRESS_FAILURE);
        EXPECT_EQ(LastError(), WSAHOST_NOT_FOUND);
        GlobalFree(missing);
        EXPECT_EQ(g_Shared.SocketsTableHandle, handle) << "released under the blocked lookup";
        EXPECT_EQ(g_Shared.SocketsTableUsers, 1);
        EXPECT_EQ(win16::testing::ModuleUsage("WINSOCK"), 2);
        log.push_back("B done");
    });
    ASSERT_TRUE(win16::world::JoinTask(a));
    ASSERT_TRUE(win16::world::JoinTask(b));
    EXPECT_EQ(log, (std::vector<std::string>{"A looks up", "B runs", "B done", "A resumed"}));
    EXPECT_EQ(BlockText(alpha), "alpha.example.net");
    EXPECT_EQ(g_hookCalls, 0u) << "B's lookup by name did not block";
    ExpectSocketsReleased();
    EXPECT_EQ(win16::testing::ModuleLoadCount("WINSOCK"), 1u) << "loaded once, by the application";
    GlobalFree(slow);
    GlobalFree(alpha);
    GlobalFree(dotted);
}

// Two lookups blocked at once, in two tasks: whichever ends first leaves the table to the
// other, and the last one releases it.
TEST_F(HostLookupTest, OverlappingLookupsReleaseTheTableWithTheLast) {
    struct Order {
        const char* name;
        const char* first;  // blocks once
        const char* second; // blocks twice
    };
    const Order orders[] = {{"the first ends first", "other", "slow.example"},
                            {"the first ends last", "slow.example", "other"}};
    for (const Order& order : orders) {
        SCOPED_TRACE(order.name);
        StartRegistered();
        struct Seen {
            DWORD address = 0;
            WORD usersAfter = 0;
            HGLOBAL tableAfter = 0;
        } seen[2];
        const char* names[2] = {order.first, order.second};
        HTASK tasks[2];
        for (int i = 0; i < 2; ++i) {
            tasks[i] = win16::world::StartTask("C:\\APPS\\T.EXE", "C:\\APPS", [&, i] {
                ASSERT_EQ(WINSOCKSTARTUP(), 1);
                HGLOBAL block = NewHostBlock(names[i]);
                seen[i].address = WRHOST(block, nullptr);
                seen[i].usersAfter = g_Shared.SocketsTableUsers;
                seen[i].tableAfter = g_Shared.SocketsTableHandle;
                GlobalFree(block);
            });
        }
        ASSERT_TRUE(win16::world::JoinTask(tasks[0]));
        ASSERT_TRUE(win16::world::JoinTask(tasks[1]));
        const DWORD other = Address(10, 0, 0, 7), slow = Address(10, 0, 0, 4);
        EXPECT_EQ(seen[0].address, std::string(order.first) == "other" ? other : slow);
        EXPECT_EQ(seen[1].address, std::string(order.second) == "other" ? other : slow);
        // The one that ended first left the table loaded for the other; the last released it.
        int firstDone = std::string(order.first) == "other" ? 0 : 1;
        EXPECT_EQ(seen[firstDone].usersAfter, 1);
        EXPECT_NE(seen[firstDone].tableAfter, 0);
        EXPECT_EQ(seen[1 - firstDone].usersAfter, 0);
        EXPECT_EQ(seen[1 - firstDone].tableAfter, 0);
        ExpectSocketsReleased();
    }
}

// A task ended while its lookup blocks: the lookup ends as interrupted, the task's end
// releases nothing of another's, and the table goes with the last operation.
TEST_F(HostLookupTest, EndingATaskWhoseLookupBlocksInterruptsItAndReleasesTheTable) {
    StartRegistered();
    HGLOBAL slow = NewHostBlock("slow.example");
    DWORD result = 0;
    SHORT code = 0;
    HTASK blocked = win16::world::StartTask("C:\\APPS\\A.EXE", "C:\\APPS", [&] {
        ASSERT_EQ(WINSOCKSTARTUP(), 1);
        result = WRHOST(slow, nullptr);
        code = LastError();
    });
    Yield();
    EXPECT_EQ(g_Shared.SocketsTableUsers, 1);
    win16::world::EndTask(blocked);
    EXPECT_EQ(result, QZW_ADDRESS_FAILURE);
    EXPECT_EQ(code, WSAEINTR);
    EXPECT_EQ(BlockText(slow), "slow.example");
    ExpectSocketsReleased();
    GlobalFree(slow);
}

// The same task, from inside its own blocking hook: the library refuses the nested hook
// (the task is blocked), a dotted address still works, and an operation that cannot find
// winsock.dll takes no share. The outer lookup goes on through the table and releases it.
TEST_F(HostLookupTest, LookupsInsideTheSameTasksHookLeaveTheTableToTheOuterOne) {
    StartRegistered();
    struct Inner {
        DWORD nested = 0, dotted = 0, withoutFile = 0;
        SHORT nestedCode = 0, startup = -1;
        WORD usersAfter = 0;
    } seen;
    HGLOBAL name = NewHostBlock("other");
    HGLOBAL dotted = NewHostBlock("10.1.2.3");
    g_inHook = [&] {
        if (g_hookCalls != 1) return;
        seen.nested = WRHOST(name, kHook);
        seen.nestedCode = LastError();
        seen.dotted = WRHOST(dotted, nullptr);
        seen.startup = WINSOCKSTARTUP();
        std::filesystem::rename(HostPath(qzwtest::kWinsockFile), HostPath("c/WINSOCK.OFF"));
        seen.withoutFile = WRHOST(name, nullptr);
        std::filesystem::rename(HostPath("c/WINSOCK.OFF"), HostPath(qzwtest::kWinsockFile));
        seen.usersAfter = g_Shared.SocketsTableUsers;
    };
    HGLOBAL outer = NewHostBlock("slow.example");
    EXPECT_EQ(WRHOST(outer, kHook), Address(10, 0, 0, 4));
    EXPECT_EQ(seen.nested, QZW_ADDRESS_FAILURE);
    EXPECT_EQ(seen.nestedCode, WSAHOST_NOT_FOUND);
    EXPECT_EQ(seen.dotted, Address(10, 1, 2, 3));
    EXPECT_EQ(seen.startup, 0) << "the library refuses a start-up while the task blocks";
    EXPECT_EQ(seen.withoutFile, QZW_ADDRESS_FAILURE);
    EXPECT_EQ(seen.usersAfter, 1);
    EXPECT_EQ(BlockText(name), "other");
    ExpectSocketsReleased();
    g_inHook = nullptr;
    GlobalFree(name);
    GlobalFree(dotted);
    GlobalFree(outer);
}

// The resize of the block fails: the lookup still succeeds and the block keeps the text.
TEST_F(HostLookupTest, BlockKeepsTheTextWhenItCannotBeResized) {
    StartRegistered();
    HGLOBAL block = NewHostBlock("alpha");
    win16::testing::FailNthAllocation(2); // the table's block, then the resize
    LPVOID entry = WRHOSTENT(block, kHook, nullptr);
    EXPECT_TRUE(win16::testing::FaultFired());
    win16::testing::DisarmFaults();
    ASSERT_NE(entry, (LPVOID)kHostEntryFailure);
    EXPECT_STREQ(((const HOSTENT*)entry)->h_name, "alpha.example.net");
    EXPECT_EQ(BlockText(block), "alpha");
    EXPECT_EQ(GlobalSize(block), 6u);
    ExpectSocketsReleased();
    GlobalFree(block);
}

// Every allocation and lock of every routine made to fail in turn: the failure value (or,
// for the resize, the entry with the block unchanged), and nothing held afterwards.
TEST_F(HostLookupTest, AllocationAndLockFailuresLeaveNothing) {
    StartRegistered();
    HGLOBAL block = NewHostBlock("alpha.example.net");
    // The block's address stays valid for the whole test, as a selector would.
    LPSTR text = (LPSTR)GlobalLock(block);
    GlobalUnlock(block);
    struct Routine {
        const char* name;
        std::function<bool()> run; // true when it succeeded
    };
    const Routine routines[] = {
        {"WRHOSTENT",
         [&] {
             std::memcpy(text, "alpha", 6);
             LPVOID r = WRHOSTENT(block, kHook, nullptr);
             if (r == (LPVOID)kHostEntryFailure) {
                 EXPECT_EQ(BlockText(block), "alpha");
                 return false;
             }
             return true;
         }},
        {"WRHOST", [&] { return WRHOST(block, nullptr) == Address(10, 0, 0, 1); }},
        {"WRHOST dotted",
         [&] {
             std::memcpy(text, "10.2.3.4", 9);
             return WRHOST(block, nullptr) == Address(10, 2, 3, 4);
         }},
        {"WRADDR", [&] { return WRADDR(Address(10, 0, 0, 2), kHook) != nullptr; }},
        {"GETMYIPADDR", [&] { return GETMYIPADDR() == Address(192, 168, 1, 5); }},
        {"WINSOCKSTARTUP", [&] { return WINSOCKSTARTUP() == 1; }},
    };
    for (const Routine& r : routines) {
        SCOPED_TRACE(r.name);
        unsigned runs = 0, failures = 0;
        qzwtest::SweepFaults([&](const char* kind, unsigned n) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(n));
            bool ok = r.run();
            bool fired = win16::testing::FaultFired();
            ++runs;
            if (!ok) ++failures;
            if (!fired) {
                EXPECT_TRUE(ok);
            }
            ExpectSocketsReleased();
        });
        EXPECT_GT(failures, 0u) << "no fault reached the routine";
        EXPECT_GT(runs, failures) << "the routine never succeeded";
    }
    GlobalFree(block);
}

} // namespace
