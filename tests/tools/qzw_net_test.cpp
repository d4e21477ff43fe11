// qzw startup, host, addr and myaddr: the sockets library of the sample world, its
// table and the host's resolver, and a library that does not load or start.
#include "support/localhost.h"
#include "tools/qzw_tool_world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
using qzwtest::Lines;
using qzwtest::QzwToolWorld;
using qzwtest::ReadFile;
using qzwtest::Step;
using qzwtest::ToolRun;
using qzwtest::WriteFile;

// The sample's [winsock] table: names (official, alias, any case), dotted text, reverse
// lookups, the local host, and the failures with the sockets error.
TEST_F(QzwToolWorld, SocketsCommandsAnswerFromTheWorldsTableAndNameTheError) {
    const Step steps[] = {
        {"startup", 0, "version 1.1 accepted\n"},
        {"host localhost", 0, "127.0.0.1\n"},
        {"host server.demo.lan", 0, "192.168.1.2\n"},
        {"host SERVER", 0, "192.168.1.2\n"},
        {"host FileServer", 0, "192.168.1.2\n"},
        {"host demopc", 0, "192.168.1.10\n"},
        {"host 10.1.2.3", 0, "10.1.2.3\n"}, // dotted text: no lookup
        {"host nowhere.demo.lan", 1, ""},
        {"host offline.demo.lan", 1, ""}, // a failing lookup gives WSAHOST_NOT_FOUND too
        {"host 255.255.255.255", 1, ""},  // not dotted text to inet_addr: looked up
        {"addr 192.168.1.2", 0, "server.demo.lan\n"},
        {"addr 127.0.0.1", 0, "localhost\n"},
        {"addr 192.168.1.10", 0, "demopc.demo.lan\n"},
        {"addr 10.9.9.9", 1, ""},
        {"myaddr", 0, "192.168.1.10\n"},
    };
    RunSteps(steps, std::size(steps));
    ToolRun r = Run("host nowhere.demo.lan");
    EXPECT_EQ(r.err, "qzw host: nowhere.demo.lan: WSAHOST_NOT_FOUND (11001)\n");
    r = Run("addr 10.9.9.9");
    EXPECT_EQ(r.err, "qzw addr: 10.9.9.9: WSAHOST_NOT_FOUND (11001)\n");
}

// Worlds whose sockets library is missing, refuses, or has no name for the local host.
TEST_F(QzwToolWorld, SocketsCommandsSayWhetherTheLibraryFailedToLoadOrToStart) {
    fs::path dll = world_ / "c/WINDOWS/SYSTEM/WINSOCK.DLL";
    fs::path ini = world_ / "world.ini";
    const std::string sample_ini = ReadFile(ini);
    struct Row {
        const char* what;
        const char* module_file; // nullptr: no WINSOCK.DLL
        const char* ini_from;    // replaced in world.ini by ini_to
        const char* ini_to;
        const char* startup_out;
        const char* message; // part of host's message
    } rows[] = {
        {"no module file", nullptr, "", "", "version 1.1 not accepted\n", "does not load"},
        {"refused load", "[module]\r\nbuiltin=WINSOCK\r\nrefuse=20\r\n", "", "",
         "version 1.1 not accepted\n", "does not load"},
        {"an ordinal missing", "[module]\r\nbuiltin=WINSOCK\r\nlacks=57\r\n", "", "",
         "version 1.1 not accepted\n", "did not accept version 1.1"},
        {"unknown backend", "[module]\r\nbuiltin=WINSOCK\r\n", "backend=table",
         "backend=carrier-pigeon", "version 1.1 not accepted\n", "did not accept version 1.1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove(dll);
        if (row.module_file != nullptr) WriteFile(dll, row.module_file);
        std::string text = sample_ini;
        if (row.ini_from[0] != '\0')
            text.replace(text.find(row.ini_from), std::strlen(row.ini_from), row.ini_to);
        WriteFile(ini, text);
        ToolRun s = Run("startup");
        EXPECT_EQ(s.status, 1);
        EXPECT_EQ(s.out, row.startup_out);
        // A library that does not load is said as such, not only as a refusal.
        EXPECT_EQ(s.err, std::strcmp(row.message, "does not load") == 0
                             ? "qzw startup: WINSOCK.DLL does not load in this world\n"
                             : "");
        for (const char* args : {"host localhost", "addr 127.0.0.1", "myaddr"}) {
            SCOPED_TRACE(args);
            ToolRun r = Run(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(Lines(r.err), 1) << r.err;
            EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        }
    }
    // A local name that the table does not know: no address for it.
    WriteFile(dll, "[module]\r\nbuiltin=WINSOCK\r\n");
    std::string text = sample_ini;
    text.replace(text.find("hostname=DEMOPC"), 15, "hostname=LOST");
    WriteFile(ini, text);
    ToolRun r = Run("myaddr");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Lines(r.err), 1) << r.err;
}

// The machine's own resolver, asked for localhost only.
TEST_F(QzwToolWorld, HostBackendResolvesLocalhost) {
    QZW_SKIP_WITHOUT_LOCALHOST();
    fs::path ini = world_ / "world.ini";
    std::string text = ReadFile(ini);
    text.replace(text.find("backend=table"), 13, "backend=host");
    WriteFile(ini, text);
    ToolRun r = Run("host localhost");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "127.0.0.1\n");
}

// A host whose address has all bits set: WRHOST's failure value, yet a successful lookup.
TEST_F(QzwToolWorld, AnAllOnesAddressIsAnAnswerNotAFailure) {
    fs::path ini = world_ / "world.ini";
    const std::string sample = ReadFile(ini);
    struct Row {
        const char* backend;
        const char* extra_line; // added to [winsock]
        const char* name;
    } rows[] = {
        {"backend=table", "host.9=bcast.demo.lan,255.255.255.255\n", "bcast.demo.lan"},
        {"backend=host", "", "255.255.255.255"}, // numeric: the resolver needs no name service
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.backend);
        std::string text = sample;
        text.replace(text.find("backend=table"), 13, row.backend);
        text += row.extra_line;
        WriteFile(ini, text);
        ToolRun r = Run(std::string("host ") + row.name);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "255.255.255.255\n");
        EXPECT_EQ(r.err, "");
    }
}

} // namespace
