// Loading of late-bound library tables, over a probe module of this test program that a
// module file on the emulated disk stands for. The probe's entries are fetched in an order
// that differs from their slots, so a loader that fills slots in fetch order shows up.
#include "platform/late_bound.h"

#include "support/world_fixture.h"

#include <win16/testing.h>
#include <win16/world.h>

#include <string>
#include <vector>

namespace {

WORD ProbeA() {
    return 0xA;
}
WORD ProbeB() {
    return 0xB;
}
WORD ProbeC() {
    return 0xC;
}

const win16::BuiltinExport kProbeExports[] = {
    {10, "PROBEA", (FARPROC)ProbeA},
    {20, "PROBEB", (FARPROC)ProbeB},
    {30, "PROBEC", (FARPROC)ProbeC},
};
char g_probeData[16];
const win16::BuiltinModule kProbeModule = {
    "LBPROBE", kProbeExports, 3, nullptr, nullptr, g_probeData, sizeof g_probeData,
};
const bool kProbeRegistered = [] {
    win16::RegisterBuiltinModule(&kProbeModule);
    return true;
}();

// Slot 1 holds ordinal 30, slot 2 ordinal 10, slot 3 ordinal 20; fetched 10, 20, 30.
const LateBoundEntry kProbeEntries[] = {{10, 2}, {20, 3}, {30, 1}};
const LateBoundLibrary kProbe = {"lbprobe.dll", GMEM_MOVEABLE | GMEM_ZEROINIT, 3, kProbeEntries};

class LateBoundTest : public qzwtest::WorldTest {
protected:
    bool BootDefault() const override { return false; }

    void BootWithModule(const std::string& moduleFile) {
        std::vector<qzwtest::WorldFile> files = qzwtest::kDefaultWorldFiles;
        if (!moduleFile.empty()) files.push_back({"c/WINDOWS/SYSTEM/LBPROBE.DLL", moduleFile});
        ASSERT_TRUE(Boot(qzwtest::kDefaultWorldIni, files)) << BootError();
        win16::testing::ResetModuleLoadCounts();
    }
    void ExpectNothingHeld() {
        EXPECT_EQ(handle_, 0);
        EXPECT_EQ(table_, nullptr);
        EXPECT_EQ(library_, 0);
        EXPECT_EQ(win16::testing::ModuleUsage("LBPROBE"), 0);
    }

    HGLOBAL handle_ = 0;
    LPVOID table_ = nullptr;
    HINSTANCE library_ = 0;
    LateBoundBinding binding_{&handle_, &table_, &library_};
};

TEST_F(LateBoundTest, FillsEverySlotFromItsOrdinal) {
    BootWithModule("[module]\nbuiltin=LBPROBE\n");
    std::size_t before = win16::testing::LiveBlockCount();
    ASSERT_EQ(LoadLateBoundTable(kProbe, binding_), 1);
    ASSERT_NE(handle_, 0);
    ASSERT_NE(table_, nullptr);
    EXPECT_GE(library_, HINSTANCE_ERROR);
    EXPECT_EQ(win16::testing::ModuleUsage("LBPROBE"), 1);

    // One block of the reserved word and three slots, locked once, with the caller's flags.
    ASSERT_EQ(win16::testing::LiveBlockCount(), before + 1);
    for (const win16::testing::BlockInfo& block : win16::testing::LiveBlocks()) {
        if (block.handle != handle_) continue;
        EXPECT_EQ(block.size, LateBoundTableSize(3));
        EXPECT_EQ(block.locks, 1u);
        EXPECT_EQ(block.flags & GMEM_MOVEABLE, GMEM_MOVEABLE);
    }
    EXPECT_EQ(*(const WORD*)table_, 0) << "the reserved word stays zero";
    EXPECT_EQ(((WORD(*)())LateBoundSlot(table_, 1))(), 0xC);
    EXPECT_EQ(((WORD(*)())LateBoundSlot(table_, 2))(), 0xA);
    EXPECT_EQ(((WORD(*)())LateBoundSlot(table_, 3))(), 0xB);

    ReleaseLateBoundTable(binding_);
    ExpectNothingHeld();
    EXPECT_EQ(win16::testing::LiveBlockCount(), before);
}

// Every way the load can fail leaves nothing held: no block, no library.
TEST_F(LateBoundTest, FailedLoadsHoldNothing) {
    struct Case {
        const char* name;
        std::string moduleFile; // empty: no file at all
        unsigned loads;         // first loads of the probe expected
    };
    const Case cases[] = {
        {"no file", "", 0},
        {"refuses to load", "[module]\nbuiltin=LBPROBE\nrefuse=20\n", 0},
        {"not a module file", "[module]\nbuiltin=NOSUCHMODULE\n", 0},
        {"lacks the first fetched", "[module]\nbuiltin=LBPROBE\nlacks=10\n", 1},
        {"lacks the second fetched", "[module]\nbuiltin=LBPROBE\nlacks=20\n", 1},
        {"lacks the last fetched", "[module]\nbuiltin=LBPROBE\nlacks=30\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BootWithModule(c.moduleFile);
        std::size_t before = win16::testing::LiveBlockCount();
        EXPECT_EQ(LoadLateBoundTable(kProbe, binding_), 0);
        ExpectNothingHeld();
        EXPECT_EQ(win16::testing::LiveBlockCount(), before);
        EXPECT_EQ(win16::testing::ModuleLoadCount("LBPROBE"), c.loads);
    }
}

TEST_F(LateBoundTest, NoFileMeansNoAllocationAndNoLoad) {
    BootWithModule("");
    win16::testing::FailNthAllocation(1);
    EXPECT_EQ(LoadLateBoundTable(kProbe, binding_), 0);
    EXPECT_FALSE(win16::testing::FaultFired()) << "allocated although the file is missing";
}

// The file test comes first, also when the table is loaded; a loaded table is reused
// without a second LoadLibrary.
TEST_F(LateBoundTest, LoadedTableIsReusedWhileTheFileIsThere) {
    BootWithModule("[module]\nbuiltin=LBPROBE\n");
    ASSERT_EQ(LoadLateBoundTable(kProbe, binding_), 1);
    HGLOBAL first = handle_;
    EXPECT_EQ(LoadLateBoundTable(kProbe, binding_), 1);
    EXPECT_EQ(handle_, first);
    EXPECT_EQ(win16::testing::ModuleUsage("LBPROBE"), 1);

    std::filesystem::remove(HostPath("c/WINDOWS/SYSTEM/LBPROBE.DLL"));
    EXPECT_EQ(LoadLateBoundTable(kProbe, binding_), 0);
    EXPECT_EQ(handle_, first) << "a failed file test must not drop the loaded table";
    EXPECT_EQ(win16::testing::ModuleUsage("LBPROBE"), 1);

    ReleaseLateBoundTable(binding_);
    ExpectNothingHeld();
}

TEST_F(LateBoundTest, ReleasingTwiceIsHarmless) {
    BootWithModule("[module]\nbuiltin=LBPROBE\n");
    ASSERT_EQ(LoadLateBoundTable(kProbe, binding_), 1);
    ReleaseLateBoundTable(binding_);
    ReleaseLateBoundTable(binding_);
    ExpectNothingHeld();
}

TEST_F(LateBoundTest, AllocationAndLockFailuresReleaseEverything) {
    BootWithModule("[module]\nbuiltin=LBPROBE\n");
    qzwtest::SweepFaults([&](const char* kind, unsigned n) {
        SCOPED_TRACE(std::string(kind) + " " + std::to_string(n));
        WORD loaded = LoadLateBoundTable(kProbe, binding_);
        if (win16::testing::FaultFired()) {
            EXPECT_EQ(loaded, 0);
            ExpectNothingHeld();
        } else {
            EXPECT_EQ(loaded, 1);
            ReleaseLateBoundTable(binding_);
        }
    });
}

} // namespace
