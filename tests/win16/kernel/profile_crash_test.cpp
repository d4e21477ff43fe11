// Crash safety of profile writes: a child process rewrites a large profile file in a loop
// and is killed after each step of a replacement in turn (the platform's hook reports the
// steps as they are done); after every kill the file must be whole, the old contents before
// the rename and the new ones from it on, and its leftover temporary file must neither be
// taken for the file nor survive the next write.
#include "support/fixture.h"
#include "support/temp_dir.h"
#include "win16/kernel/profile.h"
#include "win16/kernel/profile_parser.h"

#include <win16/testing.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// The kill point of a child: its `kill_write`th write (from 0), after `kill_step`.
int g_writes = 0;
int g_kill_write = 0;
win16::testing::ProfileReplaceStep g_kill_step{};

void KillAtTheChosenStep(win16::testing::ProfileReplaceStep step) {
    if (step == g_kill_step && g_writes == g_kill_write) raise(SIGKILL);
    if (step == win16::testing::ProfileReplaceStep::DirectorySynced) ++g_writes;
}

TEST_F(Win16ProfileCrash, KilledWriterLeavesOldOrNewFile) {
    using Step = win16::testing::ProfileReplaceStep;
    // Two large contents that differ in one long value: each write replaces the whole file.
    std::string padding;
    for (int i = 0; i < 2000; ++i)
        padding += "key" + std::to_string(i) + "=some padding value " + std::to_string(i) + "\r\n";
    const std::string value_a(100000, 'A');
    const std::string value_b(100000, 'B');
    const std::string content_a = "[pad]\r\n" + padding + "[s]\r\nmarker=" + value_a + "\r\n";
    const std::string content_b = "[pad]\r\n" + padding + "[s]\r\nmarker=" + value_b + "\r\n";
    { std::ofstream(path_, std::ios::binary) << content_a; }

    // The child writes B, then A, over a file that holds A: each step of its first write
    // (A to B) and of its second (B to A) is a kill point, each one once.
    int kills = 0, leftovers = 0;
    for (int kill_write = 0; kill_write < 2; ++kill_write) {
        for (int s = 0; s < win16::testing::kProfileReplaceSteps; ++s) {
            const Step step = static_cast<Step>(s);
            SCOPED_TRACE(::testing::Message() << "write " << kill_write << ", step " << s);
            // Back to A, through the platform: a write only when the file holds B.
            ASSERT_TRUE(win16::profile::WriteString(path_, false, "s", "marker", value_a.c_str()));
            ASSERT_EQ(Contents(), content_a);
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                g_writes = 0;
                g_kill_write = kill_write;
                g_kill_step = step;
                win16::testing::SetProfileReplaceHook(&KillAtTheChosenStep);
                for (int n = 0; n <= kill_write; ++n)
                    win16::profile::WriteString(path_, false, "s", "marker",
                                                (n % 2 ? value_a : value_b).c_str());
                _exit(1); // not killed
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                << "the child was not killed at its step";
            ++kills;

            // Killed before the rename: the file is what the write began with; from it on,
            // the new contents.
            const bool renamed = step >= Step::Renamed;
            const bool now_b = (kill_write == 0) == renamed;
            std::string now = Contents();
            ASSERT_TRUE(now == content_a || now == content_b)
                << "torn file of " << now.size() << " bytes";
            EXPECT_EQ(now == content_b, now_b);
            win16::ProfileFile parsed = win16::ParseProfile(now);
            win16::ProfileEntry e = parsed.Find("s", "marker");
            ASSERT_TRUE(e);
            EXPECT_EQ(e.value(), now == content_a ? value_a : value_b);
            // A temporary file next to it is never read as the file.
            std::string read(16, '\0');
            SHORT n = win16::profile::GetString(path_, "s", "marker", "", read.data(), 16);
            EXPECT_EQ(read.substr(0, n), std::string(15, now == content_a ? 'A' : 'B'));
            // The dead writer's temporary file is there from its making to the rename; the
            // ones of the writers killed before were taken away by this one's first write.
            std::vector<std::string> others = OtherEntries();
            for (const std::string& name : others)
                EXPECT_EQ(name.front(), '.') << name;
            EXPECT_EQ(others.size(), renamed ? 0u : 1u);
            leftovers += static_cast<int>(others.size());
        }
    }
    RecordProperty("kills", kills);
    RecordProperty("leftover_temp_files_seen", leftovers);

    // Leave a dead writer's temporary file, then: the next write removes it.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        g_writes = 0;
        g_kill_write = 0;
        g_kill_step = Step::Written;
        win16::testing::SetProfileReplaceHook(&KillAtTheChosenStep);
        win16::profile::WriteString(path_, false, "s", "marker", value_b.c_str());
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_EQ(OtherEntries().size(), 1u);
    ASSERT_TRUE(win16::profile::WriteString(path_, false, "s", "marker", "done"));
    EXPECT_TRUE(OtherEntries().empty());
    win16::ProfileFile done = win16::ParseProfile(Contents());
    EXPECT_EQ(done.Find("s", "marker").value(), "done");
}

} // namespace
