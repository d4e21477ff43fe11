// Crash safety of profile writes: a child process rewrites a large profile file in a loop
// and is killed at random points; after every kill the file must be whole, one of the two
// contents the child alternates between, and its leftover temporary files must neither be
// taken for the file nor survive the next write.
#include "support/fixture.h"
#include "support/temp_dir.h"
#include "win16/kernel/profile.h"
#include "win16/kernel/profile_parser.h"

#include <win16/testing.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class Win16ProfileCrash : public qzwtest::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        win16::testing::DropProfileCache();
        dir_ = qzwtest::MakeTempDirectory("qzw-profile-crash").string();
        ASSERT_FALSE(dir_.empty());
        path_ = dir_ + "/CRASH.INI";
    }
    void TearDown() override {
        win16::testing::DropProfileCache();
        fs::remove_all(dir_);
        PlatformTest::TearDown();
    }
    std::string Contents() {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> OtherEntries() {
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(dir_))
            if (e.path().filename() != "CRASH.INI") names.push_back(e.path().filename());
        return names;
    }

    std::string dir_;
    std::string path_;
};

TEST_F(Win16ProfileCrash, KilledWriterLeavesOldOrNewFile) {
    // Two large contents that differ in one long value: each write replaces the whole file.
    std::string padding;
    for (int i = 0; i < 2000; ++i)
        padding += "key" + std::to_string(i) + "=some padding value " + std::to_string(i) + "\r\n";
    const std::string value_a(100000, 'A');
    const std::string value_b(100000, 'B');
    const std::string content_a = "[pad]\r\n" + padding + "[s]\r\nmarker=" + value_a + "\r\n";
    const std::string content_b = "[pad]\r\n" + padding + "[s]\r\nmarker=" + value_b + "\r\n";
    { std::ofstream(path_, std::ios::binary) << content_a; }

    // Kill points spread over the first few writes of each child, however fast the host
    // (or slow a sanitizer build) makes one write.
    const std::string scratch = dir_ + "/SCRATCH.INI";
    { std::ofstream(scratch, std::ios::binary) << content_a; }
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(win16::profile::WriteString(scratch, false, "s", "marker", value_b.c_str()));
    auto one_write =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    fs::remove(scratch);
    std::mt19937 rng(12345);
    std::uniform_int_distribution<long> delay_us(0, 3 * one_write + 500);
    // 300 kills take a few seconds on an idle machine; the deadline only bounds a loaded or
    // slow one (a sanitizer build forks slowly), where fewer kills still make the point.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int kills = 0, seen_a = 0, seen_b = 0, leftovers = 0;
    while (kills < 300 && std::chrono::steady_clock::now() < deadline) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (unsigned n = 0;; ++n)
                win16::profile::WriteString(path_, false, "s", "marker",
                                            (n % 2 ? value_a : value_b).c_str());
        }
        usleep(static_cast<useconds_t>(delay_us(rng)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ++kills;

        SCOPED_TRACE(::testing::Message() << "kill " << kills);
        std::string now = Contents();
        ASSERT_TRUE(now == content_a || now == content_b)
            << "torn file of " << now.size() << " bytes";
        (now == content_a ? seen_a : seen_b)++;
        win16::ProfileFile parsed = win16::ParseProfile(now);
        win16::ProfileEntry e = parsed.Find("s", "marker");
        ASSERT_TRUE(e);
        EXPECT_EQ(e.value(), now == content_a ? value_a : value_b);
        // A temporary file next to it is never read as the file.
        std::string read(16, '\0');
        SHORT n = win16::profile::GetString(path_, "s", "marker", "", read.data(), 16);
        EXPECT_EQ(read.substr(0, n), std::string(15, now == content_a ? 'A' : 'B'));
        for (const std::string& name : OtherEntries()) {
            EXPECT_EQ(name.front(), '.') << name;
            ++leftovers;
        }
    }
    EXPECT_GE(kills, 50);
    EXPECT_GT(seen_a, 0);
    EXPECT_GT(seen_b, 0);
    RecordProperty("kills", kills);
    RecordProperty("one_write_us", static_cast<int>(one_write));
    RecordProperty("leftover_temp_files_seen", leftovers);

    // The next write removes the dead writers' temporary files.
    ASSERT_TRUE(win16::profile::WriteString(path_, false, "s", "marker", "done"));
    EXPECT_TRUE(OtherEntries().empty());
    win16::ProfileFile done = win16::ParseProfile(Contents());
    EXPECT_EQ(done.Find("s", "marker").value(), "done");
}

} // namespace
