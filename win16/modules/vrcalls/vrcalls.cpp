// vrcalls.cpp - the built-in module VRCALLS: the network client's six entries that QZWUTIL
// binds by ordinal, serving the booted world's [netclient] section:
//
//   [netclient]
//   login=ALICE          login name on the default connection
//   status=0x04          status byte of the default connection (decimal or 0x hex; 0x04)
//   servers=SRV1,SRV2    attached servers in list order; connection handles 1, 2, ...
//   default=1            1-based default connection (1 when absent); 0 = none
//   max=8                what NetGetMaxConnections reports (8)
//   fail=NetGetServerName:2=0x89,NetClientInit=0x88
//                        entries made to fail with a status; ":N" limits a rule to
//                        calls about connection N (a handle argument, or the default
//                        connection for NetGetDefaultConnection)
//
// The section is read at every call, so a test's world is what each call sees. A value that
// does not read as a number counts as absent; blank server items are dropped. Without a
// world or a section the client runs with no connections.
//
// The entries are plain functions of the shapes the caller casts GetProcAddress's result
// to. Every entry returns a 16-bit status, 0 = success; on failure nothing is written. Names
// longer than their field are cut to fit with their NUL; no entry writes past the size or
// capacity it is given.
#include "kernel/ascii.h"
#include "kernel/profile_parser.h"
#include "modules/modules.h"

#include <win16/win16.h>
#include <win16/world.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr WORD kStatusSuccess = 0;
constexpr WORD kStatusNoConnection = 0x89; // no default connection, or no such handle
constexpr WORD kStatusBadParameter = 0xFF; // a null out pointer

constexpr std::size_t kServerNameBytes = 50;
constexpr std::size_t kConnectionInfoBytes = 120;
constexpr std::size_t kInfoStatusOffset = 2;
constexpr std::size_t kInfoLoginOffset = 72;
constexpr std::size_t kInfoLoginBytes = 48;

struct Failure {
    std::string entry;
    std::optional<WORD> connection; // none: every call of the entry
    WORD status;
};

struct NetClientView {
    std::string login;
    BYTE status = 0x04;
    std::vector<std::string> servers;
    WORD default_connection = 1;
    WORD max_connections = 8;
    std::vector<Failure> failures;

    bool Attached(WORD connection) const { return connection >= 1 && connection <= servers.size(); }
    // The status a rule makes the entry fail with; `connection` is the handle the call is
    // about, none for entries that take no handle.
    std::optional<WORD> Fails(std::string_view entry, std::optional<WORD> connection) const {
        for (const Failure& f : failures)
            if (win16::AsciiEqualNoCase(f.entry, entry) &&
                (!f.connection || (connection && *f.connection == *connection)))
                return f.status;
        return std::nullopt;
    }
};

std::optional<std::string_view> Value(const win16::ProfileSection& section, std::string_view key) {
    for (win16::ProfileEntry entry : section.entries())
        if (entry.has_value() && win16::AsciiEqualNoCase(entry.key(), key)) return entry.value();
    return std::nullopt;
}

NetClientView ReadView() {
    NetClientView view;
    const win16::ProfileSection* section = win16::world::WorldSection("netclient");
    if (section == nullptr) return view;
    if (auto v = Value(*section, "login")) view.login = std::string(*v);
    if (auto v = Value(*section, "status"))
        if (auto n = win16::ParseProfileNumber(*v, 0xFF)) view.status = BYTE(*n);
    if (auto v = Value(*section, "servers"))
        for (std::string_view name : win16::SplitProfileList(*v))
            if (view.servers.size() < 0xFFFF) view.servers.emplace_back(name);
    if (auto v = Value(*section, "default"))
        view.default_connection = WORD(win16::ParseProfileNumber(*v, 0xFFFF).value_or(0));
    if (auto v = Value(*section, "max"))
        if (auto n = win16::ParseProfileNumber(*v, 0xFFFF)) view.max_connections = WORD(*n);
    if (auto v = Value(*section, "fail")) {
        for (std::string_view rule : win16::SplitProfileList(*v)) {
            std::size_t equals = rule.find('=');
            if (equals == std::string_view::npos) continue;
            auto status = win16::ParseProfileNumber(rule.substr(equals + 1), 0xFFFF);
            std::string_view target = win16::TrimProfileBlanks(rule.substr(0, equals));
            std::optional<WORD> connection;
            if (std::size_t colon = target.find(':'); colon != std::string_view::npos) {
                auto n = win16::ParseProfileNumber(target.substr(colon + 1), 0xFFFF);
                if (!n) continue;
                connection = WORD(*n);
                target = win16::TrimProfileBlanks(target.substr(0, colon));
            }
            if (status && !target.empty())
                view.failures.push_back({std::string(target), connection, WORD(*status)});
        }
    }
    return view;
}

// Copies a name into a field of `field` bytes, cut to field - 1 bytes and its NUL.
void CopyName(char* field, std::size_t field_bytes, const std::string& name) {
    std::size_t count = std::min(name.size(), field_bytes - 1);
    std::memcpy(field, name.data(), count);
    field[count] = '\0';
}

// Ordinal 377: the four words are not read.
WORD NetClientInit(WORD, WORD, WORD, WORD) {
    NetClientView view = ReadView();
    if (auto fail = view.Fails("NetClientInit", std::nullopt)) return *fail;
    return kStatusSuccess;
}

// Ordinal 9.
WORD NetGetDefaultConnection(WORD* connection) {
    NetClientView view = ReadView();
    if (auto fail = view.Fails("NetGetDefaultConnection", view.default_connection)) return *fail;
    if (connection == nullptr) return kStatusBadParameter;
    if (!view.Attached(view.default_connection)) return kStatusNoConnection;
    *connection = view.default_connection;
    return kStatusSuccess;
}

// Ordinal 7: the server's name into a 50-byte buffer.
WORD NetGetServerName(WORD connection, LPSTR name) {
    NetClientView view = ReadView();
    if (auto fail = view.Fails("NetGetServerName", connection)) return *fail;
    if (name == nullptr) return kStatusBadParameter;
    if (!view.Attached(connection)) return kStatusNoConnection;
    CopyName(name, kServerNameBytes, view.servers[connection - 1]);
    return kStatusSuccess;
}

// Ordinal 6: the 120-byte record, of which at most `size` bytes are written. Only the
// default connection has a login; the others report status 0 and an empty name.
WORD NetGetConnectionInfo(WORD connection, LPVOID info, WORD size) {
    NetClientView view = ReadView();
    if (auto fail = view.Fails("NetGetConnectionInfo", connection)) return *fail;
    if (info == nullptr && size != 0) return kStatusBadParameter;
    if (!view.Attached(connection)) return kStatusNoConnection;
    char record[kConnectionInfoBytes] = {};
    if (connection == view.default_connection) {
        record[kInfoStatusOffset] = static_cast<char>(view.status);
        CopyName(record + kInfoLoginOffset, kInfoLoginBytes, view.login);
    }
    std::memcpy(info, record, std::min<std::size_t>(size, sizeof record));
    return kStatusSuccess;
}

// Ordinal 5: handles of the attached connections in list order, at most `capacity` of
// them; *count is the number stored. The mode is not read.
WORD NetGetConnectionList(WORD mode, WORD* handles, WORD capacity, WORD* count) {
    NetClientView view = ReadView();
    if (auto fail = view.Fails("NetGetConnectionList", std::nullopt)) return *fail;
    if (count == nullptr || (handles == nullptr && capacity != 0)) return kStatusBadParameter;
    std::size_t stored = std::min<std::size_t>(view.servers.size(), capacity);
    for (std::size_t i = 0; i < stored; ++i)
        handles[i] = WORD(i + 1);
    *count = WORD(stored);
    return kStatusSuccess;
}

// Ordinal 1.
WORD NetGetMaxConnections(WORD* count) {
    NetClientView view = ReadView();
    if (auto fail = view.Fails("NetGetMaxConnections", std::nullopt)) return *fail;
    if (count == nullptr) return kStatusBadParameter;
    *count = view.max_connections;
    return kStatusSuccess;
}

const win16::BuiltinExport kExports[] = {
    {1, "NetGetMaxConnections", reinterpret_cast<FARPROC>(&NetGetMaxConnections)},
    {5, "NetGetConnectionList", reinterpret_cast<FARPROC>(&NetGetConnectionList)},
    {6, "NetGetConnectionInfo", reinterpret_cast<FARPROC>(&NetGetConnectionInfo)},
    {7, "NetGetServerName", reinterpret_cast<FARPROC>(&NetGetServerName)},
    {9, "NetGetDefaultConnection", reinterpret_cast<FARPROC>(&NetGetDefaultConnection)},
    {377, "NetClientInit", reinterpret_cast<FARPROC>(&NetClientInit)},
};

const win16::BuiltinModule kModule = {
    "VRCALLS", kExports, sizeof kExports / sizeof kExports[0], nullptr, nullptr, nullptr, 0,
};

} // namespace

// The network client keeps nothing: it reads the world at every call.
const win16::modules::PlatformModule win16::modules::kVrcalls = {&kModule, nullptr};
