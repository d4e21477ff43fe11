// The tool's output streams: what cannot be written to stdout is a failure.
#include "tools/qzw_tool_world.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

using qzwtest::Lines;
using qzwtest::QzwToolWorld;
using qzwtest::Snapshot;
using qzwtest::ToolRun;

// Output that does not reach stdout (a full device, a closed stdout) is a failure named on
// stderr, never exit status 0 with the output lost; and a closed stdout never lets a file
// that the tool opens (the world's lock, first) take its place and receive the output.
TEST_F(QzwToolWorld, OutputThatCannotBeWrittenIsAFailureAndGoesNowhereElse) {
    struct stat full;
    bool have_full = stat("/dev/full", &full) == 0 && S_ISCHR(full.st_mode);
    const std::string lost = "qzw: the output could not be written whole to stdout";
    struct Row {
        std::string args; // shell text after the tool's --world option
        int status;
        std::string err; // the start of stderr
        std::string out;
        bool needs_full;
    } rows[] = {
        {"where global >/dev/full", 1, lost + ": No space left on device\n", "", true},
        {"--help >/dev/full", 1, lost + ": No space left on device\n", "", true},
        {"call LSTRNCPYQZW @buf:8 hello 8 >/dev/full", 1, lost, "", true},
        {"where global >&-", 1, lost + ": Bad file descriptor\n", "", false},
        {"open-profile DEMO.PRF >&-", 1, lost, "", false},
        {"call LSTRNCPYQZW @buf:8 hello 8 >&-", 1, lost, "", false},
        {"list Terminal >&-", 1, lost, "", false},
        {"set Terminal Emulation VT220 >&-", 0, "", "", false}, // nothing to print
        {"get Terminal Emulation <&- 2>&-", 0, "", "VT220\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        if (row.needs_full && !have_full) continue;
        auto before = Snapshot(world_);
        ToolRun r = Run(row.args);
        EXPECT_EQ(r.status, row.status) << r.err;
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err.rfind(row.err, 0), 0u) << r.err;
        if (!row.err.empty()) {
            EXPECT_EQ(Lines(r.err), 1) << r.err;
        }
        if (row.status != 0) {
            // Only the note of who had the turn changes: the output is in no file.
            auto after = Snapshot(world_);
            std::string lock = after["world.lock"];
            for (const char* text : {"C:\\WINDOWS", "result:", "host SERVER", "Emulation="})
                EXPECT_EQ(lock.find(text), std::string::npos) << text;
            before.erase("world.lock");
            after.erase("world.lock");
            EXPECT_EQ(after, before);
        }
    }
}

} // namespace
