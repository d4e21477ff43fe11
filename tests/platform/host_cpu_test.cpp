// The path of the host processor's scans follows QZW_CPU_PATH, so that a run of the tests
// with each value runs that path (scripts/test.sh runs them all).
#include "platform/host_cpu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using qzwcpu::Path;

Path Widest() {
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")) return Path::Avx2;
    return Path::Sse2;
#else
    return Path::Plain;
#endif
}

TEST(HostCpuTest, PathIsTheOneAskedForOrTheWidestBelowIt) {
    const char* asked = std::getenv("QZW_CPU_PATH");
    Path expected = Widest();
    if (asked != nullptr && std::strcmp(asked, "plain") == 0) expected = Path::Plain;
    if (asked != nullptr && std::strcmp(asked, "sse2") == 0 && expected == Path::Avx2)
        expected = Path::Sse2;
    EXPECT_EQ(static_cast<int>(qzwcpu::ActivePath()), static_cast<int>(expected))
        << "QZW_CPU_PATH=" << (asked != nullptr ? asked : "(unset)");
}

} // namespace
