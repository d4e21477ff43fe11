// winsock.dll: the sockets library's host-name entries, reached as the library reaches them
// (a module file, LoadLibrary, GetProcAddress by ordinal), on the world's [winsock] table:
// start-up, each task's state, the lookups and the storage of their entries, the local
// name and the address texts.
#include "win16/modules/winsock_fixture.h"

#include <win16/testing.h>
#include <win16/winsock.h>
#include <win16/world.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using qzwtest::Addresses;
using qzwtest::CountingHook;
using qzwtest::Dotted;
using qzwtest::g_hook;
using qzwtest::kTable;
using qzwtest::Strings;
using qzwtest::Win16Winsock;

// Checks the results and error codes of the entries against small scripted worlds, mostly by
// running rows of cases in a loop. A test boots with BootSockets, registers where the entry asks
// for it, then compares the returned value, the last error and the memory written. Registration,
// error code, hook and lookup storage belong to the current task, so a test that switches tasks
// goes back to the first one before it ends. Several loops clear the error code before the call,
// because a success leaves it alone and a stale code would otherwise pass for a new one.
TEST_F(Win16Winsock, StartupNegotiatesWithinOneZeroToOneOne) {
    BootSockets(kTable);
    struct Row {
        WORD requested;
        SHORT result;
        WORD version; // what wVersion says
    };
    // The major version is the low byte: 0x0001 asks for 1.0 and gets it, while 0x0201 asks for
    // 1.2 and gets 1.1. A major version of zero is below the range and is refused, with the
    // request handed back in wVersion.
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
        // The fill makes a field that the call leaves alone show up as 0xEE bytes. The checks
        // below run for refused rows too, so the data must be filled in on both paths.
        std::memset(&data, 0xEE, sizeof data);
        EXPECT_EQ(ws.startup(row.requested, &data), row.result);
        EXPECT_EQ(data.wVersion, row.version);
        EXPECT_EQ(data.wHighVersion, 0x0101);
        // The search stops at the end of the array, so a terminator that lies beyond it does not
        // count.
        EXPECT_NE(std::memchr(data.szDescription, 0, sizeof data.szDescription), nullptr);
        EXPECT_NE(std::memchr(data.szSystemStatus, 0, sizeof data.szSystemStatus), nullptr);
        EXPECT_GT(std::strlen(data.szDescription), 0u);
        // A refused request registers nothing, so there is nothing to clean up.
        if (row.result == 0) {
            // Brings the task back to no registrations, so that a refused row later in the loop
            // finds nothing left over for its cleanup.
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
    // Backend names are compared without case, so HOST and Table are accepted. An empty value is
    // not the same as a missing line: "backend=" is refused, while an empty section falls back to
    // a default that starts.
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
        // Cleanup succeeds exactly when the start-up did, which shows that a refused start-up
        // leaves no registration behind.
        EXPECT_EQ(ws.cleanup(), row.result == 0 ? 0 : SOCKET_ERROR);
    }
}

// Registrations are counted: two start-ups make two, the first cleanup leaves one and lookups
// still work, the second leaves none. A third cleanup fails instead of taking the count below
// zero.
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
    // The call is made while the arguments are evaluated, so the code read in here is the one it
    // has just set. Setting it back to 0 afterwards makes the next call prove its own error.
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
    // The refused gethostname must not have written to the buffer, although its size was large
    // enough for a name.
    EXPECT_STREQ(name, "untouched");
    // Conversions and the error code itself need no registration.
    EXPECT_EQ(ws.inet_addr("10.0.0.1"), ws.inet_addr("10.0.0.1"));
    EXPECT_NE(ws.inet_addr("10.0.0.1"), INADDR_NONE);
    EXPECT_FALSE(ws.is_blocking());
    // The code is stored as given, even a number that is no sockets error, and by a task that has
    // not registered.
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
    // The official name and the aliases come back as the table spells them, whatever was asked:
    // ALPHA gives alpha.example with alpha and a1. For dotted text the question itself becomes the
    // name, so 0x7f.1 keeps that spelling while its address reads 127.0.0.1.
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
        // With the code at 0, a failing row must set its own error, and a row that succeeds can
        // show that it left the code alone.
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
    // The text is 1101 characters and reads as octal 1, a valid address. Proving that first ties
    // the refusal to the length: text that is no address would be looked up as a name and give
    // WSAHOST_NOT_FOUND instead.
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
    // The bytes are in network order, so 0a 00 01 02 is 10.0.1.2. The row with length 16 points at
    // a literal of five bytes, its NUL included, so the length has to be judged before the address
    // is read. A fail line works for an address as it does for a name, and wins over the host line
    // of beta.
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
        // Dotted reads four bytes through its pointer, so the null row needs a label of its own.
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

// Two tasks take turns with different registrations, hooks, error codes and entries, and neither
// may see or disturb what the other holds.
TEST_F(Win16Winsock, StateBelongsToTheCallingTask) {
    BootSockets(kTable);
    HTASK first = GetCurrentTask();
    HTASK second = win16::world::CreateTask("C:\\APPS\\TWO.EXE", "C:\\APPS");
    ASSERT_NE(second, 0);
    Register();
    ws.set_hook(reinterpret_cast<FARPROC>(&CountingHook));
    HOSTENT* first_entry = ws.gethostbyname("alpha");
    ASSERT_NE(first_entry, nullptr);
    // A marker that has to survive all the calls the second task makes, among them failures that
    // set a code of their own.
    ws.set_last_error(111);

    win16::world::SetCurrentTask(second);
    EXPECT_EQ(ws.last_error(), 0) << "the second task's own code";
    EXPECT_EQ(ws.gethostbyname("beta"), nullptr) << "the second task is not registered";
    EXPECT_EQ(ws.last_error(), WSANOTINITIALISED);
    Register();
    g_hook.calls = 0;
    // The table gives slow three hook calls, so a hook shared between tasks would be counted here.
    HOSTENT* second_entry = ws.gethostbyname("slow");
    ASSERT_NE(second_entry, nullptr);
    EXPECT_EQ(g_hook.calls, 0) << "the first task's hook is not the second's";
    EXPECT_NE(second_entry, first_entry);
    EXPECT_EQ(ws.cleanup(), 0);
    // The second cleanup fails although the first task is still registered: a task cannot use up
    // another's registration.
    EXPECT_EQ(ws.cleanup(), SOCKET_ERROR);

    win16::world::SetCurrentTask(first);
    EXPECT_EQ(ws.last_error(), 111);
    EXPECT_STREQ(first_entry->h_name, "alpha.example") << "untouched by the other task";
    g_hook.calls = 0;
    EXPECT_NE(ws.gethostbyname("slow"), nullptr) << "still registered";
    // Three calls, from block.slow=3, show that the first task's hook is still in place after the
    // second task's cleanup.
    EXPECT_EQ(g_hook.calls, 3);

    // A task's end drops its state; a new task starts afresh.
    win16::world::EndTask(second);
    HTASK third = win16::world::CreateTask("C:\\APPS\\THREE.EXE", "C:\\APPS");
    win16::world::SetCurrentTask(third);
    EXPECT_EQ(ws.gethostbyname("alpha"), nullptr);
    EXPECT_EQ(ws.last_error(), WSANOTINITIALISED);
    win16::world::SetCurrentTask(first);
}

// A window of the ending task that calls the sockets library and sets a timer as it is
// destroyed: both go with the task. A task made later with the same handle starts afresh.
const qzwtest::Sockets* g_destroy_sockets = nullptr;
LRESULT CALLBACK StartupOnDestroyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The pointer is set just around the EndTask call of the test, so a window destroyed at
    // another time makes no sockets call.
    if (message == WM_DESTROY && g_destroy_sockets != nullptr) {
        WSADATA data;
        // This registration comes into being while the task is already ending. Dropping the task's
        // state just before its windows are destroyed would leave it behind.
        g_destroy_sockets->startup(0x0101, &data);
        // The timer has no window, so destroying the window does not take it away; it has to go
        // with the task.
        SetTimer(0, 0, 1000, nullptr);
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(Win16Winsock, WhatAnEndingTasksWindowsRegisterGoesWithTheTask) {
    BootSockets(kTable);
    HTASK first = GetCurrentTask();
    WNDCLASS wc{};
    wc.lpfnWndProc = &StartupOnDestroyProc;
    wc.lpszClassName = "StartupOnDestroy";
    ASSERT_TRUE(RegisterClass(&wc));
    HTASK doomed = win16::world::CreateTask("C:\\APPS\\TWO.EXE", "C:\\APPS");
    ASSERT_NE(doomed, 0);
    // The window must be created while the doomed task is current, so that it belongs to that task
    // and is destroyed by its end.
    win16::world::SetCurrentTask(doomed);
    ASSERT_NE(CreateWindow("StartupOnDestroy", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr), 0);
    win16::world::SetCurrentTask(first);
    g_destroy_sockets = &ws;
    // Counted right before the end of the task, so the comparison afterwards covers just the timer
    // set in WM_DESTROY.
    std::size_t timers = win16::testing::LiveTimerCount();
    win16::world::EndTask(doomed);
    g_destroy_sockets = nullptr;
    EXPECT_EQ(win16::testing::LiveTimerCount(), timers) << "the timer set as its window went";
    // Task handles come round again after some thousands of tasks.
    HTASK again = 0;
    // Tasks with other handles are ended at once, so they do not pile up. The limit of 0x10000
    // tries turns a handle that does not return into a failed assertion instead of an endless
    // loop.
    for (int made = 0; made < 0x10000 && again == 0; ++made) {
        HTASK task = win16::world::CreateTask("C:\\APPS\\THREE.EXE", "C:\\APPS");
        ASSERT_NE(task, 0);
        if (task == doomed)
            again = task;
        else
            win16::world::EndTask(task);
    }
    ASSERT_EQ(again, doomed);
    win16::world::SetCurrentTask(again);
    EXPECT_EQ(ws.gethostbyname("alpha"), nullptr) << "registered by the ended task's window";
    EXPECT_EQ(ws.last_error(), WSANOTINITIALISED);
    // Cleanup has to fail as well: it would succeed if a registration made in WM_DESTROY were
    // still filed under this handle.
    EXPECT_EQ(ws.cleanup(), SOCKET_ERROR);
    win16::world::SetCurrentTask(first);
    win16::world::EndTask(again);
}

// An entry stays readable until the task's next successful lookup, which overwrites it in place. A
// caller that wants to keep a result beyond that must copy it.
TEST_F(Win16Winsock, EntryStorageIsReusedAndOutlivesOtherCalls) {
    BootSockets(kTable);
    Register();
    HOSTENT* entry = ws.gethostbyname("alpha");
    ASSERT_NE(entry, nullptr);
    // The library reads an entry after unhooking and after its FreeLibrary.
    ws.set_hook(reinterpret_cast<FARPROC>(&CountingHook));
    // The calls from here to the error code query write to other places or to none, so the entry
    // of alpha must read the same after them.
    ws.unhook();
    char name[64];
    ws.gethostname(name, sizeof name);
    ws.inet_addr("1.2.3.4");
    ws.last_error();
    EXPECT_STREQ(entry->h_name, "alpha.example");
    EXPECT_EQ(Addresses(entry), std::vector<std::string>{"10.0.0.1"});
    // The next lookup of the task takes the same storage.
    HOSTENT* next = ws.gethostbyname("beta");
    // Same pointer, new contents: the old pointer now shows beta, which the next check reads
    // through it.
    EXPECT_EQ(next, entry);
    EXPECT_STREQ(entry->h_name, "beta.example");
    // A failed lookup leaves the last entry as it was.
    EXPECT_EQ(ws.gethostbyname("missing"), nullptr);
    EXPECT_STREQ(entry->h_name, "beta.example");

    // The module's unload takes the registration, not the entry or the code.
    ws.set_last_error(77);
    // Releases the module but keeps the world and its task, so the entry can still be read through
    // the old pointer.
    Unload();
    EXPECT_STREQ(entry->h_name, "beta.example");
    // Load is called alone because BootSockets would boot another world. The code 77 is still
    // there, while lookups need a new start-up.
    Load();
    EXPECT_EQ(ws.last_error(), 77);
    EXPECT_EQ(ws.gethostbyname("alpha"), nullptr);
    EXPECT_EQ(ws.last_error(), WSANOTINITIALISED);
}

// Builds host lines from tiny to far too large and checks that whatever the entry points to stays
// within its storage, with the surplus left out.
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
        // The b and four digits take five characters and x fills the rest, so length 10 gives
        // b1000xxxxx. A row with aliases needs a length of at least 5, or the unsigned subtraction
        // wraps.
        for (int i = 0; i < row.aliases; ++i)
            line += ",b" + std::to_string(1000 + i) + std::string(row.alias_length - 5, 'x');
        BootSockets(line + "\n");
        Register();
        HOSTENT* entry = ws.gethostbyname("big.example");
        ASSERT_NE(entry, nullptr);
        const char* begin = reinterpret_cast<const char*>(entry);
        // The storage starts with the HOSTENT itself, so its names, lists and addresses must all
        // lie in the 1024 bytes counted from the entry.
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
        // Two slots are checked, the pointer and the one after it, so the null that closes the
        // list must also be inside the storage.
        for (LPSTR* a = entry->h_addr_list; *a != nullptr; ++a)
            EXPECT_TRUE(inside(a, 2 * sizeof *a) && inside(*a, 4));
        for (LPSTR* a = entry->h_aliases; *a != nullptr; ++a)
            EXPECT_TRUE(inside(a, 2 * sizeof *a) && inside(*a, std::strlen(*a) + 1));
        // Small entries are whole; what is kept of a big one is the leading part, addresses
        // first.
        if (row.addresses * 12 + row.aliases * (row.alias_length + 9) < 800) {
            // The estimate takes 8 bytes for a pointer: 12 for an address with its 4 bytes, and
            // the length plus 9 for an alias with its NUL. Ten of both at length 10 make 120 + 190
            // = 310, which must be whole; 200 addresses make 2400, which may be cut.
            EXPECT_EQ(addresses.size(), std::size_t(row.addresses));
            EXPECT_EQ(aliases.size(), std::size_t(row.aliases));
        }
        if (aliases.size() > 0) {
            // An alias is kept just when all addresses have found room, so a single alias beside a
            // shortened address list is an error.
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
    // WORLDHOST needs 10 bytes with its NUL, so a length of 10 fits and 9 is refused. The length
    // is signed, and -5 must be refused rather than taken for a large size. A missing line gives
    // localhost, while an empty one is a real, empty name that fits in one byte.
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
        // Ends the fill as a string of twelve @, which is what the refused rows expect to read.
        // The longest name here ends at byte 9, so this NUL is out of its way.
        buffer[12] = '\0';
        ws.set_last_error(0);
        EXPECT_EQ(ws.gethostname(buffer, row.len), row.result);
        EXPECT_STREQ(buffer, row.name);
        if (row.result == 0) {
            // Starts behind the name's own NUL: the call must not clear or pad the rest of the
            // buffer, even when the length allows it. Byte 12 is left out because the test put a
            // NUL there.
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
    // The length is valid, so the refusal can come from the null pointer alone.
    EXPECT_EQ(ws.gethostname(nullptr, 10), SOCKET_ERROR);
    EXPECT_EQ(ws.last_error(), WSAEFAULT);
}

TEST_F(Win16Winsock, InetAddrReadsEveryDottedFormAndRefusesOverflow) {
    BootSockets("");
    struct Row {
        const char* text;
        const char* bytes; // the four bytes in memory order, or nullptr for INADDR_NONE
    };
    // The last part fills the bytes that the earlier ones leave, so 1.2.3 ends in 00 03 and 65536
    // is one too many for two bytes. A leading 0x means hex and a leading 0 octal: 0177 is 127 and
    // 010 is 8. The number of twenty nines exceeds even 64 bits, so a sum checked just at its end
    // could have wrapped. Signs, blanks and trailing characters are refused, not skipped.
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
            // Compares the bytes as they lie in memory, so the expectation does not depend on the
            // machine's byte order.
            EXPECT_EQ(Dotted(reinterpret_cast<const char*>(&value)), Dotted(row.bytes));
        }
    }
    EXPECT_EQ(ws.inet_addr(nullptr), INADDR_NONE);
}

// Runs text through inet_addr and back. Neither conversion needs a registration, so the test does
// not call Register.
TEST_F(Win16Winsock, InetNtoaGivesDottedText) {
    BootSockets("");
    for (const char* text : {"127.0.0.1", "0.0.0.0", "255.255.255.254", "10.200.3.99"}) {
        SCOPED_TRACE(text);
        IN_ADDR in{ws.inet_addr(text)};
        EXPECT_STREQ(ws.inet_ntoa(in), text);
    }
    // Built from the constant because inet_addr cannot give this address apart from its failure
    // value. In this direction there is no such clash, and all ones is plain text.
    IN_ADDR all{INADDR_NONE};
    EXPECT_STREQ(ws.inet_ntoa(all), "255.255.255.255");
}

} // namespace
