// winsock.cpp - the built-in module WINSOCK: the host-name part of the sockets library
// (Windows Sockets 1.1) that QZWUTIL binds by ordinal. There are no sockets; the lookups
// are served by one of two backends chosen by the world's [winsock] section:
//
//   [winsock]
//   backend=table          table (default): the hosts below, nothing else
//                          host: the machine's resolver and host name, IPv4 only
//   hostname=NAME          table: what gethostname gives ("localhost")
//   host.1=NAME,ADDR[,ADDR|ALIAS...]
//                          table: a host, its addresses (a.b.c.d, decimal) and aliases in
//                          any order after the name; lines without an address are skipped
//   fail.NAME=11001        table: a lookup of NAME (or of the address a.b.c.d) fails with
//                          this code
//   block.NAME=3           table: the lookup calls the blocking hook 3 times before it
//                          answers (a cancel from the hook ends it with WSAEINTR)
//
// The section is read at every call. Names match without case, the first line wins. A
// dotted address given to gethostbyname is answered as itself, without a lookup.
//
// State belongs to the calling task (GetCurrentTask): its registration count and hook,
// dropped by its last WSACleanup and by the module's unload; and its last error and host
// entry storage, kept until the task ends. The entry storage is 1024 bytes (name, then as
// many addresses, then aliases, as fit) and is overwritten only by the task's next lookup,
// not by its other calls: QZWUTIL reads an entry after unhooking its blocking hook and after
// releasing its own reference to this module.
#include "kernel/ascii.h"
#include "kernel/profile_parser.h"
#include "kernel/scheduler.h"
#include "modules/modules.h"
#include "modules/winsock/winsock_host.h"

#include <win16/winsock.h>
#include <win16/world.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using win16::winsock_host::Answer;
using Address = std::array<BYTE, 4>;

constexpr WORD kLowestVersion = 0x0001;  // 1.0
constexpr WORD kHighestVersion = 0x0101; // 1.1
constexpr std::size_t kHostEntryBytes = 1024;
constexpr std::size_t kNtoaBytes = 16; // "255.255.255.255" and its NUL

// ---------------------------------------------------------------------------------------
// Per-task state

struct TaskState {
    unsigned registrations = 0;
    FARPROC hook = nullptr; // nullptr: the default hook
    bool blocking = false;
    bool cancelled = false;
    SHORT last_error = 0;
    alignas(std::max_align_t) char host_entry[kHostEntryBytes] = {};
    char ntoa[kNtoaBytes] = {};
};

// The booted machine's tables (machine.cpp builds the object at Boot and destroys it at
// Shutdown): each task's state, under shared pointers, so a blocking call keeps its state
// alive while its hook ends the task or unloads the module. The resident lookup workers of
// winsock_host.cpp stay the process's: starting threads at every Boot would cost each
// machine what they exist to save, and they touch only the lookups they are given, never
// these tables; a lookup dropped with its task or machine is discarded when it finishes.
struct WinsockState;
WinsockState* g_booted = nullptr; // null with no machine

struct WinsockState final : win16::modules::ModuleState {
    WinsockState() { g_booted = this; }
    // A call still blocked (in a hook that shut the world down) ends as cancelled.
    ~WinsockState() override {
        for (auto& [task, state] : states)
            state->cancelled = true;
        g_booted = nullptr;
    }
    void ForgetTask(HTASK task) override {
        auto found = states.find(task);
        if (found == states.end()) return;
        found->second->cancelled = true;
        states.erase(found);
    }
    std::map<HTASK, std::shared_ptr<TaskState>> states;
};

std::unique_ptr<win16::modules::ModuleState> MakeState() {
    return std::make_unique<WinsockState>();
}

// The calling task's; with no machine (an entry called through an address kept past
// Shutdown) a fresh one kept nowhere, as a task that never registered.
std::shared_ptr<TaskState> Current() {
    if (g_booted == nullptr) return std::make_shared<TaskState>();
    std::shared_ptr<TaskState>& state = g_booted->states[GetCurrentTask()];
    if (!state) state = std::make_shared<TaskState>();
    return state;
}

// The module's data goes with it: registrations and hooks. A call blocked in a hook that
// unloads the module ends as cancelled.
SHORT Wep(SHORT) {
    if (g_booted == nullptr) return 1;
    for (auto& [task, state] : g_booted->states) {
        state->registrations = 0;
        state->hook = nullptr;
        if (state->blocking) state->cancelled = true;
    }
    return 1;
}

template <typename Result> Result Fail(TaskState& state, SHORT error, Result result) {
    state.last_error = error;
    return result;
}

// The checks every registered call makes first: 0, or the code to fail with.
SHORT Refusal(const TaskState& state) {
    if (state.registrations == 0) return WSANOTINITIALISED;
    if (state.blocking) return WSAEINPROGRESS;
    return 0;
}

// ---------------------------------------------------------------------------------------
// The world's [winsock] section

bool StartsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           win16::AsciiEqualNoCase(text.substr(0, prefix.size()), prefix);
}

std::optional<unsigned long> Decimal(std::string_view text, unsigned long max) {
    text = win16::TrimProfileBlanks(text);
    if (text.empty()) return std::nullopt;
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + unsigned(c - '0');
        if (value > max) return std::nullopt;
    }
    return value;
}

// Exactly four decimal parts of 0-255: the table's own form, so "10" is an alias.
std::optional<Address> DottedQuad(std::string_view text) {
    Address address{};
    for (std::size_t i = 0; i < 4; ++i) {
        std::size_t dot = text.find('.');
        if ((i < 3) == (dot == std::string_view::npos)) return std::nullopt;
        std::string_view part = text.substr(0, dot);
        if (part.empty() || part.size() > 3 || win16::TrimProfileBlanks(part) != part)
            return std::nullopt;
        auto value = Decimal(part, 255);
        if (!value) return std::nullopt;
        address[i] = BYTE(*value);
        text = i < 3 ? text.substr(dot + 1) : std::string_view();
    }
    return address;
}

std::string DottedText(const Address& a) {
    char text[kNtoaBytes];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
    return text;
}

enum class Backend { Table, Host, Unknown };

struct Config {
    Backend backend = Backend::Table;
    const win16::ProfileSection* section = nullptr;
};

Config ReadConfig() {
    Config config;
    config.section = win16::world::WorldSection("winsock");
    if (config.section == nullptr) return config;
    for (win16::ProfileEntry entry : config.section->entries()) {
        if (!entry.has_value() || !win16::AsciiEqualNoCase(entry.key(), "backend")) continue;
        if (win16::AsciiEqualNoCase(entry.value(), "table"))
            config.backend = Backend::Table;
        else if (win16::AsciiEqualNoCase(entry.value(), "host"))
            config.backend = Backend::Host;
        else
            config.backend = Backend::Unknown;
        break;
    }
    return config;
}

std::optional<std::string_view> TableValue(const Config& config, std::string_view key) {
    if (config.section == nullptr) return std::nullopt;
    for (win16::ProfileEntry entry : config.section->entries())
        if (entry.has_value() && win16::AsciiEqualNoCase(entry.key(), key)) return entry.value();
    return std::nullopt;
}

// The value of "prefix.NAME" as a number in 0..max; none when absent or not a number.
std::optional<unsigned long> Script(const Config& config, std::string_view prefix,
                                    std::string_view name, unsigned long max) {
    if (config.section == nullptr) return std::nullopt;
    for (win16::ProfileEntry entry : config.section->entries()) {
        std::string_view key = entry.key();
        if (entry.has_value() && StartsNoCase(key, prefix) &&
            win16::AsciiEqualNoCase(key.substr(prefix.size()), name))
            return Decimal(entry.value(), max);
    }
    return std::nullopt;
}

std::vector<Answer> TableHosts(const Config& config) {
    std::vector<Answer> hosts;
    if (config.section == nullptr) return hosts;
    for (win16::ProfileEntry entry : config.section->entries()) {
        if (!entry.has_value() || !StartsNoCase(entry.key(), "host.")) continue;
        std::vector<std::string_view> items = win16::SplitProfileList(entry.value());
        if (items.empty()) continue;
        Answer host;
        host.name = items[0];
        for (std::size_t i = 1; i < items.size(); ++i) {
            if (auto address = DottedQuad(items[i]))
                host.addresses.push_back(*address);
            else
                host.aliases.emplace_back(items[i]);
        }
        if (!host.addresses.empty()) hosts.push_back(std::move(host));
    }
    return hosts;
}

// ---------------------------------------------------------------------------------------
// Blocking

// The default hook: one message of the task's, translated and dispatched; TRUE when there
// was one. An empty PeekMessage lets the other tasks run.
BOOL DefaultBlockingHook(void) {
    MSG msg;
    if (!PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) return FALSE;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    return TRUE;
}

FARPROC DefaultHookAddress() {
    return reinterpret_cast<FARPROC>(&DefaultBlockingHook);
}

// Calls the task's hook until `done(calls so far)` lets the call answer: hook, cancel check,
// completion check. false when cancelled (WSACancelBlockingCall from the hook, the task's
// end, a request that it end, or the module's unload).
template <typename Done> bool BlockUntil(const std::shared_ptr<TaskState>& state, Done done) {
    state->blocking = true;
    state->cancelled = false;
    bool completed = true;
    for (unsigned calls = 0; !done(calls); ++calls) {
        FARPROC hook = state->hook != nullptr ? state->hook : DefaultHookAddress();
        reinterpret_cast<WSABLOCKINGHOOK>(hook)();
        if (state->cancelled || win16::sched::EndRequested()) {
            completed = false;
            break;
        }
    }
    state->blocking = false;
    state->cancelled = false;
    return completed;
}

// ---------------------------------------------------------------------------------------
// Host entries

std::size_t EntryBytes(const Answer& a, std::size_t addresses, std::size_t aliases) {
    std::size_t bytes = sizeof(HOSTENT) + (aliases + 1 + addresses + 1) * sizeof(LPSTR) +
                        addresses * 4 + a.name.size() + 1;
    for (std::size_t i = 0; i < aliases; ++i)
        bytes += a.aliases[i].size() + 1;
    return bytes;
}

// Lays the answer out in the task's storage: the name and first address always, then as
// many further addresses, then aliases, as fit. nullptr when not even the name fits.
HOSTENT* StoreEntry(TaskState& state, const Answer& a) {
    if (a.addresses.empty() || EntryBytes(a, 1, 0) > kHostEntryBytes) return nullptr;
    std::size_t addresses = 1;
    while (addresses < a.addresses.size() && EntryBytes(a, addresses + 1, 0) <= kHostEntryBytes)
        ++addresses;
    std::size_t aliases = 0;
    while (aliases < a.aliases.size() && EntryBytes(a, addresses, aliases + 1) <= kHostEntryBytes)
        ++aliases;

    char* base = state.host_entry;
    std::memset(base, 0, kHostEntryBytes);
    auto* entry = reinterpret_cast<HOSTENT*>(base);
    auto* alias_list = reinterpret_cast<LPSTR*>(base + sizeof(HOSTENT));
    LPSTR* address_list = alias_list + aliases + 1;
    char* next = reinterpret_cast<char*>(address_list + addresses + 1);
    for (std::size_t i = 0; i < addresses; ++i) {
        std::memcpy(next, a.addresses[i].data(), 4);
        address_list[i] = next;
        next += 4;
    }
    address_list[addresses] = nullptr;
    auto put = [&next](const std::string& text) {
        LPSTR at = next;
        std::memcpy(at, text.c_str(), text.size() + 1);
        next += text.size() + 1;
        return at;
    };
    entry->h_name = put(a.name);
    for (std::size_t i = 0; i < aliases; ++i)
        alias_list[i] = put(a.aliases[i]);
    alias_list[aliases] = nullptr;
    entry->h_aliases = alias_list;
    entry->h_addrtype = AF_INET;
    entry->h_length = 4;
    entry->h_addr_list = address_list;
    return entry;
}

// A table lookup under the scripts for `key`; nullopt when cancelled.
template <typename Find>
std::optional<Answer> TableLookup(const std::shared_ptr<TaskState>& state, const Config& config,
                                  const std::string& key, Find find) {
    unsigned long calls = Script(config, "block.", key, 0xFFFF).value_or(0);
    auto answered = [calls](unsigned done) { return done >= calls; };
    if (!BlockUntil(state, answered)) return std::nullopt;
    Answer answer;
    if (auto code = Script(config, "fail.", key, 0x7FFF); code && *code != 0) {
        answer.error = SHORT(*code);
        return answer;
    }
    for (Answer& host : TableHosts(config))
        if (find(host)) return host;
    answer.error = WSAHOST_NOT_FOUND;
    return answer;
}

// Between two calls of the blocking hook a lookup sleeps until its answer comes: for at most
// kIdlePause after a call that found nothing to do; after one that did work for kBusyPause,
// doubling while the hook goes on reporting work, so that a task busy with its messages has
// its hook called again soon and the worker still gets the processor, also on one core.
constexpr std::chrono::microseconds kBusyPause{50};
constexpr std::chrono::microseconds kIdlePause{2000};

// A lookup by the machine's resolver: the platform's loop of hook, cancel check and
// completion check while a worker thread asks. The hook runs at least once before the
// answer is taken, so a cancel from it always lands. A task that is alone (no other task
// exists that could take the turn) with the default hook in force, which found nothing to do
// on that first call, has nothing that could run while it waits: the resolver is then asked
// on its own thread, which spares the hand-over to a worker and back.
template <typename Start, typename Resolve>
std::optional<Answer> HostLookup(const std::shared_ptr<TaskState>& state, Start start,
                                 Resolve resolve_here) {
    std::shared_ptr<win16::winsock_host::PendingLookup> job;
    if (state->hook != nullptr || !win16::sched::Alone()) job = start();
    state->blocking = true;
    state->cancelled = false;
    std::optional<Answer> answer;
    std::chrono::microseconds busy_pause = kBusyPause;
    for (;;) {
        FARPROC hook = state->hook != nullptr ? state->hook : DefaultHookAddress();
        BOOL busy = reinterpret_cast<WSABLOCKINGHOOK>(hook)();
        if (state->cancelled || win16::sched::EndRequested()) break;
        if (!job) {
            if (!busy && state->hook == nullptr && win16::sched::Alone()) {
                answer = resolve_here();
                break;
            }
            job = start();
        }
        if (job->Done()) {
            answer = job->Take();
            break;
        }
        if (busy) {
            job->Wait(busy_pause);
            busy_pause = std::min(2 * busy_pause, kIdlePause);
        } else {
            job->Wait(kIdlePause);
            busy_pause = kBusyPause;
        }
        if (job->Done()) {
            answer = job->Take();
            break;
        }
    }
    state->blocking = false;
    state->cancelled = false;
    return answer;
}

HOSTENT* Answered(TaskState& state, const std::optional<Answer>& answer) {
    if (!answer) return Fail(state, WSAEINTR, static_cast<HOSTENT*>(nullptr));
    if (answer->error != 0) return Fail(state, answer->error, static_cast<HOSTENT*>(nullptr));
    HOSTENT* entry = StoreEntry(state, *answer);
    if (entry == nullptr) return Fail(state, WSANO_RECOVERY, entry);
    return entry;
}

// ---------------------------------------------------------------------------------------
// inet_addr

// One part: decimal, octal after a leading 0, hex after 0x. Advances p; none if malformed.
std::optional<std::uint64_t> AddressPart(const char*& p) {
    unsigned base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        base = 8;
    }
    std::uint64_t value = 0; // checked after every digit, so it never wraps
    const char* start = p;
    for (;; ++p) {
        unsigned digit;
        char c = *p;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            break;
        if (digit >= base) return std::nullopt;
        value = value * base + digit;
        if (value > 0xFFFFFFFFul) return std::nullopt;
    }
    if (p == start) return std::nullopt;
    return value;
}

// ---------------------------------------------------------------------------------------
// The entries

// inet_addr (10): INADDR_NONE for a malformed string. The string ends at its NUL:
// surrounding blanks or other bytes make it malformed.
DWORD WS_inet_addr(LPCSTR cp) {
    if (cp == nullptr) return INADDR_NONE;
    std::uint64_t parts[4];
    std::size_t count = 0;
    const char* p = cp;
    for (;;) {
        if (count == 4) return INADDR_NONE;
        auto part = AddressPart(p);
        if (!part) return INADDR_NONE;
        parts[count++] = *part;
        if (*p == '\0') break;
        if (*p != '.') return INADDR_NONE;
        ++p;
    }
    // The last part fills the bytes the string leaves out.
    const std::uint64_t last_max = 0xFFFFFFFFull >> (8 * (count - 1));
    for (std::size_t i = 0; i + 1 < count; ++i)
        if (parts[i] > 255) return INADDR_NONE;
    if (parts[count - 1] > last_max) return INADDR_NONE;
    std::uint64_t value = parts[count - 1];
    for (std::size_t i = 0; i + 1 < count; ++i)
        value |= parts[i] << (8 * (3 - i));
    const BYTE bytes[4] = {BYTE(value >> 24), BYTE(value >> 16), BYTE(value >> 8), BYTE(value)};
    DWORD network;
    std::memcpy(&network, bytes, 4);
    return network;
}

// inet_ntoa (11): the task's 16-byte buffer, valid until its next inet_ntoa.
LPSTR WS_inet_ntoa(IN_ADDR in) {
    std::shared_ptr<TaskState> state = Current();
    Address a;
    std::memcpy(a.data(), &in.s_addr, 4);
    std::snprintf(state->ntoa, kNtoaBytes, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
    return state->ntoa;
}

// gethostbyname (52): NULL with the task's code set on failure.
HOSTENT* WS_gethostbyname(LPCSTR name) {
    std::shared_ptr<TaskState> state = Current();
    if (SHORT refusal = Refusal(*state)) return Fail(*state, refusal, (HOSTENT*)nullptr);
    if (name == nullptr) return Fail(*state, WSAEFAULT, (HOSTENT*)nullptr);
    Config config = ReadConfig();
    std::string text = name;
    if (DWORD numeric = WS_inet_addr(name); numeric != INADDR_NONE) {
        Answer answer;
        answer.name = text;
        answer.addresses.push_back({});
        std::memcpy(answer.addresses[0].data(), &numeric, 4);
        return Answered(*state, answer);
    }
    switch (config.backend) {
    case Backend::Table:
        return Answered(*state, TableLookup(state, config, text, [&text](const Answer& host) {
            if (win16::AsciiEqualNoCase(host.name, text)) return true;
            for (const std::string& alias : host.aliases)
                if (win16::AsciiEqualNoCase(alias, text)) return true;
            return false;
        }));
    case Backend::Host:
        return Answered(*state,
                        HostLookup(
                            state, [&text] { return win16::winsock_host::StartNameLookup(text); },
                            [&text] { return win16::winsock_host::ResolveName(text); }));
    case Backend::Unknown:
        break;
    }
    return Fail(*state, WSAENETDOWN, (HOSTENT*)nullptr);
}

// gethostbyaddr (51): NULL with the task's code set on failure.
HOSTENT* WS_gethostbyaddr(LPCSTR addr, SHORT len, SHORT type) {
    std::shared_ptr<TaskState> state = Current();
    if (SHORT refusal = Refusal(*state)) return Fail(*state, refusal, (HOSTENT*)nullptr);
    if (addr == nullptr || len != 4) return Fail(*state, WSAEFAULT, (HOSTENT*)nullptr);
    if (type != AF_INET) return Fail(*state, WSAEAFNOSUPPORT, (HOSTENT*)nullptr);
    Address address;
    std::memcpy(address.data(), addr, 4);
    Config config = ReadConfig();
    switch (config.backend) {
    case Backend::Table:
        return Answered(
            *state, TableLookup(state, config, DottedText(address), [&address](const Answer& host) {
                for (const Address& a : host.addresses)
                    if (a == address) return true;
                return false;
            }));
    case Backend::Host:
        return Answered(*state,
                        HostLookup(
                            state,
                            [&address] { return win16::winsock_host::StartAddressLookup(address); },
                            [&address] { return win16::winsock_host::ResolveAddress(address); }));
    case Backend::Unknown:
        break;
    }
    return Fail(*state, WSAENETDOWN, (HOSTENT*)nullptr);
}

// gethostname (57): SOCKET_ERROR on failure. Nothing is written unless the name and its
// NUL fit in len bytes.
SHORT WS_gethostname(LPSTR name, SHORT len) {
    std::shared_ptr<TaskState> state = Current();
    if (SHORT refusal = Refusal(*state)) return Fail(*state, refusal, SHORT(SOCKET_ERROR));
    if (name == nullptr || len <= 0) return Fail(*state, WSAEFAULT, SHORT(SOCKET_ERROR));
    Config config = ReadConfig();
    std::string local;
    switch (config.backend) {
    case Backend::Table: {
        local = TableValue(config, "hostname").value_or("localhost");
        break;
    }
    case Backend::Host:
        if (SHORT error = win16::winsock_host::LocalHostName(&local))
            return Fail(*state, error, SHORT(SOCKET_ERROR));
        break;
    case Backend::Unknown:
        return Fail(*state, WSAENETDOWN, SHORT(SOCKET_ERROR));
    }
    if (local.size() + 1 > std::size_t(len)) return Fail(*state, WSAEFAULT, SHORT(SOCKET_ERROR));
    std::memcpy(name, local.c_str(), local.size() + 1);
    return 0;
}

// WSASetBlockingHook (109): NULL on failure.
FARPROC WS_WSASetBlockingHook(FARPROC hook) {
    std::shared_ptr<TaskState> state = Current();
    if (SHORT refusal = Refusal(*state)) return Fail(*state, refusal, (FARPROC) nullptr);
    if (hook == nullptr) return Fail(*state, WSAEFAULT, (FARPROC) nullptr);
    FARPROC previous = state->hook != nullptr ? state->hook : DefaultHookAddress();
    state->hook = hook == DefaultHookAddress() ? nullptr : hook;
    return previous;
}

// WSAUnhookBlockingHook (110): SOCKET_ERROR on failure.
SHORT WS_WSAUnhookBlockingHook(void) {
    std::shared_ptr<TaskState> state = Current();
    if (SHORT refusal = Refusal(*state)) return Fail(*state, refusal, SHORT(SOCKET_ERROR));
    state->hook = nullptr;
    return 0;
}

// WSAGetLastError (111), WSASetLastError (112): never fail; they work before registration
// and while blocked, so that a refused call's code can be read.
SHORT WS_WSAGetLastError(void) {
    return Current()->last_error;
}

void WS_WSASetLastError(SHORT error) {
    Current()->last_error = error;
}

// WSACancelBlockingCall (113): SOCKET_ERROR on failure; meaningful only from the task's
// blocking hook.
SHORT WS_WSACancelBlockingCall(void) {
    std::shared_ptr<TaskState> state = Current();
    if (state->registrations == 0) return Fail(*state, WSANOTINITIALISED, SHORT(SOCKET_ERROR));
    if (!state->blocking) return Fail(*state, WSAEINVAL, SHORT(SOCKET_ERROR));
    state->cancelled = true;
    return 0;
}

// WSAIsBlocking (114): never fails.
BOOL WS_WSAIsBlocking(void) {
    return Current()->blocking ? TRUE : FALSE;
}

// WSAStartup (115): returns its error itself. The data is filled whenever it is given (also on
// WSAVERNOTSUPPORTED, so that the caller sees the versions offered); only a success registers.
SHORT WS_WSAStartup(WORD version, WSADATA* data) {
    std::shared_ptr<TaskState> state = Current();
    if (data == nullptr) return WSAEFAULT;
    if (state->blocking) return WSAEINPROGRESS;
    auto rank = [](WORD v) { return unsigned(LOBYTE(v)) * 256u + HIBYTE(v); };
    Config config = ReadConfig();
    std::memset(data, 0, sizeof *data);
    data->wHighVersion = kHighestVersion;
    data->wVersion = rank(version) < rank(kHighestVersion) ? version : kHighestVersion;
    const char* description = config.backend == Backend::Host ? "win16 sockets (host resolver)"
                                                              : "win16 sockets (host table)";
    std::snprintf(data->szDescription, sizeof data->szDescription, "%s", description);
    const bool ready = win16::world::Booted() && config.backend != Backend::Unknown;
    std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "%s",
                  ready ? "Running" : "Not ready");
    data->iMaxSockets = 0; // host-name services only
    data->iMaxUdpDg = 0;
    data->lpVendorInfo = nullptr;
    if (!ready) return WSASYSNOTREADY;
    if (rank(version) < rank(kLowestVersion)) return WSAVERNOTSUPPORTED;
    ++state->registrations;
    return 0;
}

// WSACleanup (116): SOCKET_ERROR on failure.
SHORT WS_WSACleanup(void) {
    std::shared_ptr<TaskState> state = Current();
    if (SHORT refusal = Refusal(*state)) return Fail(*state, refusal, SHORT(SOCKET_ERROR));
    if (--state->registrations == 0) state->hook = nullptr;
    return 0;
}

const win16::BuiltinExport kExports[] = {
    {10, "inet_addr", reinterpret_cast<FARPROC>(&WS_inet_addr)},
    {11, "inet_ntoa", reinterpret_cast<FARPROC>(&WS_inet_ntoa)},
    {51, "gethostbyaddr", reinterpret_cast<FARPROC>(&WS_gethostbyaddr)},
    {52, "gethostbyname", reinterpret_cast<FARPROC>(&WS_gethostbyname)},
    {57, "gethostname", reinterpret_cast<FARPROC>(&WS_gethostname)},
    {109, "WSASetBlockingHook", reinterpret_cast<FARPROC>(&WS_WSASetBlockingHook)},
    {110, "WSAUnhookBlockingHook", reinterpret_cast<FARPROC>(&WS_WSAUnhookBlockingHook)},
    {111, "WSAGetLastError", reinterpret_cast<FARPROC>(&WS_WSAGetLastError)},
    {112, "WSASetLastError", reinterpret_cast<FARPROC>(&WS_WSASetLastError)},
    {113, "WSACancelBlockingCall", reinterpret_cast<FARPROC>(&WS_WSACancelBlockingCall)},
    {114, "WSAIsBlocking", reinterpret_cast<FARPROC>(&WS_WSAIsBlocking)},
    {115, "WSAStartup", reinterpret_cast<FARPROC>(&WS_WSAStartup)},
    {116, "WSACleanup", reinterpret_cast<FARPROC>(&WS_WSACleanup)},
};

const win16::BuiltinModule kModule = {
    "WINSOCK", kExports, sizeof kExports / sizeof kExports[0], nullptr, &Wep, nullptr, 0,
};

} // namespace

const win16::modules::PlatformModule win16::modules::kWinsock = {&kModule, &MakeState};
