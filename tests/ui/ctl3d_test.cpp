// The 3-D controls binding: ctl3dv2.dll loaded into one shared, reference-counted table by
// LOADCTL3DV2DLL and released by the last UNLOADCTL3DV2DLL, the seven forwarders, and
// every way the library can be unavailable.
#include "support/world_fixture.h"

#include "platform/late_bound.h"
#include "platform/shared_data.h"
#include "ui/ctl3d.h"

#include <qzwutil.h>
#include <win16/testing.h>
#include <win16/world.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const char* const kCtl3dFile = "c/WINDOWS/SYSTEM/CTL3DV2.DLL";
const char* const kCtl3dModule = "[module]\nbuiltin=CTL3DV2\n";

// Slot, ordinal.
const WORD kSlotOrdinals[7][2] = {{1, 21}, {2, 6}, {3, 3}, {4, 16}, {5, 12}, {6, 13}, {7, 20}};

class Ctl3dTest : public qzwtest::WorldTest {
protected:
    bool BootDefault() const override { return false; }

    // Boots the default world with this CTL3DV2.DLL module file ("" = none) and loads
    // QZWUTIL.
    void Start(const std::string& moduleFile = kCtl3dModule) {
        std::vector<qzwtest::WorldFile> files = qzwtest::kDefaultWorldFiles;
        std::filesystem::remove(HostPath(kCtl3dFile));
        if (!moduleFile.empty()) files.push_back({kCtl3dFile, moduleFile});
        ASSERT_TRUE(Boot(qzwtest::kDefaultWorldIni, files)) << BootError();
        win16::testing::ResetModuleLoadCounts();
        ASSERT_TRUE(LoadQzwutil());
        blocks_ = win16::testing::LiveBlockCount();
        win16::testing::ClearCtl3dCalls();
    }
    void TearDown() override {
        while (g_Shared.Ctl3dTableHandle != 0)
            UNLOADCTL3DV2DLL();
        WorldTest::TearDown();
    }

    const Ctl3dTableLayout* Table() const { return (const Ctl3dTableLayout*)g_Shared.Ctl3dTable; }

    // The table block as the census sees it.
    win16::testing::BlockInfo TableBlock() const {
        for (const win16::testing::BlockInfo& block : win16::testing::LiveBlocks())
            if (block.handle == g_Shared.Ctl3dTableHandle) return block;
        ADD_FAILURE() << "no table block";
        return {};
    }
    void ExpectLoaded(WORD references) {
        ASSERT_NE(g_Shared.Ctl3dTableHandle, 0);
        ASSERT_NE(g_Shared.Ctl3dTable, nullptr);
        EXPECT_GE(g_Shared.Ctl3dLibrary, HINSTANCE_ERROR);
        EXPECT_EQ(Table()->referenceCount, references);
        EXPECT_EQ(TableBlock().locks, references) << "one lock per reference";
        EXPECT_EQ(win16::testing::LiveBlockCount(), blocks_ + 1);
        EXPECT_EQ(win16::testing::ModuleUsage("CTL3DV2"), 1) << "one library reference";
    }
    void ExpectNothingHeld() {
        EXPECT_EQ(g_Shared.Ctl3dTableHandle, 0);
        EXPECT_EQ(g_Shared.Ctl3dTable, nullptr);
        EXPECT_EQ(g_Shared.Ctl3dLibrary, 0);
        EXPECT_EQ(win16::testing::LiveBlockCount(), blocks_);
        EXPECT_EQ(win16::testing::ModuleUsage("CTL3DV2"), 0);
    }

    std::size_t blocks_ = 0;
};

TEST_F(Ctl3dTest, FirstLoadFillsTheSharedTable) {
    Start();
    ASSERT_EQ(LOADCTL3DV2DLL(), 1);
    ExpectLoaded(1);

    // Movable, zero-filled and shareable: it outlives the program that made it.
    win16::testing::BlockInfo block = TableBlock();
    EXPECT_EQ(block.size, sizeof(Ctl3dTableLayout));
    EXPECT_EQ(block.flags & 0x2042u, 0x2042u);
    EXPECT_EQ(Table()->reserved, 0);
    for (const auto& row : kSlotOrdinals) {
        SCOPED_TRACE("slot " + std::to_string(row[0]));
        EXPECT_EQ(LateBoundSlot(g_Shared.Ctl3dTable, row[0], 2 * sizeof(WORD)),
                  GetProcAddress(g_Shared.Ctl3dLibrary, MAKEINTRESOURCE(row[1])));
    }
    EXPECT_EQ((FARPROC)Table()->DlgFramePaint,
              GetProcAddress(g_Shared.Ctl3dLibrary, MAKEINTRESOURCE(20)));

    UNLOADCTL3DV2DLL();
    ExpectNothingHeld();
}

// The rows of the binding's life: each load takes a reference (the file is looked for at
// every call), each unload drops one, the last releases block and library, and an unload
// with nothing loaded does nothing.
TEST_F(Ctl3dTest, ReferencesAreCountedAndTheLastUnloadReleases) {
    Start();
    UNLOADCTL3DV2DLL(); // unloaded: nothing to do
    ExpectNothingHeld();

    ASSERT_EQ(LOADCTL3DV2DLL(), 1);
    HGLOBAL handle = g_Shared.Ctl3dTableHandle;
    LPVOID table = g_Shared.Ctl3dTable;
    ASSERT_EQ(LOADCTL3DV2DLL(), 1);
    ASSERT_EQ(LOADCTL3DV2DLL(), 1);
    ExpectLoaded(3);
    EXPECT_EQ(g_Shared.Ctl3dTableHandle, handle);
    EXPECT_EQ(g_Shared.Ctl3dTable, table) << "the address of the first lock";
    EXPECT_EQ(win16::testing::ModuleLoadCount("CTL3DV2"), 1u);

    // The file gone: 0, and the count stays.
    std::filesystem::remove(HostPath(kCtl3dFile));
    EXPECT_EQ(LOADCTL3DV2DLL(), 0);
    ExpectLoaded(3);
    WriteHostFile(kCtl3dFile, kCtl3dModule);

    UNLOADCTL3DV2DLL();
    ExpectLoaded(2);
    UNLOADCTL3DV2DLL();
    ExpectLoaded(1);
    EXPECT_EQ(CTL3D_COLORCHANGE(), TRUE) << "still usable with one reference";
    UNLOADCTL3DV2DLL();
    ExpectNothingHeld();
    UNLOADCTL3DV2DLL(); // more unloads than loads
    UNLOADCTL3DV2DLL();
    ExpectNothingHeld();

    // And it loads afresh.
    ASSERT_EQ(LOADCTL3DV2DLL(), 1);
    ExpectLoaded(1);
    EXPECT_EQ(win16::testing::ModuleLoadCount("CTL3DV2"), 2u);
}

TEST_F(Ctl3dTest, ForwardersPassArgumentsAndResultsUnchanged) {
    Start();
    ASSERT_EQ(LOADCTL3DV2DLL(), 1);
    win16::testing::SetCtl3dResult(21, 0);
    win16::testing::SetCtl3dResult(6, 7);
    win16::testing::SetCtl3dResult(3, 0x8001);
    win16::testing::SetCtl3dResult(16, 2);
    win16::testing::SetCtl3dResult(12, 3);
    win16::testing::SetCtl3dResult(13, 4);
    win16::testing::SetCtl3dResult(20, 0xFEDC1234);

    EXPECT_EQ(CTL3D_SUBCLASSDLGEX(0x0101, 0xFFFF0001), 0);
    EXPECT_EQ(CTL3D_COLORCHANGE(), 7);
    EXPECT_EQ((WORD)CTL3D_SUBCLASSCTL(0x0202), 0x8001);
    EXPECT_EQ(CTL3D_AUTOSUBCLASS(0x0303), 2);
    EXPECT_EQ(CTL3D_REGISTER(0x0404), 3);
    EXPECT_EQ(CTL3D_UNREGISTER(0x0505), 4);
    EXPECT_EQ((DWORD)CTL3D_DLGFRAMEPAINT(0x0606, 0x0086, 0xABCD, (LPARAM)0x80000001), 0xFEDC1234u);

    const std::vector<std::pair<WORD, std::vector<DWORD>>> expected = {
        {21, {0x0101, 0xFFFF0001}},
        {6, {}},
        {3, {0x0202}},
        {16, {0x0303}},
        {12, {0x0404}},
        {13, {0x0505}},
        {20, {0x0606, 0x0086, 0xABCD, 0x80000001}},
    };
    std::vector<win16::testing::Ctl3dCall> calls = win16::testing::Ctl3dCalls();
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE("@" + std::to_string(expected[i].first));
        EXPECT_EQ(calls[i].ordinal, expected[i].first);
        EXPECT_EQ(calls[i].args, expected[i].second);
    }
}

TEST_F(Ctl3dTest, ForwardersWithNothingLoadedCallNothingAndGiveZero) {
    Start();
    EXPECT_EQ(CTL3D_SUBCLASSDLGEX(1, 2), 0);
    EXPECT_EQ(CTL3D_COLORCHANGE(), 0);
    EXPECT_EQ(CTL3D_SUBCLASSCTL(1), 0);
    EXPECT_EQ(CTL3D_AUTOSUBCLASS(1), 0);
    EXPECT_EQ(CTL3D_REGISTER(1), 0);
    EXPECT_EQ(CTL3D_UNREGISTER(1), 0);
    EXPECT_EQ(CTL3D_DLGFRAMEPAINT(1, 2, 3, 4), 0);
    EXPECT_TRUE(win16::testing::Ctl3dCalls().empty());
    ExpectNothingHeld();
}

// Every way a first load fails - no file, a library that will not load, each of the seven
// ordinals missing in turn - gives 0 and leaves no block and no library behind.
TEST_F(Ctl3dTest, UnavailableLibraryGivesZeroAndHoldsNothing) {
    struct Case {
        std::string name;
        std::string module;
        unsigned loads;
    };
    std::vector<Case> cases = {
        {"no ctl3dv2.dll", "", 0},
        {"refuses to load", "[module]\nbuiltin=CTL3DV2\nrefuse=20\n", 0},
        {"not a module file", "[module]\nbuiltin=NOSUCHMODULE\n", 0},
    };
    for (const auto& row : kSlotOrdinals)
        cases.push_back({"lacks " + std::to_string(row[1]),
                         "[module]\nbuiltin=CTL3DV2\nlacks=" + std::to_string(row[1]) + "\n", 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.module);
        EXPECT_EQ(LOADCTL3DV2DLL(), 0);
        ExpectNothingHeld();
        EXPECT_EQ(win16::testing::ModuleLoadCount("CTL3DV2"), c.loads);
        EXPECT_EQ(CTL3D_REGISTER(1), 0);
        UNLOADCTL3DV2DLL();
        ExpectNothingHeld();
    }
}

TEST_F(Ctl3dTest, MissingFileIsFoundOutBeforeAnythingIsTaken) {
    Start("");
    win16::testing::FailNthAllocation(1);
    EXPECT_EQ(LOADCTL3DV2DLL(), 0);
    EXPECT_FALSE(win16::testing::FaultFired()) << "allocated without a ctl3dv2.dll";
    ExpectNothingHeld();
}

// A failed allocation or lock of the first load holds nothing; one of a further load takes
// no reference and leaves the table as it was.
TEST_F(Ctl3dTest, AllocationAndLockFailuresHoldNothingMore) {
    Start();
    qzwtest::SweepFaults([&](const char* kind, unsigned n) {
        SCOPED_TRACE(std::string(kind) + " " + std::to_string(n));
        SHORT loaded = LOADCTL3DV2DLL();
        if (win16::testing::FaultFired()) {
            EXPECT_EQ(loaded, 0);
            ExpectNothingHeld();
        } else {
            EXPECT_EQ(loaded, 1);
            UNLOADCTL3DV2DLL();
        }
        ExpectNothingHeld();
    });

    ASSERT_EQ(LOADCTL3DV2DLL(), 1);
    ++blocks_; // the table stays for the sweep below
    qzwtest::SweepFaults([&](const char* kind, unsigned n) {
        SCOPED_TRACE(std::string("further load, ") + kind + " " + std::to_string(n));
        SHORT loaded = LOADCTL3DV2DLL();
        if (win16::testing::FaultFired()) {
            EXPECT_EQ(loaded, 0);
        } else {
            EXPECT_EQ(loaded, 1);
            UNLOADCTL3DV2DLL();
        }
        EXPECT_EQ(Table()->referenceCount, 1);
        EXPECT_EQ(TableBlock().locks, 1u);
    });
    --blocks_;
    UNLOADCTL3DV2DLL();
    ExpectNothingHeld();
}

// Two programs share one table: after the first one's unload the second one's forwarders
// still reach the library; the second one's unload releases it.
TEST_F(Ctl3dTest, TwoProgramsShareTheTable) {
    Start();
    HTASK first = GetCurrentTask();
    HTASK second = win16::world::CreateTask("C:\\APPS\\OTHER.EXE", "C:\\APPS");
    ASSERT_NE(second, 0);

    ASSERT_EQ(LOADCTL3DV2DLL(), 1);
    win16::world::SetCurrentTask(second);
    ASSERT_EQ(LOADCTL3DV2DLL(), 1);
    ExpectLoaded(2);

    win16::world::SetCurrentTask(first);
    EXPECT_EQ(CTL3D_REGISTER(0x0111), TRUE);
    UNLOADCTL3DV2DLL();
    ExpectLoaded(1);

    win16::world::SetCurrentTask(second);
    EXPECT_EQ(CTL3D_REGISTER(0x0222), TRUE);
    EXPECT_EQ(CTL3D_SUBCLASSDLGEX(0x0333, 0x0000FFFF), TRUE);
    std::vector<win16::testing::Ctl3dCall> calls = win16::testing::Ctl3dCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].task, first);
    EXPECT_EQ(calls[1].task, second);
    EXPECT_EQ(calls[1].args, std::vector<DWORD>{0x0222});
    EXPECT_EQ(calls[2].task, second);

    // The first program ends; the table is the library's, not its maker's.
    win16::world::EndTask(first);
    win16::world::SetCurrentTask(second);
    ExpectLoaded(1);
    EXPECT_EQ(CTL3D_COLORCHANGE(), TRUE);
    UNLOADCTL3DV2DLL();
    ExpectNothingHeld();
}

} // namespace
