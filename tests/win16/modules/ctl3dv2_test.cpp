// ctl3dv2.dll: the seven entries of the 3-D controls library, reached as the library
// reaches them (a module file, LoadLibrary, GetProcAddress by ordinal), each recording its
// call and returning the result the test set.
#include "support/world_fixture.h"

#include <win16/testing.h>
#include <win16/win16.h>
#include <win16/world.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using win16::testing::Ctl3dCall;

using HwndDwordProc = BOOL (*)(HWND, DWORD);
using VoidProc = BOOL (*)();
using WordProc = BOOL (*)(WORD);
using FramePaintProc = LONG (*)(HWND, UINT, WPARAM, LPARAM);

class Win16Ctl3dv2 : public qzwtest::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        WriteHostFile("c/WINDOWS/SYSTEM/CTL3DV2.DLL", "[module]\nbuiltin=CTL3DV2\n");
        library_ = LoadLibrary("ctl3dv2.dll");
        ASSERT_GE(library_, HINSTANCE_ERROR);
    }
    void TearDown() override {
        if (library_ >= HINSTANCE_ERROR) FreeLibrary(library_);
        WorldTest::TearDown();
    }
    template <typename Proc> Proc Entry(WORD ordinal) {
        FARPROC proc = GetProcAddress(library_, MAKEINTRESOURCE(ordinal));
        EXPECT_NE(proc, nullptr) << "@" << ordinal;
        return reinterpret_cast<Proc>(proc);
    }

    HINSTANCE library_ = 0;
};

void ExpectCall(const Ctl3dCall& call, WORD ordinal, const std::vector<DWORD>& args, DWORD result) {
    SCOPED_TRACE("@" + std::to_string(ordinal));
    EXPECT_EQ(call.ordinal, ordinal);
    EXPECT_EQ(call.task, GetCurrentTask());
    EXPECT_EQ(call.args, args);
    EXPECT_EQ(call.result, result);
}

// Every entry with its argument list, in one sequence: the log keeps the order of the calls
// and each argument as it was passed, the 32-bit ones whole.
TEST_F(Win16Ctl3dv2, EveryEntryRecordsItsArgumentsAndDefaultResult) {
    win16::testing::ClearCtl3dCalls();
    EXPECT_EQ(Entry<HwndDwordProc>(21)(0x1234, 0xCAFEF00D), TRUE);
    EXPECT_EQ(Entry<VoidProc>(6)(), TRUE);
    EXPECT_EQ(Entry<WordProc>(3)(0x0456), TRUE);
    EXPECT_EQ(Entry<WordProc>(16)(0x0040), TRUE);
    EXPECT_EQ(Entry<WordProc>(12)(0x0041), TRUE);
    EXPECT_EQ(Entry<WordProc>(13)(0x0042), TRUE);
    EXPECT_EQ(Entry<FramePaintProc>(20)(0x0789, 0x0086, 0xFFFF, -2), 0);

    std::vector<Ctl3dCall> calls = win16::testing::Ctl3dCalls();
    ASSERT_EQ(calls.size(), 7u);
    ExpectCall(calls[0], 21, {0x1234, 0xCAFEF00D}, TRUE);
    ExpectCall(calls[1], 6, {}, TRUE);
    ExpectCall(calls[2], 3, {0x0456}, TRUE);
    ExpectCall(calls[3], 16, {0x0040}, TRUE);
    ExpectCall(calls[4], 12, {0x0041}, TRUE);
    ExpectCall(calls[5], 13, {0x0042}, TRUE);
    ExpectCall(calls[6], 20, {0x0789, 0x0086, 0xFFFF, 0xFFFFFFFE}, 0);

    win16::testing::ClearCtl3dCalls();
    EXPECT_TRUE(win16::testing::Ctl3dCalls().empty());
}

TEST_F(Win16Ctl3dv2, ResultsSetByTheTestAreReturnedAndRecorded) {
    ASSERT_TRUE(win16::testing::SetCtl3dResult(20, 0x89ABCDEF));
    ASSERT_TRUE(win16::testing::SetCtl3dResult(12, 0));
    ASSERT_TRUE(win16::testing::SetCtl3dResult(6, 0x00017FFF)); // a flag keeps its 16 bits
    EXPECT_FALSE(win16::testing::SetCtl3dResult(7, 1)) << "no such entry";
    win16::testing::ClearCtl3dCalls();

    EXPECT_EQ(Entry<FramePaintProc>(20)(1, 2, 3, 4), (LONG)0x89ABCDEF);
    EXPECT_EQ(Entry<WordProc>(12)(0x40), 0);
    EXPECT_EQ(Entry<VoidProc>(6)(), 0x7FFF);
    EXPECT_EQ(Entry<WordProc>(13)(0x40), TRUE) << "others keep their default";
    std::vector<Ctl3dCall> calls = win16::testing::Ctl3dCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].result, 0x89ABCDEFu);
    EXPECT_EQ(calls[1].result, 0u);
    EXPECT_EQ(calls[2].result, 0x7FFFu);

    win16::testing::ResetCtl3dResults();
    EXPECT_EQ(Entry<FramePaintProc>(20)(1, 2, 3, 4), 0);
    EXPECT_EQ(Entry<WordProc>(12)(0x40), TRUE);
}

// A world shutdown forgets the log and the results, so that one test's calls never show in
// the next one's.
TEST_F(Win16Ctl3dv2, ShutdownForgetsTheLogAndTheResults) {
    ASSERT_TRUE(win16::testing::SetCtl3dResult(3, 0));
    Entry<WordProc>(3)(1);
    FreeLibrary(library_);
    library_ = 0;
    win16::world::Shutdown();
    EXPECT_TRUE(win16::testing::Ctl3dCalls().empty());

    ASSERT_TRUE(Boot(qzwtest::kDefaultWorldIni, qzwtest::kDefaultWorldFiles)) << BootError();
    library_ = LoadLibrary("ctl3dv2.dll");
    ASSERT_GE(library_, HINSTANCE_ERROR);
    EXPECT_EQ(Entry<WordProc>(3)(1), TRUE);
}

// With no machine nothing is kept for the next one: no result can be set, and an entry
// called through an address kept past Shutdown answers its default and is logged nowhere.
TEST_F(Win16Ctl3dv2, NothingSetOrCalledWithNoMachineReachesTheNextMachine) {
    auto subclass = Entry<WordProc>(3);
    win16::world::Shutdown(); // unloads the library
    library_ = 0;
    EXPECT_FALSE(win16::testing::SetCtl3dResult(3, 0)) << "no machine to set it on";
    EXPECT_EQ(subclass(1), TRUE);
    EXPECT_TRUE(win16::testing::Ctl3dCalls().empty());

    ASSERT_TRUE(Boot(qzwtest::kDefaultWorldIni, qzwtest::kDefaultWorldFiles)) << BootError();
    EXPECT_TRUE(win16::testing::Ctl3dCalls().empty()) << "the call made with no machine";
    library_ = LoadLibrary("ctl3dv2.dll");
    ASSERT_GE(library_, HINSTANCE_ERROR);
    EXPECT_EQ(Entry<WordProc>(3)(1), TRUE) << "the default, not a result set with no machine";
}

// The calling task is recorded, so that tests of two programs can tell their calls apart.
TEST_F(Win16Ctl3dv2, RecordsTheCallingTask) {
    HTASK first = GetCurrentTask();
    HTASK second = win16::world::CreateTask("C:\\APPS\\OTHER.EXE", "C:\\APPS");
    ASSERT_NE(second, 0);
    win16::testing::ClearCtl3dCalls();
    Entry<WordProc>(12)(0x50);
    win16::world::SetCurrentTask(second);
    Entry<WordProc>(12)(0x60);
    win16::world::SetCurrentTask(first);
    std::vector<Ctl3dCall> calls = win16::testing::Ctl3dCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].task, first);
    EXPECT_EQ(calls[1].task, second);
    win16::world::EndTask(second);
}

} // namespace
