// `qzw call`: the export table against the module, every export called on the sample world
// with nothing left behind, the output forms, usage errors, and the tool's exit status.
#include "tools/qzw/call_engine.h"

#include "support/tool_run.h"
#include "support/world_fixture.h"

#include <win16/testing.h>
#include <win16/world.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using qzw::call::Call;
using qzw::call::Export;
using qzw::call::kExportCount;
using qzw::call::kExports;

// Words split at blanks; '...' keeps blanks inside a word.
std::vector<std::string> Words(const std::string& script) {
    // Quotes are dropped and may open in the middle of a word: a'b c'd gives the one word "ab cd".
    // An empty script gives no words, which ParseCalls then reports as a missing export.
    std::vector<std::string> words;
    std::string word;
    // The flag any tells a word that is empty but quoted ('') from a mere run of blanks; testing
    // word.empty() instead would lose such an argument.
    bool quoted = false, any = false;
    for (char c : script) {
        if (c == '\'') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    // The last word has no blank after it to end it, so it is added here.
    if (any) words.push_back(word);
    return words;
}

using Outcome = qzwtest::ToolResult;

// The sample world of `qzw world init`, booted in this process, with QZWUTIL loaded and
// WINSOCK.DLL held as the call command holds it.
class CallTest : public qzwtest::WorldTest {
protected:
    // The world to boot does not exist until the tool has made it, so SetUp boots it by itself
    // after the base class has prepared the directory.
    bool BootDefault() const override { return false; }
    void SetUp() override {
        qzwtest::WorldTest::SetUp();
        // The order matters: the tool writes the world to disk, this process boots it, and only
        // then can modules be loaded from it. Each step is an ASSERT, so a failure stops the
        // set-up before the next step relies on it.
        std::string dir = WorldDir() + "/sample";
        std::string cmd = std::string(QZW_TOOL_PATH) + " world init " + dir + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::string error;
        ASSERT_TRUE(win16::world::Boot(dir, &error)) << error;
        ASSERT_TRUE(LoadQzwutil());
        // GetModuleHandle adds no reference to the module, so TearDown has nothing to release for
        // this handle.
        library_ = GetModuleHandle("QZWUTIL");
        sockets_ = LoadLibrary("WINSOCK.DLL");
        // LoadLibrary reports failure by a value below HINSTANCE_ERROR and not by 0 alone, hence
        // the comparison here and in TearDown.
        ASSERT_GE(sockets_, HINSTANCE_ERROR);
    }
    void TearDown() override {
        // If SetUp stopped early the handle is still 0, which is below HINSTANCE_ERROR, and
        // nothing is freed. The library goes before the base class takes down the world it was
        // loaded in.
        if (sockets_ >= HINSTANCE_ERROR) FreeLibrary(sockets_);
        qzwtest::WorldTest::TearDown();
    }

    // Does in this process what the command does: a script that does not parse gives status 2 with
    // its message and runs nothing; otherwise the status is that of RunCalls. The tests can
    // therefore compare status, out and err as they would for the tool.
    Outcome Run(const std::vector<std::string>& words, bool hex = false) {
        Outcome o;
        std::vector<Call> calls;
        if (!qzw::call::ParseCalls(words, &calls, &o.err)) {
            o.status = 2;
            return o;
        }
        qzw::call::RunOptions options;
        options.hex = hex;
        // Both callbacks write into the local outcome by reference, which holds because they are
        // used only while RunCalls runs. Emitted text brings its own newlines; a failure message
        // comes without one and gets it here.
        options.emit = [&o](const std::string& text) { o.out += text; };
        options.fail = [&o](const std::string& text) { o.err += text + "\n"; };
        o.status = qzw::call::RunCalls(library_, calls, options);
        return o;
    }
    // Scripts given as one string are split by Words, so quoting in the tests follows its rules
    // and not those of a shell.
    Outcome Run(const std::string& script, bool hex = false) { return Run(Words(script), hex); }

    // Both stay 0 until SetUp has reached them. RunCalls looks its routines up in library_;
    // sockets_ is kept only to hold the reference that TearDown gives back.
    HINSTANCE library_ = 0;
    HINSTANCE sockets_ = 0;
};

// The table and the module are compared in both directions: the first loop finds rows that the
// module does not bear out, the second finds exports that have no row.
TEST_F(CallTest, TableHasEveryExportOfTheModuleByNameAndOrdinal) {
    std::set<WORD> ordinals;
    for (std::size_t i = 0; i < kExportCount; ++i) {
        const Export& e = kExports[i];
        SCOPED_TRACE(e.name);
        // The second member of the insert result is false when the ordinal was there already, so
        // two rows with one ordinal fail here.
        EXPECT_TRUE(ordinals.insert(e.ordinal).second) << "ordinal twice";
        FARPROC by_name = GetProcAddress(library_, e.name);
        EXPECT_NE(by_name, nullptr);
        // MAKEINTRESOURCE puts the ordinal where a name pointer is expected, and GetProcAddress
        // then looks up by number. Both ways must lead to the same routine, or name and ordinal in
        // the row belong to different exports.
        EXPECT_EQ(GetProcAddress(library_, MAKEINTRESOURCE(e.ordinal)), by_name);
        // Addresses are compared, not contents: FindExport must return the row of the table
        // itself, by name and by the # form alike.
        EXPECT_EQ(qzw::call::FindExport(e.name), &e);
        EXPECT_EQ(qzw::call::FindExport("#" + std::to_string(e.ordinal)), &e);
    }
    // ... and nothing the module exports is missing from it.
    for (unsigned ordinal = 1; ordinal <= 65535; ++ordinal) {
        // Ordinals are 16-bit and start at 1, so the loop tries the whole range. Its counter is
        // wider than a WORD, which would wrap from 65535 to 0 and never end the loop.
        if (GetProcAddress(library_, MAKEINTRESOURCE(ordinal)) != nullptr) {
            EXPECT_EQ(ordinals.count(WORD(ordinal)), 1u) << "ordinal " << ordinal;
        }
    }
    // Names are found without regard to case.
    EXPECT_EQ(qzw::call::FindExport("getinistringqzw"), qzw::call::FindExport("#84"));
}

// Scripts that between them call every export, each leaving the census as it found it.
const char* const kEveryExport[] = {
    "_WEP 0",
    "GETGLOBALPATHQZW @buf:128 128",
    "GETGLOBALINISTRINGQZW Terminal Emulation x @buf:32 32",
    "GETGLOBALINIINTQZW Terminal Columns 0",
    "GETLOCALPATHQZW @buf:128 128",
    "WRITEINISTRINGQZW Terminal Emulation VT220 --then GETINISTRINGQZW Terminal Emulation x "
    "@buf:32 32",
    "WRITEINIINTQZW Terminal Rows 25 --then GETINIINTQZW Terminal Rows 0",
    "WRITEPROFILESTRINGQZW Terminal Bell on --then GETPROFILESTRINGQZW Terminal Bell x @buf:8 8 "
    "@null @null",
    "WRITEPROFILEINTQZW Terminal Rows 24 --then LWRITEPROFILEINTQZW Terminal Rows 23 0 "
    "--then GETPROFILEINTQZW Terminal Rows 0 @null @null",
    "WRITEAPPWINDOWSIZEQZW Terminal 10,20,650,500 --then LWRITEWINDOWSIZEQZW Main 1,2,3,4 0 "
    "--then GETAPPWINDOWSIZEQZW Terminal 0,0,0,0 --then LGETWINDOWSIZEQZW Main 0,0,0,0 0",
    "GETALLPATHSQZW PROFILE @buf:256 256 --then GETKEYSTRINGQZW SCRIPTS @buf:256 256",
    "WRITEINISTRINGQZW Paths PROFILE C:\\PROFILES --then ADDPATHTOINIQZW PROFILE C:\\NEW "
    "--then REMOVEPATHFROMINIQZW PROFILE C:\\NEW",
    "SEARCHFORITEMINBUFFERQZW a;b;c b ;",
    "GETFILELOCATIONQZW DEMO.PRF PROFILE @buf:128 128",
    "OPENPROFILEQZW DEMO.PRF 0 --then OPENSCRIPTQZW LOGIN.SCR 0",
    "GETFIRSTWRITEABLEPATHQZW PROFILE @buf:128 128 --then GET1STWRTNETPATHQZW PROFILE "
    "@buf:128 128",
    "LSTRNCPYQZW @buf:16 abc 16 --then LSTRNCATQZW @1.1 def 16",
    "LSTRCHRQZW hello 0x6C --then LSTRRCHRQZW hello 0x6C --then LSTRSTRQZW hello ll",
    "LSTRNCMPQZW abc abd 3 --then LSTRNCMPIQZW ABC abc 3 --then STRINGTOINTQZW ff 16",
    "LISSPACEQZW 32 --then LFIRSTSPACEQZW 'ab cd' --then LSKIPSPACEQZW '  ab' --then "
    "LLASTSPACEQZW 'ab cd '",
    "LSTRTOKQZW a,b , --then LSTRTOKQZW @1.1 ,",
    "GETRESOURCESQZW QZWDEU.DLL 0 --then LOADFILTERQZW @1 102 @buf:64 64 --then "
    "FREERESOURCESQZW 0 @1",
    "GETRESOURCESQZW QZWDEU.DLL 0 --then FREERESOURCESANDWINSOCKQZW 0 @1",
    "_LWSPRINTFQZW @buf:64 '%2%s has %1%d files' i:5 s:DISK",
    "BSETQZW @buf:8 0x41 4 --then BCOPYQZW abc @buf:4 3 --then BCOMPAREQZW abc abd 3 --then "
    "BZEROQZW @buf:4 4",
    "GETGLOBALMEMORYQZW 32 --then FREEGLOBALMEMORYQZW @1",
    "FILEOPENQZW C:\\PROFILES\\LOCAL.PRF 0 --then FILEGETCQZW @1 --then FILEGETSQZW @buf:80 80 @1 "
    "--then FILECLOSEQZW @1",
    "SEARCHFORSTRINGBYKEYSQZW color background F:\\PROFILES\\DEMO.PRF @null @buf:64 64",
    "QSORT1QZW @null 1 @null @null --then QSORT2QZW @null 3 3 @null @null --then SHELLSORT1QZW "
    "@buf:4 0 @null @null --then SHELLSORT2QZW @null 5 2 @null @null",
    "LOADCTL3DV2DLL --then CTL3D_REGISTER 0 --then CTL3D_AUTOSUBCLASS 0 --then "
    "CTL3D_SUBCLASSDLGEX 0 0 --then CTL3D_SUBCLASSCTL 0 --then CTL3D_COLORCHANGE --then "
    "CTL3D_DLGFRAMEPAINT 0 0 0 0 --then CTL3D_UNREGISTER 0 --then UNLOADCTL3DV2DLL",
    "CENTERPOPUPQZW 0 0 1 --then ABOUTDP 0 0 0 0 --then ABOUTQZW 0 'Demo Suite v4.1' 0",
    "WINSOCKSTARTUP --then WRHOSTENT server @null 0 --then WRHOST SERVER @null --then WRADDR "
    "192.168.1.2 @null --then GETMYIPADDR",
};

// Each script runs on its own and must succeed, report nothing and return the count of live blocks
// to what it was. The names gathered on the way show at the end whether an export was left out.
TEST_F(CallTest, EveryExportCanBeCalledAndLeavesNothingBehind) {
    std::set<std::string> called;
    for (const char* script : kEveryExport) {
        SCOPED_TRACE(script);
        std::vector<Call> calls;
        std::string error;
        // This parse serves only to learn which exports the script names; Run parses the words
        // again for the calls it makes.
        ASSERT_TRUE(qzw::call::ParseCalls(Words(script), &calls, &error)) << error;
        for (const Call& c : calls)
            called.insert(c.target->name);
        // Taken just before the run, so blocks that the fixture or the loaded modules hold are in
        // both counts and cancel out.
        std::size_t before = win16::testing::LiveBlockCount();
        Outcome o = Run(script);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(win16::testing::LiveBlockCount(), before);
    }
    // A row added to the table without a script fails here, so a new export needs an entry in
    // kEveryExport as well.
    for (std::size_t i = 0; i < kExportCount; ++i)
        EXPECT_EQ(called.count(kExports[i].name), 1u)
            << kExports[i].name << " is never called: give it a script in kEveryExport";
}

TEST_F(CallTest, OutputShowsTheResultAndEachArgumentAsTheCallLeftIt) {
    struct Row {
        const char* script;
        const char* out;
    } rows[] = {
        // A pointer into an argument; the buffer as the routine left it.
        {"LSTRNCPYQZW @buf:8 hello 8", "result: arg1+0\narg1: \"hello\"\narg2: \"hello\"\n"},
        // A copy cut short leaves no NUL in the buffer's bytes.
        {"LSTRNCPYQZW @buf:3 hello 3", "result: arg1+0\narg1: \"hel\" (no NUL)\narg2: \"hello\"\n"},
        {"LSTRCHRQZW hello 0x7A", "result: null\narg1: \"hello\"\n"},
        // Integers as the export's type reads them.
        {"LSTRNCMPQZW abc abd 3", "result: -1\narg1: \"abc\"\narg2: \"abd\"\n"},
        {"STRINGTOINTQZW 7fff 16", "result: 32767\narg1: \"7fff\"\n"},
        {"BSETQZW @buf:4 0x41 1", "result: 1\narg1: \"A\\xCC\\xCC\\xCC\" (no NUL)\n"},
        // C escapes, and the text that @@ keeps.
        {"LSTRNCPYQZW @buf:16 'a\"b\\\tc' 16",
         "result: arg1+0\narg1: \"a\\\"b\\\\\\tc\"\narg2: \"a\\\"b\\\\\\tc\"\n"},
        {"LSKIPSPACEQZW @@x", "result: arg1+0\narg1: \"@x\"\n"},
        // A position cell and where it points after the call.
        {"LSTRTOKQZW a,b , --then LSTRTOKQZW @1.1 , --then LSTRTOKQZW @1.1 ,",
         "call 1: LSTRTOKQZW\nresult: arg1+0\narg1: \"a\"\n*arg1: arg1+2\narg2: \",\"\n"
         "call 2: LSTRTOKQZW\nresult: arg1+2\narg1: \"a\"\n*arg1: arg1+3\narg2: \",\"\n"
         "call 3: LSTRTOKQZW\nresult: null\narg1: \"a\"\n*arg1: arg1+3\narg2: \",\"\n"},
        // One buffer through two calls.
        {"LSTRNCPYQZW @buf:8=x abc 8 --then LSTRNCATQZW @1.1 def 8",
         "call 1: LSTRNCPYQZW\nresult: arg1+0\narg1: \"abc\"\narg2: \"abc\"\n"
         "call 2: LSTRNCATQZW\nresult: arg1+0\narg1: \"abcdef\"\narg2: \"def\"\n"},
        {"WRITEAPPWINDOWSIZEQZW T 1,-2,3,4 --then GETAPPWINDOWSIZEQZW T 9,9,9,9",
         "call 1: WRITEAPPWINDOWSIZEQZW\nresult: 1\narg1: \"T\"\n"
         "call 2: GETAPPWINDOWSIZEQZW\nresult: 4\narg1: \"T\"\narg2: 1,-2,3,4\n"},
        // The variadic tail.
        {"_LWSPRINTFQZW @buf:32 '%3%c%2%ld%1%s' s:ab l:-70000 c:z",
         "result: 9\narg1: \"z-70000ab\"\narg2: \"%3%c%2%ld%1%s\"\narg3: \"ab\"\n"},
        // Addresses, the host entry, and the block that takes the official name.
        {"WINSOCKSTARTUP --then WRHOSTENT SERVER @null 7 --then WRHOSTENT 10.0.0.1 @null 7",
         "call 1: WINSOCKSTARTUP\nresult: 1\n"
         "call 2: WRHOSTENT\nresult: host \"server.demo.lan\" 192.168.1.2 alias \"SERVER\" "
         "alias \"fileserver\"\narg1: \"server.demo.lan\"\narg3: 7 (7.0.0.0)\n"
         "call 3: WRHOSTENT\nresult: null\narg1: \"10.0.0.1\"\narg3: 16777226 (10.0.0.1)\n"},
        {"WRHOST nowhere @null", "result: 4294967295 (255.255.255.255)\narg1: \"nowhere\"\n"},
        // Digits are a host name too, in a block of their own.
        {"WINSOCKSTARTUP --then WRHOST 123 @null",
         "call 1: WINSOCKSTARTUP\nresult: 1\ncall 2: WRHOST\nresult: 2063597568 (0.0.0.123)\n"
         "arg1: \"123\"\n"},
        {"QSORT1QZW @null 0 @null @null", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        Outcome o = Run(row.script);
        EXPECT_EQ(o.status, 0) << o.err;
        // The whole output is compared, so a change in the order of the lines, the quoting or the
        // numbering of calls shows as a failure, not only a wrong result.
        EXPECT_EQ(o.out, row.out);
    }
    // Hex shows the buffer to its full size where the text form stops at the NUL: "ab" and its NUL
    // fill three of the five bytes, the call changes the first to 7a, and the last two keep the
    // fill.
    Outcome hex = Run("BSETQZW @buf:5=ab 0x7A 1", true);
    EXPECT_EQ(hex.out, "result: 1\narg1: 7a 62 00 cc cc\n");
}

// A stand-in module whose one export runs a modal dialog with an OK button until it is
// cancelled or confirmed, as the About box does.
BOOL CALLBACK ModalDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    // Either button ends the dialog with its own id, so the value that comes back tells how it was
    // closed: 1 for IDOK, 2 for IDCANCEL.
    if (message == WM_COMMAND && (wParam == IDCANCEL || wParam == IDOK)) {
        EndDialog(dialog, SHORT(wParam));
        return TRUE;
    }
    // True for WM_INITDIALOG lets the dialog manager set the focus itself; false for the rest
    // leaves those messages to its default handling.
    return message == WM_INITDIALOG;
}
// Builds a 16-bit dialog template in memory, runs it and returns the id that ended it. The call
// does not return until something closes the dialog, so the runner has to do that when no user is
// there.
SHORT WINAPI MODALQZW() {
    std::string t;
    // The template is a packed run of bytes with the low byte of each word first. Appending byte
    // by byte avoids the padding that a struct could bring in.
    auto word = [&t](WORD w) { t += char(LOBYTE(w)), t += char(HIBYTE(w)); };
    auto dword = [&](DWORD d) { word(LOWORD(d)), word(HIWORD(d)); };
    dword(WS_POPUP | WS_DLGFRAME); // one item, at 10,10, 120 x 80; no menu, class, caption
    // The number of items is a single byte in this format; a word here would shift all that
    // follows.
    t += char(1);
    for (WORD w : {10, 10, 120, 80})
        word(w);
    // Three empty strings, each no more than its NUL, stand for menu, class and caption in that
    // order.
    t += std::string(3, '\0');
    // The button's item starts with its place, its size and its id. The id IDOK is what arrives in
    // wParam when the button is pressed.
    for (WORD w : {45, 60, 30, 15, IDOK})
        word(w);
    dword(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
    // Class and text each need their NUL, and the last zero byte says that no creation data
    // follows. The NULs are added as characters because a string literal would be cut at the first
    // one.
    t += std::string("Button") + '\0' + "OK" + '\0' + '\0';
    // The indirect dialog call takes a global memory handle and not a pointer, so the bytes are
    // copied into a block, which is unlocked again before the handle is passed on.
    HGLOBAL block = GlobalAlloc(GHND, DWORD(t.size()));
    std::memcpy(GlobalLock(block), t.data(), t.size());
    GlobalUnlock(block);
    SHORT result = DialogBoxIndirectParam(0, block, 0, &ModalDialogProc, 0);
    // The block is freed only after the dialog has ended, since the template has to last while the
    // dialog is made from it.
    GlobalFree(block);
    return result;
}
// The one export has ordinal 1, and the hand-made row in the test below has to give the same name
// and ordinal.
const win16::BuiltinExport kModalExports[] = {{1, "MODALQZW", (FARPROC)&MODALQZW}};
const win16::BuiltinModule kModalModule = {"CALLMODAL", kModalExports, 1, nullptr,
                                           nullptr,     nullptr,       0};
// The constant exists for the sake of its initialiser, which registers the module during static
// initialisation, before a test can load it. The module and its export table are at namespace
// scope, so the registered pointer stays valid.
const bool kModalRegistered = [] {
    win16::RegisterBuiltinModule(&kModalModule);
    return true;
}();

// Two calls to a routine that waits in a dialog must both come back, with no window left and no
// hook still in place.
TEST_F(CallTest, ADialogThatACallOpensIsClosed) {
    // The file in the sample world is only a stub: its builtin line names the registered module,
    // which is how LoadLibrary reaches the code in this test.
    WriteHostFile("sample/c/APPS/CALLMODAL.DLL", "[module]\nbuiltin=CALLMODAL\n");
    HINSTANCE modal = LoadLibrary("CALLMODAL.DLL");
    ASSERT_GE(modal, HINSTANCE_ERROR);
    // MODALQZW is not in kExports, so its row is written by hand. The calls hold a pointer to this
    // row, and it has to outlive them. It takes no arguments, hence the null parameter list and
    // the count 0.
    const qzw::call::Export row = {"MODALQZW",
                                   1,
                                   qzw::call::Kind::Int16,
                                   nullptr,
                                   0,
                                   false,
                                   &qzw::call::Invoke<decltype(&MODALQZW)>};
    // Two calls of the same routine show that closing works again after the first dialog and not
    // just once.
    std::vector<Call> calls(2);
    calls[0].target = calls[1].target = &row;
    std::string out;
    qzw::call::RunOptions options;
    options.emit = [&out](const std::string& text) { out += text; };
    EXPECT_EQ(qzw::call::RunCalls(modal, calls, options), 0);
    // A result of 2 shows that the dialog was cancelled; confirming it would have given 1.
    EXPECT_EQ(out, "call 1: MODALQZW\nresult: 2\ncall 2: MODALQZW\nresult: 2\n") << "IDCANCEL";
    EXPECT_EQ(win16::testing::LiveWindowCount(), 0u);
    EXPECT_FALSE(win16::world::RunIdleHook()) << "the hook goes with the calls";
    FreeLibrary(modal);
}

TEST_F(CallTest, AWritePastAnArgumentIsReported) {
    // The count lets the copy run past the four bytes given.
    Outcome o = Run("LSTRNCPYQZW @buf:4 hello 8 --then LISSPACEQZW 32");
    // The copy fills its count of 8, so it writes four bytes beyond the buffer. That is found
    // after the call, when the script is already running, and so the status is 1 and not the 2 of
    // a usage error.
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "LSTRNCPYQZW wrote past the 4 bytes of argument 1\n");
    EXPECT_EQ(o.out.find("call 2"), std::string::npos) << "the script stops there";
}

// A block that a routine frees is shown as freed, never read, written or freed again (the
// whole block read back would be a use after free), and a later call cannot be given it.
TEST_F(CallTest, ABlockTheCallFreedIsReportedAndNeverTouchedAgain) {
    // Freeing a block is not an error in itself: it is shown and the status stays 0. Only a later
    // argument that refers to the block fails, with status 1, and the output of the calls before
    // it remains. In the fourth script 0x62 is found at arg1+1, and freeing through that pointer
    // is traced back to the block as @1.1.
    struct Row {
        const char* script;
        int status;
        const char* out;
        const char* err;
    } rows[] = {
        {"FREEGLOBALMEMORYQZW @buf:256", 0, "result: 0\narg1: freed\n", ""},
        // Larger than the pages a freed block keeps.
        {"FREEGLOBALMEMORYQZW @buf:65535", 0, "result: 0\narg1: freed\n", ""},
        {"FREEGLOBALMEMORYQZW @buf:256 --then BSETQZW @1.1 0x41 4", 1,
         "call 1: FREEGLOBALMEMORYQZW\nresult: 0\narg1: freed\n",
         "BSETQZW argument 1: @1.1 is a block that call 1 freed\n"},
        // Freed through a pointer into it that an earlier call returned.
        {"LSTRCHRQZW @buf:8=abc 0x62 --then FREEGLOBALMEMORYQZW @1 --then LISSPACEQZW 32", 0,
         "call 1: LSTRCHRQZW\nresult: arg1+1\narg1: 61 62 63 00 cc cc cc cc\n"
         "call 2: FREEGLOBALMEMORYQZW\nresult: 0\n@1.1: freed\n"
         "call 3: LISSPACEQZW\nresult: 1\n",
         ""},
        {"LSTRNCPYQZW @buf:8 ab 8 --then FREEGLOBALMEMORYQZW @1.1 --then LSTRNCATQZW @1.1 c 8", 1,
         "call 1: LSTRNCPYQZW\nresult: arg1+0\narg1: 61 62 00 00 00 00 00 00\narg2: 61 62 00\n"
         "call 2: FREEGLOBALMEMORYQZW\nresult: 0\narg1: freed\n",
         "LSTRNCATQZW argument 1: @1.1 is a block that call 2 freed\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        std::size_t before = win16::testing::LiveBlockCount();
        Outcome o = Run(row.script, /*hex=*/true); // whole blocks shown: any read would show
        EXPECT_EQ(o.status, row.status);
        EXPECT_EQ(o.out, row.out);
        EXPECT_EQ(o.err, row.err);
        // The count would come out higher if a block were left behind, and lower if something were
        // freed that the script did not allocate.
        EXPECT_EQ(win16::testing::LiveBlockCount(), before);
    }
}

// Storage from an earlier call, given where a string is read, must hold a NUL by then.
TEST_F(CallTest, StorageReadAsAStringMustHoldANul) {
    // The first copy leaves "abc" and NULs in the 8 bytes; the second call then sets all 8 to
    // 0x41, so no NUL is left. Parsing cannot foresee this, and the check has to wait until call 3
    // is due.
    Outcome o = Run("LSTRNCPYQZW @buf:8 abc 8 --then BSETQZW @1.1 0x41 8 --then "
                    "LSTRNCATQZW @1.1 x 4");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "LSTRNCATQZW argument 1: @1.1 holds no NUL in its 8 bytes, and the "
                     "routine reads a string\n");
    EXPECT_EQ(o.out.find("call 3"), std::string::npos) << "nothing of call 3 runs";
    // The counterpart: the same storage with its NUL still there is accepted, so the refusal above
    // comes from the contents and not from reusing a buffer.
    Outcome held = Run("LSTRNCPYQZW @buf:8 abc 8 --then LSTRNCATQZW @1.1 x 8");
    EXPECT_EQ(held.status, 0) << held.err;
}

// The script covers a buffer, storage reused from an earlier call and a host lookup, so that
// faults can strike in different places. The lambda is run anew for each fault, with kind and n
// naming it in the failure text.
TEST_F(CallTest, ArgumentMemoryFaultsFreeEverything) {
    qzwtest::SweepFaults([&](const char* kind, unsigned n) {
        Outcome o = Run("LSTRNCPYQZW @buf:8 abc 8 --then LSTRNCATQZW @1.1 de 8 --then "
                        "WRHOST SERVER @null");
        // When the fault struck, a call may still have managed (0) or have been reported as failed
        // (1). A 2 would mean that a correct script was refused as a usage error. When no fault
        // struck, the run has to succeed.
        if (win16::testing::FaultFired()) {
            EXPECT_TRUE(o.status == 0 || o.status == 1) << kind << " " << n;
        } else {
            EXPECT_EQ(o.status, 0) << o.err;
        }
    });
}

// Only ParseCalls is used here, so these mistakes are found before any routine is called. The
// messages are compared in full because they have to name the export, the argument and the form
// that was expected.
TEST_F(CallTest, UsageErrorsNameTheArgument) {
    // The limits are tried just beyond their edges: 65536 and -32769 for a 16-bit argument, which
    // takes signed and unsigned values alike, 65536 for a buffer size, and "abc" in 3 bytes, where
    // its NUL makes it 4.
    struct Row {
        const char* script;
        const char* error;
    } rows[] = {
        {"", "no export given"},
        {"NOSUCHQZW", "no export is named NOSUCHQZW"},
        {"#9999", "no export has the ordinal 9999"},
        {"LISSPACEQZW 1 --then", "--then without an export after it"},
        {"LSTRNCPYQZW @buf:4 x",
         "LSTRNCPYQZW takes 3 arguments (destination source count), 2 given"},
        {"GETMYIPADDR 1", "GETMYIPADDR takes 0 arguments, 1 given"},
        {"LSTRNCPYQZW text x 3",
         "LSTRNCPYQZW argument 1 (destination): \"text\" given; expected an output buffer: "
         "@buf:N, @buf:N=TEXT or @null"},
        {"LSTRNCPYQZW @buf:3=abc x 3",
         "LSTRNCPYQZW argument 1 (destination): \"@buf:3=abc\": the text and its NUL take 4 "
         "bytes, more than 3"},
        {"LSTRNCPYQZW @buf:65536 x 3",
         "LSTRNCPYQZW argument 1 (destination): \"@buf:65536\": expected @buf:N or "
         "@buf:N=TEXT, N from 0 to 65535"},
        {"LISSPACEQZW 65536",
         "LISSPACEQZW argument 1 (code): \"65536\" given; expected an integer from -32768 to "
         "65535"},
        {"LISSPACEQZW -32769",
         "LISSPACEQZW argument 1 (code): \"-32769\" given; expected an integer from -32768 to "
         "65535"},
        {"LISSPACEQZW 12a",
         "LISSPACEQZW argument 1 (code): \"12a\" given; expected an integer from -32768 to "
         "65535"},
        {"GETGLOBALMEMORYQZW 0x100000000",
         "GETGLOBALMEMORYQZW argument 1 (size): \"0x100000000\" given; expected an integer "
         "from -2147483648 to 4294967295"},
        {"LISSPACEQZW @null",
         "LISSPACEQZW argument 1 (code): @null given; expected an integer from -32768 to "
         "65535"},
        {"WRITEAPPWINDOWSIZEQZW T 1,2,3",
         "WRITEAPPWINDOWSIZEQZW argument 2 (rect): \"1,2,3\": expected L,T,R,B, each from "
         "-32768 to 32767"},
        {"QSORT1QZW @null 2 x @null",
         "QSORT1QZW argument 3 (compare): \"x\" given; expected @null (procedures cannot be "
         "given)"},
        {"LSKIPSPACEQZW @foo",
         "LSKIPSPACEQZW argument 1 (text): \"@foo\" is no form of this kind; expected a text, "
         "@null or @buf:N=TEXT"},
        // A buffer without a NUL where the routine reads a string.
        {"WRITEINISTRINGQZW A k @buf:8",
         "WRITEINISTRINGQZW argument 3 (value): \"@buf:8\": no text in it, and the routine "
         "reads a string here; expected @buf:N=TEXT"},
        {"LSTRNCATQZW @buf:3 abc 5",
         "LSTRNCATQZW argument 1 (destination): \"@buf:3\": no text in it, and the routine "
         "reads a string here; expected @buf:N=TEXT"},
        {"LSTRNCATQZW abc abc 5",
         "LSTRNCATQZW argument 1 (destination): \"abc\" given; expected a buffer holding a "
         "text: @buf:N=TEXT or @null"},
        {"LISSPACEQZW @1", "LISSPACEQZW argument 1 (code): @1: there is no call 1 before this one"},
        {"LSTRCHRQZW a 1 --then LISSPACEQZW @1",
         "LISSPACEQZW argument 1 (code): @1: the result of LSTRCHRQZW does not fit; expected an "
         "integer from -32768 to 65535"},
        {"LISSPACEQZW 1 --then LSTRTOKQZW @1.1 ,",
         "LSTRTOKQZW argument 1 (position): @1.1: argument 1 of LISSPACEQZW holds no storage of "
         "this kind; expected the text to walk, or @null"},
        {"LSKIPSPACEQZW a --then LSKIPSPACEQZW @1.2",
         "LSKIPSPACEQZW argument 1 (text): @1.2: LSKIPSPACEQZW has no argument 2"},
        {"_LWSPRINTFQZW @buf:8 %1%d x:1",
         "_LWSPRINTFQZW argument 3: \"x:1\": unknown type 'x' (use i l c s f)"},
        {"_LWSPRINTFQZW @buf:8 %1%d i:70000",
         "_LWSPRINTFQZW argument 3: \"i:70000\": expected i: and an integer from -32768 to "
         "65535"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        // Fresh for each row, so that neither calls nor a message from the row before can make
        // this one pass.
        std::vector<Call> calls;
        std::string error;
        EXPECT_FALSE(qzw::call::ParseCalls(Words(row.script), &calls, &error));
        EXPECT_EQ(error, row.error);
    }
}

// The formatter reads its tail with the types its format gives: an argument it would read
// that is missing, or of another type than its conversion reads, is refused before anything
// runs. Arguments beyond those it reads are left unread, as by `qzw format`.
TEST_F(CallTest, TheFormatTailMustGiveWhatTheFormatReads) {
    // A format beyond the formatter's buffers is refused as `qzw format` refuses it: the
    // routine would read it cut, or leave its arguments unordered.
    const std::string too_large =
        "_LWSPRINTFQZW argument 2 (format): the format is too large for the formatter, which "
        "would cut it or leave its arguments unordered: at most 599 bytes once the positions "
        "are taken out (594 if the format has an error), 100 conversions, 99 argument words to "
        "reorder";
    // A double takes four 16-bit words, so 26 of them pass the limit of 99 words while 24 would
    // make 96 and fit. The format is short and has few conversions, so no other limit is touched.
    std::string reversed = "'"; // 26 doubles, last first: 104 words to reorder
    for (int p = 26; p >= 1; --p)
        reversed += "%" + std::to_string(p) + "%f";
    reversed += "'";
    // One number for each position, so that the row cannot be refused for a missing argument
    // instead of for its size.
    for (int p = 1; p <= 26; ++p)
        reversed += " f:1";
    // With the positions taken out each conversion is two bytes, 202 in all and well under 599, so
    // the count of conversions alone is what passes the limit. One argument is enough, as they all
    // read position 1.
    std::string conversions; // 101, all of position 1
    for (int k = 0; k < 101; ++k)
        conversions += "%1%d";
    // The longest format that is still accepted; the rows with 600 bytes are one beyond it.
    const std::string fits(599, 'a');
    // An empty error means that the row has to parse and run. A format such as "%d", which names
    // no position, counts as one with an error: it reads its arguments in the given order and has
    // the lower limit of 594, which "%d" and 593 letters pass by one byte.
    struct Row {
        std::string script;
        std::string error; // "" when it runs
        std::string out;
    } rows[] = {
        {"_LWSPRINTFQZW @buf:1100 " + std::string(600, 'a'), too_large, ""},
        {"_LWSPRINTFQZW @buf:1100 @buf:700=" + std::string(600, 'a'), too_large, ""},
        {"_LWSPRINTFQZW @buf:1100 %d" + std::string(593, 'a') + " i:1", too_large, ""},
        {"_LWSPRINTFQZW @buf:1100 " + conversions + " i:1", too_large, ""},
        {"_LWSPRINTFQZW @buf:1100 " + reversed, too_large, ""},
        {"_LWSPRINTFQZW @buf:600 " + fits, "",
         "result: 599\narg1: \"" + fits + "\"\narg2: \"" + fits + "\"\n"},
        {"_LWSPRINTFQZW @buf:32 '%1%d %2%s' i:5",
         "_LWSPRINTFQZW argument 4: missing; the format names 2 arguments, 1 given", ""},
        {"_LWSPRINTFQZW @buf:32 %1%d",
         "_LWSPRINTFQZW argument 3: missing; the format names 1 argument, 0 given", ""},
        // A bad format reads the arguments in the given order.
        {"_LWSPRINTFQZW @buf:32 '%d %s' i:5",
         "_LWSPRINTFQZW argument 4: missing; the format reads 2 arguments, 1 given", ""},
        {"_LWSPRINTFQZW @buf:32 %1%s i:5",
         "_LWSPRINTFQZW argument 3: the format reads a string (s:) here; a 16-bit integer or "
         "character (i: or c:) given",
         ""},
        {"_LWSPRINTFQZW @buf:32 %1%d s:x",
         "_LWSPRINTFQZW argument 3: the format reads a 16-bit integer or character (i: or c:) "
         "here; a string (s:) given",
         ""},
        // Argument 1 is the one that position 1 names.
        {"_LWSPRINTFQZW @buf:32 '%2%s %1%d' s:x i:5",
         "_LWSPRINTFQZW argument 3: the format reads a 16-bit integer or character (i: or c:) "
         "here; a string (s:) given",
         ""},
        {"_LWSPRINTFQZW @buf:32 '%d %s' i:5 i:6",
         "_LWSPRINTFQZW argument 4: the format reads a string (s:) here; a 16-bit integer or "
         "character (i: or c:) given",
         ""},
        {"_LWSPRINTFQZW @buf:32 %1%ld i:5",
         "_LWSPRINTFQZW argument 3: the format reads a 32-bit integer (l:) here; a 16-bit "
         "integer or character (i: or c:) given",
         ""},
        {"_LWSPRINTFQZW @buf:32 %1%d l:5",
         "_LWSPRINTFQZW argument 3: the format reads a 16-bit integer or character (i: or c:) "
         "here; a 32-bit integer (l:) given",
         ""},
        {"_LWSPRINTFQZW @buf:32 %1%f i:1",
         "_LWSPRINTFQZW argument 3: the format reads a number (f:) here; a 16-bit integer or "
         "character (i: or c:) given",
         ""},
        {"_LWSPRINTFQZW @buf:32 @buf:8=%1%s i:5",
         "_LWSPRINTFQZW argument 3: the format reads a string (s:) here; a 16-bit integer or "
         "character (i: or c:) given",
         ""},
        {"_LWSPRINTFQZW @buf:32 '%1%d %2%f' c:A f:0.5", "",
         "result: 11\narg1: \"65 0.500000\"\narg2: \"%1%d %2%f\"\n"},
        {"_LWSPRINTFQZW @buf:32 %1%d i:5 s:x i:6", "",
         "result: 1\narg1: \"5\"\narg2: \"%1%d\"\narg4: \"x\"\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        std::vector<Call> calls;
        std::string error;
        // Success is expected exactly where the row has no error text, so a row that is wrongly
        // accepted fails as well as one wrongly refused.
        EXPECT_EQ(qzw::call::ParseCalls(Words(row.script), &calls, &error), row.error.empty());
        EXPECT_EQ(error, row.error);
        // A refused row has no calls to run, so its out field stays empty and is not looked at.
        if (!row.error.empty()) continue;
        Outcome o = Run(row.script);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, row.out);
    }

    // A format that an earlier call left is checked when its call comes: that call is not
    // made, and nothing is left behind.
    std::size_t before = win16::testing::LiveBlockCount();
    // The format is the text that call 1 copies into its buffer, which parsing cannot know. The
    // same mismatch that gives a usage error when the format is written out therefore shows up
    // only during the run, with status 1.
    Outcome later = Run("LSTRNCPYQZW @buf:8 %1%s 8 --then _LWSPRINTFQZW @buf:32 @1.1 i:5");
    EXPECT_EQ(later.status, 1);
    // The output ends with call 1: the second call is refused before even its heading is written.
    EXPECT_EQ(later.out, "call 1: LSTRNCPYQZW\nresult: arg1+0\narg1: \"%1%s\"\narg2: \"%1%s\"\n");
    EXPECT_EQ(later.err, "_LWSPRINTFQZW argument 3: the format reads a string (s:) here; a "
                         "16-bit integer or character (i: or c:) given\n");
    EXPECT_EQ(win16::testing::LiveBlockCount(), before);
    // The size limit is checked late in the same way: 600 letters fit the 700-byte buffer but are
    // one more than the formatter takes.
    Outcome cut = Run("LSTRNCPYQZW @buf:700 " + std::string(600, 'a') +
                      " 700 --then _LWSPRINTFQZW @buf:1100 @1.1");
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err, too_large + "\n");
    EXPECT_EQ(win16::testing::LiveBlockCount(), before);
}

// --- The tool itself --------------------------------------------------------------------

// The tool boots the world this process has booted: it runs while this process gives up
// the machine's turn.
Outcome RunTool(const std::string& args) {
    Outcome outcome;
    // The outcome is filled through a reference from inside the callback, so it is complete only
    // once RunOutside has returned.
    win16::world::RunOutside([&] { outcome = qzwtest::RunQzw(args); });
    return outcome;
}

// Goes through the real command line, and so covers what Run leaves out: options, the "qzw call: "
// prefix of messages, the exit status of the process, faults and the progress line.
TEST_F(CallTest, ToolRunsScriptsAndGivesTheExitStatus) {
    // The world is the one SetUp made and booted. The option stands before the command here; the
    // trailing blank lets the command be appended directly.
    std::string world = "--world " + WorldDir() + "/sample ";
    // Negative numbers and words like options after the export are arguments.
    Outcome ran = RunTool(world + "call --hex lstrncpyqzw @buf:4 -x 4 --then '#30' -1");
    EXPECT_EQ(ran.status, 0) << ran.err;
    // The lower-case name is printed as the table spells it, and #30 as LISSPACEQZW; the shell
    // needs quotes around it, or # would start a comment. "-x" is taken as text, 2d 78, and the
    // copy pads the rest of its 4 bytes with zeros.
    EXPECT_EQ(ran.out, "call 1: LSTRNCPYQZW\nresult: arg1+0\narg1: 2d 78 00 00\narg2: 2d 78 00\n"
                       "call 2: LISSPACEQZW\nresult: 0\n");
    EXPECT_EQ(ran.err, "");

    Outcome usage = RunTool(world + "call LSTRNCPYQZW @buf:4");
    // Status 2 goes with an empty standard output: a usage error is reported before any call has
    // printed something.
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.out, "");
    EXPECT_EQ(usage.err,
              "qzw call: LSTRNCPYQZW takes 3 arguments (destination source count), 1 given\n");

    Outcome tail = RunTool(world + "call _LWSPRINTFQZW @buf:8 %1%s i:5");
    // The format is on the command line here, so the wrong type is already known when the
    // arguments are parsed, which makes it a usage error and not a failed run.
    EXPECT_EQ(tail.status, 2);
    EXPECT_EQ(tail.out, "");
    EXPECT_EQ(tail.err, "qzw call: _LWSPRINTFQZW argument 3: the format reads a string (s:) "
                        "here; a 16-bit integer or character (i: or c:) given\n");

    // The option is refused without a world being named. It stands before the export; after the
    // export such a word would count as an argument, as -x does above.
    Outcome option = RunTool("call --frob LISSPACEQZW 32");
    EXPECT_EQ(option.status, 2);
    EXPECT_EQ(option.err, "qzw call: unknown option --frob (call takes --hex, --list and --world "
                          "DIR before the export)\n");
    // --world after the command, as before it.
    Outcome after = RunTool("call --world " + WorldDir() + "/sample LISSPACEQZW 32");
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(after.out, "result: 1\n");

    // The smallest overrun: three bytes into a buffer of two, one byte into the guard.
    Outcome past = RunTool(world + "call LSTRNCPYQZW @buf:2 abc 3");
    EXPECT_EQ(past.status, 1);
    EXPECT_EQ(past.err, "qzw call: LSTRNCPYQZW wrote past the 2 bytes of argument 1\n");

    // A routine that runs past the guard faults in the memory after it, which names the
    // argument as the guard does: however far past, reading or writing.
    struct Past {
        // 4097 bytes from the start of a 4080-byte buffer fill the 16 guard bytes and touch just
        // one byte beyond them, the least that faults. In the last script the source is large
        // enough for the 30000 bytes, so only the destination is overrun. The message names it as
        // argument 2 of the call that faulted, although call 2 made the buffer.
        const char* script;
        const char* err;
    } pasts[] = {
        // The guard is the 16 bytes after the buffer, to the end of a 4096-byte page.
        {"BSETQZW @buf:4080 0x41 4097", "BSETQZW wrote past the 4080 bytes of argument 1"},
        {"BSETQZW @buf:3 0x41 65535", "BSETQZW wrote past the 3 bytes of argument 1"},
#if defined(__x86_64__)
        {"BCOPYQZW @buf:3 @buf:65535 65535", "BCOPYQZW read past the 3 bytes of argument 1"},
#endif
        {"LISSPACEQZW 32 --then LSTRNCPYQZW @buf:8 abc 8 --then BCOPYQZW @buf:40000=x @2.1 30000",
         "BCOPYQZW wrote past the 8 bytes of argument 2"},
    };
    // These run in the tool's own process, one for each script, because a fault ends the command
    // and would otherwise end the test program with it.
    for (const Past& p : pasts) {
        SCOPED_TRACE(p.script);
        Outcome o = RunTool(world + "call " + p.script);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, std::string("qzw call: ") + p.err + "\n");
    }

    // A routine that faults ends the command with a message naming it; what ran before stays.
    Outcome fault = RunTool(world + "call LISSPACEQZW 32 --then QSORT1QZW @null 2 @null @null");
    EXPECT_EQ(fault.status, 1);
    // What call 1 printed has to have reached standard output before the fault in call 2, or it
    // would be lost when the command ends.
    EXPECT_EQ(fault.out, "call 1: LISSPACEQZW\nresult: 1\n");
    // Only the start of the message is fixed, by looking for it at position 0; what follows it may
    // vary.
    EXPECT_EQ(fault.err.rfind("qzw call: QSORT1QZW (call 2) faulted", 0), 0u) << fault.err;

    // A script of many calls writes no progress where stderr is no terminal.
    std::string many = world + "call LISSPACEQZW 32";
    // The first call and these 200 make 201, the number that the progress line is checked for
    // below.
    for (int i = 0; i < 200; ++i)
        many += " --then LISSPACEQZW 32";
    Outcome quiet = RunTool(many);
    EXPECT_EQ(quiet.status, 0);
    // Standard error is captured here and is no terminal, so even a script of this length must
    // leave it empty.
    EXPECT_EQ(quiet.err, "");

    // On a terminal (script(1) gives stderr one) the same script shows how far it is, and
    // clears the line again at the end.
    if (std::system("command -v script >/dev/null 2>&1") == 0) {
        // Standard output goes to a file, so what the terminal receives is the progress line
        // without the results of the 201 calls in between.
        std::string out = WorldDir() + "/calls.out";
        Outcome tty;
        // RunTool gives the command no terminal, so the shell line is run directly. It still has
        // to go through RunOutside, because the tool boots the same world.
        win16::world::RunOutside([&] {
            tty = qzwtest::RunShell("script -qec \"" + std::string(QZW_TOOL_PATH) + " " + many +
                                    " >" + out + "\" /dev/null");
        });
        // The count has to reach the end, and the carriage return with the erase sequence after it
        // then wipes the line.
        EXPECT_NE(tty.out.find("qzw call: 201 of 201 calls\r\033[K"), std::string::npos) << tty.out;
    }

    // Listing the exports works without a world being named. One full line is checked: the name,
    // the ordinal, the result type, and each parameter with its kind and name.
    Outcome list = RunTool("call --list");
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("GETINISTRINGQZW #84 short(text section, text key, text "
                            "defaultValue, buffer buffer, short size)\n"),
              std::string::npos)
        << list.out;
}

} // namespace
