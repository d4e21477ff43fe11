// fixture.h - the common test fixture: every test starts on a clean platform (code page
// 1252, no armed fault) and must leave no global block, device context, GDI object, window,
// timer, open DOS file or module load behind.
#ifndef QZW_TESTS_SUPPORT_FIXTURE_H
#define QZW_TESTS_SUPPORT_FIXTURE_H

#include "platform/module.h"

#include <win16/testing.h>
#include <win16/win16.h>

#include <gtest/gtest.h>

namespace qzwtest {

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterQzwutilModule(); // a world's QZWUTIL.DLL loads the library under test
        win16::testing::DisarmFaults();
        win16::testing::SetCodePage(1252);
        blocks_before_ = win16::testing::LiveBlockCount();
        gdi_before_ = win16::testing::LiveGdiObjectCount();
        windows_before_ = win16::testing::LiveWindowCount();
        timers_before_ = win16::testing::LiveTimerCount();
        files_before_ = win16::testing::OpenFileCount();
        module_usage_before_ = win16::testing::ModuleUsageTotal();
    }
    void TearDown() override {
        win16::testing::DisarmFaults();
        win16::testing::SetCodePage(1252);
        EXPECT_EQ(win16::testing::LiveBlockCount(), blocks_before_)
            << "global blocks left behind by the test";
        EXPECT_EQ(win16::testing::LiveGdiObjectCount(), gdi_before_)
            << "device contexts or GDI objects left behind by the test";
        EXPECT_EQ(win16::testing::LiveWindowCount(), windows_before_)
            << "windows left behind by the test";
        EXPECT_EQ(win16::testing::LiveTimerCount(), timers_before_)
            << "timers left behind by the test";
        EXPECT_EQ(win16::testing::OpenFileCount(), files_before_)
            << "DOS files left open by the test";
        EXPECT_EQ(win16::testing::ModuleUsageTotal(), module_usage_before_)
            << "module loads left behind by the test";
    }

private:
    std::size_t blocks_before_ = 0;
    std::size_t gdi_before_ = 0;
    std::size_t windows_before_ = 0;
    std::size_t timers_before_ = 0;
    std::size_t files_before_ = 0;
    std::size_t module_usage_before_ = 0;
};

// Runs `run` once with each allocation in turn made to fail (1st, 2nd, ...) until a run
// uses no armed fault, then once more with each lock in turn failing. `run` is given the
// kind and number of the injected fault ("alloc", n) for its messages, and must itself
// check that the failure was reported and that nothing stays behind.
template <typename Run> void SweepFaults(Run run) {
    for (int kind = 0; kind < 2; ++kind) {
        for (unsigned n = 1; n < 10000; ++n) {
            std::size_t before = win16::testing::LiveBlockCount();
            if (kind == 0)
                win16::testing::FailNthAllocation(n);
            else
                win16::testing::FailNthLock(n);
            run(kind == 0 ? "alloc" : "lock", n);
            bool fired = win16::testing::FaultFired();
            win16::testing::DisarmFaults();
            EXPECT_EQ(win16::testing::LiveBlockCount(), before)
                << (kind == 0 ? "allocation" : "lock") << " fault " << n << " leaked a block";
            if (!fired) break;
        }
    }
}

} // namespace qzwtest

#endif
