// The sockets binding: winsock.dll loaded into a ten-slot table, shared by the operations in
// progress and released by the last; WINSOCKSTARTUP; every operation over a sockets library
// that is missing, refuses to load or lacks one of the ten ordinals.
#include "net/sockets_world.h"

#include "platform/late_bound.h"

#include <filesystem>
#include <string>

namespace {

using qzwtest::Address;

class SocketsTableTest : public qzwtest::SocketsWorldTest {};

// Slot, ordinal.
const WORD kSlotOrdinals[10][2] = {
    {1, 115}, {2, 116}, {3, 109}, {4, 110}, {5, 111}, {6, 112}, {7, 51}, {8, 52}, {9, 57}, {10, 10},
};

TEST_F(SocketsTableTest, LoadsTheTenEntriesIntoTheirSlots) {
    Start("");
    std::size_t before = win16::testing::LiveBlockCount();
    ASSERT_EQ(LoadSocketsTable(), 1);
    ASSERT_NE(g_Shared.SocketsTable, nullptr);
    EXPECT_GE(g_Shared.SocketsLibrary, HINSTANCE_ERROR);
    EXPECT_EQ(win16::testing::ModuleUsage("WINSOCK"), 1);

    // One movable, zero-filled block of the reserved word and ten slots, locked once.
    ASSERT_EQ(win16::testing::LiveBlockCount(), before + 1);
    for (const win16::testing::BlockInfo& block : win16::testing::LiveBlocks()) {
        if (block.handle != g_Shared.SocketsTableHandle) continue;
        EXPECT_EQ(block.size, LateBoundTableSize(10));
        EXPECT_EQ(block.flags & (GMEM_MOVEABLE | GMEM_ZEROINIT), GMEM_MOVEABLE | GMEM_ZEROINIT);
        EXPECT_EQ(block.locks, 1u);
    }
    EXPECT_EQ(*(const WORD*)g_Shared.SocketsTable, 0) << "the reserved word";
    for (const auto& row : kSlotOrdinals) {
        SCOPED_TRACE("slot " + std::to_string(row[0]));
        EXPECT_EQ(LateBoundSlot(g_Shared.SocketsTable, row[0]),
                  GetProcAddress(g_Shared.SocketsLibrary, MAKEINTRESOURCE(row[1])));
    }
    // The named fields are those slots.
    EXPECT_EQ((FARPROC)Sockets()->inet_addr, LateBoundSlot(g_Shared.SocketsTable, 10));
    EXPECT_EQ(Sockets()->inet_addr("10.0.0.1"), Address(10, 0, 0, 1));

    FreeSocketsTable();
    ExpectSocketsReleased();
    EXPECT_EQ(win16::testing::LiveBlockCount(), before);
}

TEST_F(SocketsTableTest, OperationsInProgressShareTheTableAndTheLastReleasesIt) {
    Start("");
    ASSERT_EQ(LoadSocketsTable(), 1);
    HGLOBAL handle = g_Shared.SocketsTableHandle;
    ASSERT_EQ(LoadSocketsTable(), 1);
    EXPECT_EQ(g_Shared.SocketsTableHandle, handle) << "nothing is fetched again";
    EXPECT_EQ(win16::testing::ModuleUsage("WINSOCK"), 1) << "no further library reference";
    EXPECT_EQ(win16::testing::ModuleLoadCount("WINSOCK"), 1u);
    EXPECT_EQ(g_Shared.SocketsTableUsers, 2);

    FreeSocketsTable();
    EXPECT_EQ(g_Shared.SocketsTableHandle, handle) << "the other operation still uses it";
    EXPECT_NE(g_Shared.SocketsTable, nullptr);
    EXPECT_EQ(win16::testing::ModuleUsage("WINSOCK"), 1);

    FreeSocketsTable();
    ExpectSocketsReleased();
    FreeSocketsTable(); // nothing loaded: nothing to do
    ExpectSocketsReleased();
}

// The file test is made on every call: an operation that cannot find winsock.dll gets 0
// and takes no share, while the loaded table stays as it is.
TEST_F(SocketsTableTest, FileIsLookedForAlsoWhenTheTableIsLoaded) {
    Start("");
    ASSERT_EQ(LoadSocketsTable(), 1);
    HGLOBAL handle = g_Shared.SocketsTableHandle;
    std::filesystem::remove(HostPath(qzwtest::kWinsockFile));
    EXPECT_EQ(LoadSocketsTable(), 0);
    EXPECT_EQ(g_Shared.SocketsTableHandle, handle);
    EXPECT_EQ(g_Shared.SocketsTableUsers, 1);
    FreeSocketsTable();
    ExpectSocketsReleased();
}

TEST_F(SocketsTableTest, MissingFileIsFoundOutBeforeAnythingIsTaken) {
    Start("", "");
    win16::testing::FailNthAllocation(1);
    EXPECT_EQ(LoadSocketsTable(), 0);
    EXPECT_FALSE(win16::testing::FaultFired()) << "allocated without a winsock.dll";
    EXPECT_EQ(win16::testing::ModuleLoadCount("WINSOCK"), 0u);
    ExpectSocketsReleased();
}

TEST_F(SocketsTableTest, AllocationAndLockFailuresLeaveNothingLoaded) {
    Start("");
    qzwtest::SweepFaults([&](const char* kind, unsigned n) {
        SCOPED_TRACE(std::string(kind) + " " + std::to_string(n));
        WORD loaded = LoadSocketsTable();
        if (win16::testing::FaultFired()) {
            EXPECT_EQ(loaded, 0);
            ExpectSocketsReleased();
        } else {
            EXPECT_EQ(loaded, 1);
        }
        FreeSocketsTable();
        ExpectSocketsReleased();
    });
}

// Every operation over a sockets library that is not available: its failure value, and no
// block and no library left behind.
TEST_F(SocketsTableTest, UnavailableLibraryFailsEveryOperationAndLeavesNothing) {
    struct Case {
        std::string name;
        std::string module;
    };
    std::vector<Case> cases = {
        {"no winsock.dll", ""},
        {"refuses to load", "[module]\nbuiltin=WINSOCK\nrefuse=20\n"},
    };
    for (const auto& row : kSlotOrdinals)
        cases.push_back({"lacks " + std::to_string(row[1]),
                         "[module]\nbuiltin=WINSOCK\nlacks=" + std::to_string(row[1]) + "\n"});
    const std::string world = "hostname=here\nhost.1=here,10.0.0.5\nhost.2=there,10.0.0.6\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(world, c.module);
        std::size_t before = win16::testing::LiveBlockCount();
        HGLOBAL block = NewHostBlock("there");
        DWORD address = 0x12345678;

        EXPECT_EQ(LoadSocketsTable(), 0);
        ExpectSocketsReleased();
        EXPECT_EQ(WINSOCKSTARTUP(), 0);
        ExpectSocketsReleased();
        EXPECT_EQ(WRHOSTENT(block, nullptr, &address), (LPVOID)kHostEntryFailure);
        ExpectSocketsReleased();
        EXPECT_EQ(WRHOST(block, nullptr), QZW_ADDRESS_FAILURE);
        ExpectSocketsReleased();
        EXPECT_EQ(WRADDR(Address(10, 0, 0, 6), nullptr), nullptr);
        ExpectSocketsReleased();
        EXPECT_EQ(GETMYIPADDR(), QZW_ADDRESS_FAILURE);
        ExpectSocketsReleased();

        EXPECT_EQ(address, 0x12345678u);
        EXPECT_EQ(BlockText(block), "there");
        GlobalFree(block);
        EXPECT_EQ(win16::testing::LiveBlockCount(), before);
    }
}

// Without a winsock.dll to find, the lookups set no error code: the application's own
// reference (through another file) shows the code it left.
TEST_F(SocketsTableTest, UnavailableLibrarySetsNoErrorCode) {
    Start("host.1=there,10.0.0.6\n", "");
    ASSERT_TRUE(HoldSockets());
    SetLastError(12345);
    HGLOBAL block = NewHostBlock("there");
    EXPECT_EQ(WRHOST(block, nullptr), QZW_ADDRESS_FAILURE);
    EXPECT_EQ(WRHOSTENT(block, nullptr, nullptr), (LPVOID)kHostEntryFailure);
    EXPECT_EQ(LastError(), 12345);
    ExpectSocketsReleased();
    GlobalFree(block);
}

TEST_F(SocketsTableTest, StartupRegistersTheCallingTask) {
    Start("host.1=there,10.0.0.6\n");
    ASSERT_TRUE(HoldSockets());
    // Not registered yet: the library refuses lookups.
    HGLOBAL block = NewHostBlock("there");
    EXPECT_EQ(WRHOST(block, nullptr), QZW_ADDRESS_FAILURE);
    EXPECT_EQ(WINSOCKSTARTUP(), 1);
    ExpectSocketsReleased();
    EXPECT_EQ(WRHOST(block, nullptr), Address(10, 0, 0, 6));
    GlobalFree(block);
}

TEST_F(SocketsTableTest, StartupRefusedGivesZero) {
    struct Case {
        const char* name;
        const char* winsock;
        const char* module;
    };
    const Case cases[] = {
        {"network not ready", "backend=none-such\n", qzwtest::kWinsockModule},
        {"no winsock.dll", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.winsock, c.module);
        EXPECT_EQ(WINSOCKSTARTUP(), 0);
        ExpectSocketsReleased();
    }
}

TEST_F(SocketsTableTest, StartupFaultsLeaveNothing) {
    Start("");
    ASSERT_TRUE(HoldSockets());
    qzwtest::SweepFaults([&](const char* kind, unsigned n) {
        SCOPED_TRACE(std::string(kind) + " " + std::to_string(n));
        SHORT result = WINSOCKSTARTUP();
        EXPECT_EQ(result, win16::testing::FaultFired() ? 0 : 1);
        ExpectSocketsReleased();
    });
}

} // namespace
