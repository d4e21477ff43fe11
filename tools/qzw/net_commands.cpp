// Host-name and resource-library commands: startup, host, addr, myaddr, lang.
//
// The tool holds the sockets library itself (LoadLibrary of WINSOCK.DLL) and registers with
// it through WINSOCKSTARTUP before a lookup, as an application of the suite does, so the
// host entries the library hands out stay valid while they are printed. The world's
// [winsock] section chooses the backend.
#include "tools/qzw/call_engine.h"
#include "tools/qzw/commands.h"

#include <qzwutil.h>
#include <win16/winsock.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace qzw {
namespace {

// WRHOSTENT's failure: a pointer with all 32 bits set.
const HOSTENT* const kFailedHostEntry =
    reinterpret_cast<const HOSTENT*>(static_cast<std::uintptr_t>(0xFFFFFFFFUL));

// Option values shared by these commands: parsing fills the fields, and the handlers registered in
// the command table read them later. A field means something only to the commands whose options
// are bound to it.
struct NetArgs {
    std::string name;
    std::string address;
    // Set as a side effect of the ADDRESS check, not by an option binding, so the number passed to
    // WRADDR is the one parsed from the text in `address`.
    DWORD address_value = 0;
    std::string file;
    unsigned id = 0;
};

// Codes outside this list share one generic text. LastError appends the number, so they can still
// be told apart: 10060 reads "sockets error (10060)".
const char* SocketsErrorName(int code) {
    switch (code) {
    case WSAEINTR:
        return "WSAEINTR";
    case WSAEINPROGRESS:
        return "WSAEINPROGRESS";
    case WSAEFAULT:
        return "WSAEFAULT";
    case WSASYSNOTREADY:
        return "WSASYSNOTREADY";
    case WSAVERNOTSUPPORTED:
        return "WSAVERNOTSUPPORTED";
    case WSANOTINITIALISED:
        return "WSANOTINITIALISED";
    case WSAHOST_NOT_FOUND:
        return "WSAHOST_NOT_FOUND";
    case WSATRY_AGAIN:
        return "WSATRY_AGAIN";
    case WSANO_RECOVERY:
        return "WSANO_RECOVERY";
    case WSANO_DATA:
        return "WSANO_DATA";
    default:
        return "sockets error";
    }
}

// The sockets library as the tool holds it for one command: loaded, and registered for
// version 1.1 through WINSOCKSTARTUP unless `register_task` is false.
class Sockets {
public:
    // LoadLibrary reports failure as a small number below HINSTANCE_ERROR (32), not just as 0: 2,
    // for a file not found, is a failure too. That is why this class compares handles with that
    // limit. After a failed load both function pointers stay null.
    Sockets() : library_(LoadLibrary("WINSOCK.DLL")) {
        if (library_ < HINSTANCE_ERROR) return;
        // Both entry points are looked up by ordinal: MAKEINTRESOURCE puts the number where
        // GetProcAddress expects a name. A lookup can give null, so each pointer is tested before
        // it is called.
        last_error_ = reinterpret_cast<LPFN_WSAGETLASTERROR>(
            GetProcAddress(library_, MAKEINTRESOURCE(WSORD_WSAGetLastError)));
        cleanup_ = reinterpret_cast<LPFN_WSACLEANUP>(
            GetProcAddress(library_, MAKEINTRESOURCE(WSORD_WSACleanup)));
    }
    // Cleanup has to come before FreeLibrary, because `cleanup_` points into the library's code.
    // It runs only after a successful Register, so it undoes a registration that was really made.
    ~Sockets() {
        if (registered_ && cleanup_ != nullptr) cleanup_();
        if (library_ >= HINSTANCE_ERROR) FreeLibrary(library_);
    }
    // A copy would clean up and free the same library a second time when it is destroyed.
    Sockets(const Sockets&) = delete;
    Sockets& operator=(const Sockets&) = delete;

    bool Loaded() const { return library_ >= HINSTANCE_ERROR; }
    // WINSOCKSTARTUP's answer.
    bool Register(const Library& lib) {
        // Without the export `registered_` stays false, so the destructor skips the cleanup call.
        auto* startup = QZW_EXPORT(lib, WINSOCKSTARTUP);
        if (startup == nullptr) return false;
        registered_ = startup() != 0;
        return registered_;
    }
    // "WSAHOST_NOT_FOUND (11001)", or a note that no code can be read.
    std::string LastError() const {
        // The code is that of the latest failed sockets call, so ask for it before making another
        // one.
        if (last_error_ == nullptr) return "no sockets error code";
        int code = last_error_();
        return std::string(SocketsErrorName(code)) + " (" + std::to_string(code) + ")";
    }

private:
    HINSTANCE library_;
    LPFN_WSAGETLASTERROR last_error_ = nullptr;
    LPFN_WSACLEANUP cleanup_ = nullptr;
    bool registered_ = false;
};

// Loads and registers; 0 when ready, else the exit status after the message.
int Ready(const char* command, const Library& lib, Sockets& sockets) {
    // Loading is tested first so that a library that is absent gets its own message instead of
    // being reported as refusing the version.
    if (!sockets.Loaded()) return Fail(command, "WINSOCK.DLL does not load in this world");
    if (!sockets.Register(lib))
        return Fail(command, "the sockets library did not accept version 1.1");
    return kExitOk;
}

} // namespace

void AddNetCommands(CLI::App& app, CommandTable& table) {
    // Static because the options keep references to these fields and the handlers run after this
    // function has returned. It also lets the handlers use them without a capture.
    static NetArgs a;

    CLI::App* startup =
        app.add_subcommand("startup", "Register with the sockets library for version 1.1");
    startup->footer("Prints whether WINSOCKSTARTUP had version 1.1 accepted; exit status 1 "
                    "when it was not (or the world has no usable WINSOCK.DLL).\n"
                    "Example: qzw startup");
    table.library.emplace_back(startup, [](const Library& lib) {
        Sockets sockets; // held while registered, released again at the end
        // Ready is not used here: the refusal is this command's result and goes to standard
        // output, whatever its cause.
        if (!sockets.Register(lib)) {
            std::printf("version 1.1 not accepted\n");
            // Not refused by the library at all: it is not there to ask.
            if (!sockets.Loaded())
                return Fail("startup", "WINSOCK.DLL does not load in this world");
            return kExitFailed;
        }
        std::printf("version 1.1 accepted\n");
        return kExitOk;
    });

    CLI::App* host = app.add_subcommand("host", "Print the address of a host name");
    host->add_option("NAME", a.name, "host name or dotted address, e.g. localhost")
        ->check(TextValidator(TextRole::Plain))
        ->required();
    host->footer("Resolves through WRHOST in the world's sockets library; exit status 1 with "
                 "the sockets error when the name is not found.\n"
                 "Example: qzw host localhost");
    table.library.emplace_back(host, [](const Library& lib) {
        // The host entry, not WRHOST's address: a host whose address is 255.255.255.255
        // gives WRHOST's failure value on success.
        auto* resolve = QZW_EXPORT(lib, WRHOSTENT);
        if (resolve == nullptr) return kExitFailed;
        Sockets sockets;
        // Relies on kExitOk being 0: a ready library falls through, and any other status ends the
        // command.
        if (int status = Ready("host", lib, sockets)) return status;
        // WRHOSTENT takes the name as a global memory handle, not a pointer. The extra byte holds
        // the terminating zero: "localhost" needs 10 bytes.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, a.name.size() + 1);
        char* text = block != 0 ? static_cast<char*>(GlobalLock(block)) : nullptr;
        if (text == nullptr) {
            // Reached with a block when only the lock failed; it must still be freed.
            if (block != 0) GlobalFree(block);
            return Fail("host", "out of memory");
        }
        std::memcpy(text, a.name.c_str(), a.name.size() + 1);
        GlobalUnlock(block);
        DWORD dotted = 0;
        // Three outcomes: the all-ones pointer for failure, null for a dotted address whose value
        // is put in `dotted`, or a host entry to read the address from.
        auto* entry = static_cast<const HOSTENT*>(resolve(block, nullptr, &dotted));
        GlobalFree(block);
        // This test must precede any use of the entry, since the failure pointer is not null and
        // would pass the null test below. The message is built before `sockets` is destroyed, so
        // the library is still loaded when LastError calls it.
        if (entry == kFailedHostEntry) return Fail("host", a.name + ": " + sockets.LastError());
        DWORD address = dotted; // a dotted address gives no entry
        if (entry != nullptr) {
            // The address list ends with a null pointer, so a null first element means an empty
            // list.
            if (entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr)
                return Fail("host", a.name + ": the host entry has no address");
            // Copies the first address's four bytes in network order as they stand, without
            // assuming that they are aligned for a DWORD.
            std::memcpy(&address, entry->h_addr_list[0], sizeof address);
        }
        std::printf("%s\n", call::Dotted(address).c_str());
        return kExitOk;
    });

    CLI::App* addr = app.add_subcommand("addr", "Print the official host name of an address");
    addr->add_option("ADDRESS", a.address, "dotted address A.B.C.D, e.g. 127.0.0.1")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // An empty string tells CLI11 that the value is valid; any other text is the error
                // it shows.
                return call::ParseDotted(text, &a.address_value)
                           ? std::string()
                           : "\"" + text + "\" is not a dotted address A.B.C.D (0-255 each)";
            },
            "A.B.C.D"))
        ->required();
    addr->footer("Looks the address up through WRADDR; exit status 1 with the sockets error "
                 "when no host has it.\n"
                 "Example: qzw addr 127.0.0.1");
    table.library.emplace_back(addr, [](const Library& lib) {
        auto* lookup = QZW_EXPORT(lib, WRADDR);
        if (lookup == nullptr) return kExitFailed;
        Sockets sockets;
        if (int status = Ready("addr", lib, sockets)) return status;
        LPSTR name = lookup(a.address_value, nullptr);
        if (name == nullptr) return Fail("addr", a.address + ": " + sockets.LastError());
        std::printf("%s\n", name);
        return kExitOk;
    });

    CLI::App* myaddr = app.add_subcommand("myaddr", "Print the address of this machine");
    myaddr->footer("The first address of the sockets library's own host name (GETMYIPADDR); "
                   "exit status 1 when it has none.\n"
                   "Example: qzw myaddr");
    table.library.emplace_back(myaddr, [](const Library& lib) {
        auto* mine = QZW_EXPORT(lib, GETMYIPADDR);
        if (mine == nullptr) return kExitFailed;
        Sockets sockets;
        if (int status = Ready("myaddr", lib, sockets)) return status;
        DWORD address = mine();
        // Failure is INADDR_NONE, not 0: an answer of 0 would be printed as an address.
        if (address == INADDR_NONE)
            return Fail("myaddr", "no address for the local host: " + sockets.LastError());
        std::printf("%s\n", call::Dotted(address).c_str());
        return kExitOk;
    });

    CLI::App* lang = app.add_subcommand("lang", "Print string ID of the resource library FILE");
    lang->add_option("FILE", a.file,
                     "resource library, e.g. QZWDEU.DLL (a bare name is "
                     "looked for on the LANG_CFG list)")
        ->check(TextValidator(TextRole::Plain))
        ->required();
    // The upper limit is the largest 16-bit value, so the ID survives the cast to UINT even where
    // that type has 16 bits.
    lang->add_option("ID", a.id, "string number, 0-65535")->check(NumberIn(0, 65535))->required();
    lang->footer("Loads FILE with GETRESOURCESQZW, prints the string with LoadString (as "
                 "UTF-8) and frees the library with FREERESOURCESQZW. Exit status 1 when "
                 "the library is not found or does not load, or has no string ID.\n"
                 "Example: qzw lang QZWDEU.DLL 102");
    table.library.emplace_back(lang, [](const Library& lib) {
        auto* get = QZW_EXPORT(lib, GETRESOURCESQZW);
        auto* release = QZW_EXPORT(lib, FREERESOURCESQZW);
        // Both exports are required before anything is loaded, so that a library once obtained can
        // also be released.
        if (get == nullptr || release == nullptr) return kExitFailed;
        // QZWUTIL's own instance stands for the caller's default.
        HINSTANCE fallback = lib.Instance();
        HINSTANCE library = get(a.file.c_str(), fallback);
        // Getting the fallback back means that no library was loaded, so there is nothing to
        // release on this path.
        if (library == fallback)
            return Fail("lang", a.file + " is not found on the LANG_CFG list or does not load");
        char text[256];
        // LoadString copies at most 255 characters and a terminating zero into the buffer; a
        // longer string is printed cut.
        SHORT n = LoadString(library, static_cast<UINT>(a.id), text, sizeof text);
        // Released before the result is tested, so both outcomes free the library. The string is
        // already in `text`, and `n` tells whether there was one.
        release(fallback, library);
        if (n <= 0) return Fail("lang", a.file + " has no string " + std::to_string(a.id));
        std::printf("%s\n", MachineTextAsUtf8(text).c_str()); // 1252 or 932 text
        return kExitOk;
    });
}

} // namespace qzw
