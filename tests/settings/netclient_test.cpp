// The network client binding: vrcalls.dll loaded into a six-slot table and released again.
#include "settings/network_world.h"

#include "platform/late_bound.h"
#include "settings/settings.h"

#include <filesystem>
#include <string>

namespace {

using qzwtest::Network;
using qzwtest::NetworkWorld;

class NetClientTest : public qzwtest::NetworkWorldTest {
protected:
    const NetClientTableLayout* Table() const {
        return (const NetClientTableLayout*)g_Shared.NetClientTable;
    }
};

TEST_F(NetClientTest, LoadsAllSixEntriesIntoTheirSlots) {
    Start(Network("", "login=BOB\nservers=SRV1,SRV2\nmax=5\n"), false);
    std::size_t before = win16::testing::LiveBlockCount();
    ASSERT_EQ(LoadNetClientTable(), 1);
    ASSERT_NE(Table(), nullptr);
    EXPECT_EQ(win16::testing::LiveBlockCount(), before + 1);
    EXPECT_EQ(win16::testing::ModuleUsage("VRCALLS"), 1);

    // Each slot reaches the entry of its role.
    EXPECT_EQ(Table()->NetClientInit(0, 0, 0, 0), 0);
    WORD connection = 0;
    EXPECT_EQ(Table()->NetGetDefaultConnection(&connection), 0);
    EXPECT_EQ(connection, 1);
    char name[kServerNameSize] = {};
    EXPECT_EQ(Table()->NetGetServerName(2, name), 0);
    EXPECT_STREQ(name, "SRV2");
    BYTE info[kConnectionInfoSize] = {};
    EXPECT_EQ(Table()->NetGetConnectionInfo(1, info, sizeof info), 0);
    EXPECT_STREQ((const char*)info + kConnectionInfoLoginOffset, "BOB");
    WORD handles[5] = {}, count = 0;
    EXPECT_EQ(Table()->NetGetConnectionList(0, handles, 5, &count), 0);
    EXPECT_EQ(count, 2);
    WORD max = 0;
    Table()->NetGetMaxConnections(&max);
    EXPECT_EQ(max, 5);

    FreeNetClientTable();
    ExpectNetClientReleased();
    EXPECT_EQ(win16::testing::LiveBlockCount(), before);
}

TEST_F(NetClientTest, UnavailableClientLeavesNothingLoaded) {
    struct Case {
        const char* name;
        std::string vrcalls;
    };
    const Case cases[] = {
        {"no vrcalls.dll", ""},
        {"refuses to load", "[module]\nbuiltin=VRCALLS\nrefuse=20\n"},
        {"lacks 377 (slot 1)", "[module]\nbuiltin=VRCALLS\nlacks=377\n"},
        {"lacks 9 (slot 2)", "[module]\nbuiltin=VRCALLS\nlacks=9\n"},
        {"lacks 7 (slot 3)", "[module]\nbuiltin=VRCALLS\nlacks=7\n"},
        {"lacks 6 (slot 4)", "[module]\nbuiltin=VRCALLS\nlacks=6\n"},
        {"lacks 5 (slot 5)", "[module]\nbuiltin=VRCALLS\nlacks=5\n"},
        {"lacks 1 (slot 6, fetched last)", "[module]\nbuiltin=VRCALLS\nlacks=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkWorld w = Network("", "servers=SRV1\n");
        w.vrcalls = c.vrcalls;
        Start(w, false);
        std::size_t before = win16::testing::LiveBlockCount();
        EXPECT_EQ(LoadNetClientTable(), 0);
        ExpectNetClientReleased();
        EXPECT_EQ(win16::testing::LiveBlockCount(), before);
        win16::world::Shutdown();
    }
}

TEST_F(NetClientTest, MissingFileIsTestedBeforeAnythingIsTaken) {
    NetworkWorld w;
    w.vrcalls = "";
    Start(w, false);
    win16::testing::FailNthAllocation(1);
    EXPECT_EQ(LoadNetClientTable(), 0);
    EXPECT_FALSE(win16::testing::FaultFired()) << "allocated without a vrcalls.dll";
    EXPECT_EQ(NetClientLoads(), 0u);
}

// The file test is made on every call: a loaded table is reported unavailable, but kept,
// once vrcalls.dll can no longer be found; while it can, the table is reused as it is.
TEST_F(NetClientTest, EachCallTestsTheFileAndReusesTheLoadedTable) {
    Start(Network("", "servers=SRV1\n"), false);
    ASSERT_EQ(LoadNetClientTable(), 1);
    HGLOBAL handle = g_Shared.NetClientTableHandle;
    EXPECT_EQ(LoadNetClientTable(), 1);
    EXPECT_EQ(g_Shared.NetClientTableHandle, handle);
    EXPECT_EQ(win16::testing::ModuleUsage("VRCALLS"), 1);
    EXPECT_EQ(NetClientLoads(), 1u);

    std::filesystem::remove(HostPath(qzwtest::kVrcallsFile));
    EXPECT_EQ(LoadNetClientTable(), 0);
    EXPECT_EQ(g_Shared.NetClientTableHandle, handle);

    FreeNetClientTable();
    ExpectNetClientReleased();
}

TEST_F(NetClientTest, FreeingTwiceDoesNothingTheSecondTime) {
    Start(Network("", "servers=SRV1\n"), false);
    ASSERT_EQ(LoadNetClientTable(), 1);
    FreeNetClientTable();
    FreeNetClientTable();
    ExpectNetClientReleased();
}

TEST_F(NetClientTest, AllocationAndLockFailuresLeaveNothingLoaded) {
    Start(Network("", "servers=SRV1\n"), false);
    qzwtest::SweepFaults([&](const char* kind, unsigned n) {
        SCOPED_TRACE(std::string(kind) + " " + std::to_string(n));
        WORD loaded = LoadNetClientTable();
        if (win16::testing::FaultFired()) {
            EXPECT_EQ(loaded, 0);
            ExpectNetClientReleased();
        } else {
            EXPECT_EQ(loaded, 1);
        }
        FreeNetClientTable();
    });
}

} // namespace
