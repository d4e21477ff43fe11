// vrcalls.dll: the network client's six entries, reached as the library reaches them (a
// module file, LoadLibrary, GetProcAddress by ordinal), serving the world's [netclient].
#include "support/world_fixture.h"

#include <win16/win16.h>
#include <win16/world.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using NetClientInitProc = WORD (*)(WORD, WORD, WORD, WORD);
using NetGetDefaultConnectionProc = WORD (*)(WORD*);
using NetGetServerNameProc = WORD (*)(WORD, LPSTR);
using NetGetConnectionInfoProc = WORD (*)(WORD, LPVOID, WORD);
using NetGetConnectionListProc = WORD (*)(WORD, WORD*, WORD, WORD*);
using NetGetMaxConnectionsProc = WORD (*)(WORD*);

// Output buffers are filled with this byte before a call. The tests expect no written byte to
// equal it, so a byte that still holds it was left alone.
constexpr BYTE kGuard = 0xEE;

// The entry pointers are null until BootClient has run. Each further BootClient replaces the
// world, the library and the pointers together, so a test may call it once per table row.
class Win16Vrcalls : public qzwtest::WorldTest {
protected:
    // Boots the default world with this [netclient] body and loads vrcalls.dll from the
    // system directory; the entries are then fetched by ordinal.
    void BootClient(const std::string& netclient) {
        // The library goes before Boot replaces the world it was loaded in. On the first call the
        // handle is 0, below HINSTANCE_ERROR, and nothing is freed.
        if (client_ >= HINSTANCE_ERROR) FreeLibrary(client_);
        // Cleared at once: should an assertion below end this function early, TearDown must not
        // free the old handle a second time.
        client_ = 0;
        // The section comes last in the ini, so the body's lines belong to it; an empty body gives
        // a section with no keys.
        std::string ini = std::string(qzwtest::kDefaultWorldIni) + "[netclient]\n" + netclient;
        // A copy, so that adding the module file leaves the shared default list as it is.
        std::vector<qzwtest::WorldFile> files = qzwtest::kDefaultWorldFiles;
        files.push_back({"c/WINDOWS/SYSTEM/VRCALLS.DLL", "[module]\nbuiltin=VRCALLS\n"});
        ASSERT_TRUE(Boot(ini, files)) << BootError();
        client_ = LoadLibrary("vrcalls.dll");
        // LoadLibrary reports failure as a value below HINSTANCE_ERROR, not only as 0.
        ASSERT_GE(client_, HINSTANCE_ERROR);
        init = Entry<NetClientInitProc>(377);
        default_connection = Entry<NetGetDefaultConnectionProc>(9);
        server_name = Entry<NetGetServerNameProc>(7);
        connection_info = Entry<NetGetConnectionInfoProc>(6);
        connection_list = Entry<NetGetConnectionListProc>(5);
        max_connections = Entry<NetGetMaxConnectionsProc>(1);
    }
    void TearDown() override {
        // Runs before the base class's teardown, while the world the library was loaded in is
        // still there.
        if (client_ >= HINSTANCE_ERROR) FreeLibrary(client_);
        WorldTest::TearDown();
    }

    // Nothing checks Proc against the ordinal, so the caller must pair them rightly. A missing
    // entry is an EXPECT failure because ASSERT cannot be used in a function that returns a value.
    template <typename Proc> Proc Entry(WORD ordinal) {
        // MAKEINTRESOURCE puts the ordinal in the low word with a zero high part, which
        // GetProcAddress reads as a number instead of a name.
        FARPROC proc = GetProcAddress(client_, MAKEINTRESOURCE(ordinal));
        EXPECT_NE(proc, nullptr) << "@" << ordinal;
        return reinterpret_cast<Proc>(proc);
    }

    NetClientInitProc init = nullptr;
    NetGetDefaultConnectionProc default_connection = nullptr;
    NetGetServerNameProc server_name = nullptr;
    NetGetConnectionInfoProc connection_info = nullptr;
    NetGetConnectionListProc connection_list = nullptr;
    NetGetMaxConnectionsProc max_connections = nullptr;

private:
    HINSTANCE client_ = 0;
};

TEST_F(Win16Vrcalls, DefaultConnectionIsTheNamedOneOrTheFirstOrFails) {
    struct Row {
        const char* netclient;
        WORD status;
        WORD connection; // 0xBEEF: left as it was
    };
    // Connections count from 1, so with two servers 0 and 3 are both out of range. Only a missing
    // default= falls back to the first connection; an unreadable one such as "one" fails with
    // 0x89.
    const Row rows[] = {
        {"servers=SRV1,SRV2\ndefault=2\n", 0, 2},
        {"servers=SRV1,SRV2\n", 0, 1}, // no default= : the first connection
        {"servers=SRV1,SRV2\ndefault=0\n", 0x89, 0xBEEF},
        {"servers=SRV1,SRV2\ndefault=3\n", 0x89, 0xBEEF},
        {"default=1\n", 0x89, 0xBEEF}, // no servers
        {"", 0x89, 0xBEEF},
        {"servers=SRV1\ndefault=0x1\n", 0, 1},
        {"servers=SRV1\ndefault=one\n", 0x89, 0xBEEF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.netclient);
        BootClient(row.netclient);
        // No row expects this value from a successful call, so finding it afterwards shows the
        // output was not written.
        WORD connection = 0xBEEF;
        EXPECT_EQ(default_connection(&connection), row.status);
        EXPECT_EQ(connection, row.connection);
    }
}

TEST_F(Win16Vrcalls, ServerNamesByConnectionCutToFifty) {
    const std::string long_name(60, 'S');
    // Spaces around the names are trimmed and the empty item takes no number, so the long name is
    // connection 3 and 4 does not exist.
    BootClient("servers= ALPHA , BETA,," + long_name + "\n");
    struct Row {
        WORD connection;
        WORD status;
        std::string name; // for status 0
    };
    const Row rows[] = {
        {1, 0, "ALPHA"},
        {2, 0, "BETA"},
        {3, 0, std::string(49, 'S')}, // blank items are dropped; 49 bytes and the NUL
        {0, 0x89, ""},
        {4, 0x89, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.connection);
        // Longer than the 50 bytes the entry may fill, so an overrun lands in guard bytes that the
        // last loop checks.
        char buffer[64];
        std::memset(buffer, kGuard, sizeof buffer);
        EXPECT_EQ(server_name(row.connection, buffer), row.status);
        if (row.status == 0) {
            EXPECT_EQ(std::string(buffer), row.name);
        } else {
            // Plain char may be signed, and 0xEE would then compare as a negative number without
            // the cast.
            EXPECT_EQ(BYTE(buffer[0]), kGuard) << "a failed call wrote";
        }
        // Checked for failed calls too. The cut name has its NUL at index 49, so 50 is the first
        // index that must be untouched.
        for (std::size_t i = 50; i < sizeof buffer; ++i)
            ASSERT_EQ(BYTE(buffer[i]), kGuard) << "wrote past 50 bytes at " << i;
    }
}

// The status is byte 2 and the login starts at byte 72. A login is cut to 47 characters and a NUL,
// which ends exactly at the record's end: 72 + 48 = 120.
TEST_F(Win16Vrcalls, ConnectionInfoFillsTheStatusAndLoginOfA120ByteRecord) {
    const std::string long_login(60, 'L');
    struct Row {
        const char* label;
        std::string netclient;
        WORD connection;
        WORD size;
        WORD status;
        BYTE status_byte;
        std::string login;
    };
    // Login and status belong to the default connection alone. Asking for connection 2 while the
    // default is 1 succeeds, but both fields are zero; with default=2 the same request gets them.
    const Row rows[] = {
        {"default status", "servers=A,B\nlogin=alice\n", 1, 120, 0, 0x04, "alice"},
        {"hex status", "servers=A,B\nlogin=alice\nstatus=0x05\n", 1, 120, 0, 0x05, "alice"},
        {"decimal status", "servers=A,B\nlogin=alice\nstatus=16\n", 1, 120, 0, 0x10, "alice"},
        {"other connection", "servers=A,B\nlogin=alice\n", 2, 120, 0, 0, ""},
        {"default 2", "servers=A,B\nlogin=bob\ndefault=2\n", 2, 120, 0, 0x04, "bob"},
        {"long login", "servers=A\nlogin=" + long_login + "\n", 1, 120, 0, 0x04,
         std::string(47, 'L')},
        {"no login", "servers=A\n", 1, 120, 0, 0x04, ""},
        {"no such connection", "servers=A\nlogin=alice\n", 2, 120, 0x89, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        BootClient(row.netclient);
        BYTE record[130];
        std::memset(record, kGuard, sizeof record);
        ASSERT_EQ(connection_info(row.connection, record, row.size), row.status);
        if (row.status != 0) {
            EXPECT_EQ(record[0], kGuard) << "a failed call wrote";
            continue;
        }
        EXPECT_EQ(record[2], row.status_byte);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 72)), row.login);
        // The entry must clear what it does not fill, so the guard may not survive inside the
        // record. For "alice" bytes 72 to 76 are skipped and 77, the NUL, is the first checked
        // after the login.
        for (std::size_t i = 0; i < 120; ++i)
            if (i != 2 && (i < 72 || i >= 72 + row.login.size())) {
                ASSERT_EQ(record[i], 0) << "byte " << i << " not zero";
            }
        for (std::size_t i = 120; i < sizeof record; ++i)
            ASSERT_EQ(record[i], kGuard) << "wrote past the 120-byte record at " << i;
    }
}

TEST_F(Win16Vrcalls, ConnectionInfoNeverWritesPastSize) {
    BootClient("servers=A\nlogin=alice\n");
    // The sizes sit around the fields: 1 stops before the status byte, 3 just includes it, 72
    // stops before the login, 75 cuts it after three letters and 119 is one byte short of the
    // record. A short size still returns 0.
    for (WORD size : {0, 1, 3, 72, 75, 119}) {
        SCOPED_TRACE(size);
        BYTE record[130];
        std::memset(record, kGuard, sizeof record);
        ASSERT_EQ(connection_info(1, record, size), 0);
        for (std::size_t i = size; i < sizeof record; ++i)
            ASSERT_EQ(record[i], kGuard) << "byte " << i;
        if (size > 2) {
            EXPECT_EQ(record[2], 0x04);
        }
        // Compared as bytes because a login cut at size 75 is "ali" with no NUL after it.
        if (size >= 75) {
            EXPECT_EQ(std::memcmp(record + 72, "ali", 3), 0);
        }
    }
}

// The count returned is the number of handles stored, not the number of connections: three servers
// into a capacity of 2 give 2, still with status 0.
TEST_F(Win16Vrcalls, ConnectionListKeepsToTheCapacity) {
    struct Row {
        const char* servers;
        WORD capacity;
        WORD count;
    };
    const Row rows[] = {
        {"A,B,C", 8, 3}, {"A,B,C", 3, 3}, {"A,B,C", 2, 2}, {"A,B,C", 0, 0}, {"", 8, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.servers) + " into " + std::to_string(row.capacity));
        BootClient(std::string("servers=") + row.servers + "\n");
        // Two slots more than the largest capacity used, so a write past it would be seen.
        WORD handles[10];
        for (WORD& h : handles)
            h = 0xBEEF;
        WORD count = 0xBEEF;
        ASSERT_EQ(connection_list(0, handles, row.capacity, &count), 0);
        EXPECT_EQ(count, row.count);
        for (WORD i = 0; i < 10; ++i)
            EXPECT_EQ(handles[i], i < row.count ? WORD(i + 1) : 0xBEEF) << "slot " << i;
    }
}

TEST_F(Win16Vrcalls, MaxConnectionsDefaultsToEightAndInitSucceeds) {
    struct Row {
        const char* netclient;
        WORD max;
    };
    // An unreadable max= falls back to 8, unlike an unreadable default=, which makes its entry
    // fail.
    const Row rows[] = {{"", 8}, {"max=3\n", 3}, {"max=0x10\n", 16}, {"max=lots\n", 8}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.netclient);
        BootClient(row.netclient);
        WORD max = 0;
        EXPECT_EQ(max_connections(&max), 0);
        EXPECT_EQ(max, row.max);
        EXPECT_EQ(init(0, 0, 0, 0), 0);
    }
}

TEST_F(Win16Vrcalls, FailRulesMakeEntriesFail) {
    struct Row {
        const char* fail;
        const char* entry;
        WORD connection; // for the entries that take one
        WORD status;
    };
    // A rule is entry=status or entry:connection=status, with commas between rules. Entry names
    // match in any case and 136 is the same status as 0x88. A rule with a connection leaves the
    // others working: NetGetServerName:2 fails for 2 and not for 1.
    const Row rows[] = {
        {"NetClientInit=0x88", "NetClientInit", 0, 0x88},
        {"netclientinit=136", "NetClientInit", 0, 0x88},
        {"NetGetServerName:2=0x89,NetClientInit=0x88", "NetGetServerName", 2, 0x89},
        {"NetGetServerName:2=0x89", "NetGetServerName", 1, 0},
        {"NetGetServerName=0x89", "NetGetServerName", 1, 0x89},
        {"NetGetConnectionInfo:1=0xFC", "NetGetConnectionInfo", 1, 0xFC},
        {"NetGetConnectionInfo:1=0xFC", "NetGetConnectionInfo", 2, 0},
        {"NetGetDefaultConnection=0x89", "NetGetDefaultConnection", 0, 0x89},
        {"NetGetConnectionList=0xFF", "NetGetConnectionList", 0, 0xFF},
        {"NetGetMaxConnections=1", "NetGetMaxConnections", 0, 1},
        {"NetGetServerName:x=0x89", "NetGetServerName", 1, 0}, // unreadable: no rule
        {"NetClientInit=0x88", "NetGetServerName", 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.fail) + " / " + row.entry);
        // Two servers and a login let the calls succeed when no rule matches, so a nonzero status
        // can only come from the rule.
        BootClient(std::string("servers=A,B\nlogin=alice\nfail=") + row.fail + "\n");
        std::string entry = row.entry;
        BYTE buffer[130];
        std::memset(buffer, kGuard, sizeof buffer);
        WORD words[10] = {};
        WORD status;
        // A name matching no branch ends up calling max_connections, so a new row needs its entry
        // spelled exactly. The list call keeps its count in words[9], clear of the eight slots it
        // may fill.
        if (entry == "NetClientInit")
            status = init(0, 0, 0, 0);
        else if (entry == "NetGetServerName")
            status = server_name(row.connection, reinterpret_cast<LPSTR>(buffer));
        else if (entry == "NetGetConnectionInfo")
            status = connection_info(row.connection, buffer, 120);
        else if (entry == "NetGetDefaultConnection")
            status = default_connection(words);
        else if (entry == "NetGetConnectionList")
            status = connection_list(0, words, 8, words + 9);
        else
            status = max_connections(words);
        EXPECT_EQ(status, row.status);
        // A successful call would put a nonzero connection or maximum in words[0], so zero there
        // shows that nothing was stored.
        if (row.status != 0) {
            EXPECT_EQ(buffer[0], kGuard) << "a failing entry wrote";
            EXPECT_EQ(words[0], 0) << "a failing entry wrote";
        }
    }
}

// BootClient writes the section header even for an empty body, so this test boots and loads the
// library by itself.
TEST_F(Win16Vrcalls, WithoutASectionTheClientHasNoConnections) {
    std::vector<qzwtest::WorldFile> files = qzwtest::kDefaultWorldFiles;
    files.push_back({"c/WINDOWS/SYSTEM/VRCALLS.DLL", "[module]\nbuiltin=VRCALLS\n"});
    ASSERT_TRUE(Boot(qzwtest::kDefaultWorldIni, files)) << BootError();
    HINSTANCE client = LoadLibrary("VRCALLS");
    ASSERT_GE(client, HINSTANCE_ERROR);
    auto list =
        reinterpret_cast<NetGetConnectionListProc>(GetProcAddress(client, MAKEINTRESOURCE(5)));
    auto get_default =
        reinterpret_cast<NetGetDefaultConnectionProc>(GetProcAddress(client, MAKEINTRESOURCE(9)));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(get_default, nullptr);
    WORD handles[4], count = 0xBEEF, connection = 0xBEEF;
    EXPECT_EQ(list(0, handles, 4, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(get_default(&connection), 0x89);
    // The fixture's own handle is still 0 here, so TearDown would not free this one.
    FreeLibrary(client);
}

} // namespace
