// The demo command: a short tour of the library on the world, each step saying in plain
// words what it did. The one setting it writes is taken out of the per-user file again at the
// end of its step, so that every run tells the same story.
#include "tools/qzw/about_box.h"
#include "tools/qzw/commands.h"

#include <qzwutil.h>
#include <win16/winsock.h>
#include <win16/world.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace qzw {
namespace {

constexpr SHORT kValueSize = 256;
constexpr SHORT kListSize = 1024;

void Heading(int step, const char* title) {
    std::printf("%s%d. %s\n", step == 1 ? "" : "\n", step, title);
}

// The value of [section] key in one settings file alone, or "" when it has none.
std::string ValueIn(const char* section, const char* key, const char* file) {
    char value[kValueSize];
    GetPrivateProfileString(section, key, "", value, kValueSize, file);
    return value;
}

int Settings(const Library& lib) {
    auto* get = QZW_EXPORT(lib, GETINISTRINGQZW);
    auto* global_get = QZW_EXPORT(lib, GETGLOBALINISTRINGQZW);
    auto* set = QZW_EXPORT(lib, WRITEINISTRINGQZW);
    auto* get_int = QZW_EXPORT(lib, GETINIINTQZW);
    auto* global_path = QZW_EXPORT(lib, GETGLOBALPATHQZW);
    auto* local_path = QZW_EXPORT(lib, GETLOCALPATHQZW);
    if (!get || !global_get || !set || !get_int || !global_path || !local_path) return kExitFailed;

    Heading(1, "Settings: the per-user file first, then the global file, then a default");
    char global_file[kValueSize] = "";
    char user_file[kValueSize] = "";
    bool global_found = global_path(global_file, kValueSize) > 0;
    if (local_path(user_file, kValueSize) == 0) return Fail("demo", UserFileProblem(lib));
    if (global_found)
        std::printf("   The global settings file is %s, the per-user file %s.\n", global_file,
                    user_file);
    else
        std::printf("   No global settings file QZW_GLBL.INI is found; the per-user file is "
                    "%s.\n",
                    user_file);

    const char* section = "Terminal";
    const char* key = "Emulation";
    char value[kValueSize];
    std::string before = ValueIn(section, key, user_file);
    get(section, key, "", value, kValueSize);
    std::printf("   [%s] %s reads %s, %s.\n", section, key, value,
                before.empty() ? "from the global file: the per-user file has no value"
                               : "from the per-user file");

    const char* mine = "VT220";
    win16::world::ForgetProfileCalls();
    if (set(section, key, mine) == -1) {
        std::string refusal = WriteRefusal();
        return Fail("demo", "[" + std::string(section) + "] " + key + ": " +
                                (refusal.empty() ? UserFileProblem(lib) : refusal));
    }
    get(section, key, "", value, kValueSize);
    char global_value[kValueSize];
    global_get(section, key, "", global_value, kValueSize);
    std::printf("   Wrote %s=%s to the per-user file; it now reads %s, while the global file "
                "still says %s.\n",
                key, mine, value, global_value);
    // Put the per-user file back as it was.
    WritePrivateProfileString(section, key, before.empty() ? nullptr : before.c_str(), user_file);

    SHORT rows = get_int(section, "Rows", 24);
    std::printf("   [%s] Rows is in neither file, so the default %d is given.\n", section, rows);
    return kExitOk;
}

int Paths(const Library& lib) {
    auto* list = QZW_EXPORT(lib, GETALLPATHSQZW);
    auto* locate = QZW_EXPORT(lib, GETFILELOCATIONQZW);
    auto* open = QZW_EXPORT(lib, OPENPROFILEQZW);
    if (!list || !locate || !open) return kExitFailed;

    Heading(2, "A Paths list: finding a file and opening it");
    char dirs[kListSize];
    if (list("PROFILE", dirs, kListSize) == 0)
        return Fail("demo", "the world's settings have no [Paths] PROFILE list");
    std::printf("   The PROFILE list is %s.\n", dirs);
    const char* name = "DEMO.PRF";
    char dir[kValueSize];
    if (locate(name, "PROFILE", dir, kValueSize) < 0)
        return Fail("demo", std::string(name) + " is in no PROFILE directory");
    std::printf("   %s was looked for in each directory in turn and found in %s.\n", name, dir);
    HFILE file = open(name, OF_READ);
    if (file == HFILE_ERROR) return Fail("demo", std::string("cannot open ") + name);
    char text[512];
    UINT n = _lread(file, text, sizeof text - 1);
    _lclose(file);
    if (n == static_cast<UINT>(HFILE_ERROR)) n = 0;
    text[n] = '\0';
    // The first setting line: the file starts with a comment.
    std::string first;
    int lines = 0;
    for (char* line = text; *line != '\0';) {
        char* end = std::strpbrk(line, "\r\n");
        std::string one(line, end ? static_cast<std::size_t>(end - line) : std::strlen(line));
        if (!one.empty()) {
            ++lines;
            if (first.empty() && one[0] != ';') first = one;
        }
        if (end == nullptr) break;
        line = end + std::strspn(end, "\r\n");
    }
    std::printf("   Opened it there and read %u bytes in %d lines; the first setting is "
                "\"%s\".\n",
                n, lines, first.c_str());
    return kExitOk;
}

int Message(const Library& lib) {
    auto* resources = QZW_EXPORT(lib, GETRESOURCESQZW);
    auto* release = QZW_EXPORT(lib, FREERESOURCESQZW);
    auto* format = QZW_EXPORT(lib, _LWSPRINTFQZW);
    if (!resources || !release || !format) return kExitFailed;

    Heading(3, "A translated message whose arguments change places");
    // The application's own text; its German translation names the same arguments in the
    // other order, so the one argument list serves both.
    const char* english = "Copied %1%d files to %2%s.";
    const int files = 12;
    const char* dir = "F:\\PROFILES";
    char out[1024];
    format(out, english, files, dir);
    std::printf("   \"%s\" gives: %s\n", english, out);
    HINSTANCE fallback = lib.Instance();
    HINSTANCE german = resources("QZWDEU.DLL", fallback);
    if (german == fallback)
        return Fail("demo", "QZWDEU.DLL is not found on the LANG_CFG list or does not load");
    char translated[256];
    SHORT length = LoadString(german, 106, translated, sizeof translated);
    release(fallback, german);
    if (length <= 0) return Fail("demo", "QZWDEU.DLL has no string 106");
    format(out, translated, files, dir);
    std::printf("   QZWDEU.DLL, found on the LANG_CFG list, has \"%s\": %s\n", translated, out);
    return kExitOk;
}

int Lookup(const Library& lib) {
    auto* startup = QZW_EXPORT(lib, WINSOCKSTARTUP);
    auto* resolve = QZW_EXPORT(lib, WRHOST);
    if (!startup || !resolve) return kExitFailed;

    Heading(4, "A host lookup through the sockets library");
    HINSTANCE sockets = LoadLibrary("WINSOCK.DLL");
    if (sockets < HINSTANCE_ERROR) return Fail("demo", "WINSOCK.DLL does not load in this world");
    auto cleanup = reinterpret_cast<LPFN_WSACLEANUP>(
        GetProcAddress(sockets, MAKEINTRESOURCE(WSORD_WSACleanup)));
    int status = kExitOk;
    if (startup() == 0) {
        status = Fail("demo", "the sockets library did not accept version 1.1");
    } else {
        const char* name = "SERVER";
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, std::strlen(name) + 1);
        char* text = block != 0 ? static_cast<char*>(GlobalLock(block)) : nullptr;
        DWORD address = INADDR_NONE;
        if (text != nullptr) {
            std::memcpy(text, name, std::strlen(name) + 1);
            GlobalUnlock(block);
            address = resolve(block, nullptr);
        }
        if (block != 0) GlobalFree(block);
        if (address == INADDR_NONE) {
            status = Fail("demo", std::string(name) + " was not found");
        } else {
            unsigned char b[4];
            std::memcpy(b, &address, 4);
            std::printf("   Registered for sockets version 1.1; %s is at %u.%u.%u.%u.\n", name,
                        b[0], b[1], b[2], b[3]);
        }
        if (cleanup != nullptr) cleanup();
    }
    FreeLibrary(sockets);
    return status;
}

int About(const Library& lib, const std::string& png) {
    Heading(5, "The About box, saved as a picture");
    AboutRequest request;
    request.text = "HCOM=\"Demo Suite, v5.02\" COPY=\"The Sample Works\xFF"
                   "All rights reserved.\"";
    request.png = png;
    AboutOutcome outcome;
    std::string error;
    if (!ShowAbout(lib, request, &outcome, &error))
        return error.empty() ? kExitFailed : Fail("demo", error);
    std::printf("   ABOUTQZW built the box from one marked About text; it showed \"%s\"",
                Utf8From1252(outcome.product.c_str()).c_str());
    if (outcome.has_version) std::printf(", \"%s\"", Utf8From1252(outcome.version.c_str()).c_str());
    for (const std::string& line : outcome.copyright)
        std::printf(", \"%s\"", Utf8From1252(line.c_str()).c_str());
    std::printf(".\n   Saved its %dx%d pixels to %s; Escape closed it (ABOUTQZW returned %d).\n",
                outcome.box.right - outcome.box.left, outcome.box.bottom - outcome.box.top,
                png.c_str(), outcome.result);
    return outcome.result == 0 ? kExitOk : Fail("demo", "the About box was not shown");
}

} // namespace

void AddDemoCommand(CLI::App& app, CommandTable& table) {
    static std::string png = "about.png";
    CLI::App* demo = app.add_subcommand("demo", "A short tour of the library on the world");
    demo->add_option("--png", png, "where the picture of the About box goes (default about.png)")
        ->check(TextValidator(TextRole::Plain));
    demo->footer("Settings with their fallback, a Paths list that finds and opens a file, a "
                 "translated message with its arguments reordered, a host lookup and the "
                 "About box saved as a PNG. The setting it writes is taken out again.\n"
                 "Example: qzw demo --png /tmp/about.png");
    table.library.emplace_back(demo, [](const Library& lib) {
        // The picture is the tour's last step: a place it cannot go is told before the tour.
        if (std::string error = CannotWrite(png); !error.empty())
            return Fail("demo", png + ": " + error);
        std::printf("A tour of QZWUTIL in the world %s\n\n", win16::world::Directory().c_str());
        using Step = int (*)(const Library&);
        for (Step step : {Settings, Paths, Message, Lookup})
            if (int status = step(lib)) return status;
        return About(lib, png);
    });
}

} // namespace qzw
