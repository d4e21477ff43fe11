// profile.cpp - the profile calls: reads through the booted machine's cache of parsed files
// that any change on disk invalidates, writes that change one line and replace the file
// atomically.
#include "kernel/profile.h"
#include "kernel/charset.h"
#include "kernel/host_cache.h"
#include "kernel/host_profile_io.h"
#include "kernel/profile_parser.h"
#include "kernel/world_state.h"

#include <win16/testing.h>
#include <win16/world.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace win16::profile {
namespace {

struct CachedProfile {
    host::ProfileStamp stamp;
    ProfileFile parsed; // holds the file's bytes: the cache keeps no other copy
    // The file had changed so recently when it was read that an edit within the file
    // system's timestamp granularity (same size, same inode) could still leave the stamp
    // as it is.
    bool racy = false;
};

// Longer than any coarse file-system clock tick.
constexpr std::int64_t kRacyWindowNs = 50'000'000;
// Windows 3.1 kept WIN.INI and one private file; a few more cost little.
constexpr std::size_t kCacheEntries = 32;

// A cached file, and when its directory is watched (it was read a second time) the change
// generation (host_cache.h) it is known to be current for: while the generation stands
// there, it is given without a host call.
struct Slot {
    std::shared_ptr<const CachedProfile> file;
    bool watched = false;
    std::uint64_t generation = 0;
    // The file's racy mark, until a read finds the bytes unchanged once the window has
    // passed: while it stands, every read compares the bytes.
    bool racy = false;
};

} // namespace
} // namespace win16::profile

namespace win16::world {

// Its mutex: the tasks' bodies make profile calls from their own threads.
struct ProfileCache {
    std::mutex mutex;
    std::unordered_map<std::string, profile::Slot> files;
};

void ProfileCacheDeleter::operator()(ProfileCache* cache) const {
    delete cache;
}

std::unique_ptr<ProfileCache, ProfileCacheDeleter> MakeProfileCache() {
    return std::unique_ptr<ProfileCache, ProfileCacheDeleter>(new ProfileCache);
}

void DropMachineProfileCache() {
    if (Machine* machine = CurrentMachineTables()) machine->profiles.reset();
}

} // namespace win16::world

namespace win16::profile {
namespace {

using Cache = world::ProfileCache;

// What the profile calls keep of no machine: the files read while none is booted (on host
// paths), and the switch the benchmarks turn the caching off with.
struct ProcessWide {
    Cache none;
    std::atomic<bool> enabled{true};
};

ProcessWide& TheProcessWide() {
    static auto* process = new ProcessWide; // outlives the static destructors of other units
    return *process;
}

// The booted machine's cache, the process's with none booted; null from the machine's drop
// of it at Shutdown on, when nothing is kept.
Cache* TheCache() {
    world::Machine* machine = world::CurrentMachineTables();
    if (machine == nullptr) return &TheProcessWide().none;
    return machine->profiles.get();
}

// The calling thread's last read and write, for world::LastProfileRead and LastProfileWrite.
thread_local world::ProfileCall t_last_read;
thread_local world::ProfileCall t_last_write;

bool IsRacy(const host::ProfileStamp& stamp) {
    return host::ProfileClockNow() - stamp.mtime_ns < kRacyWindowNs;
}

std::shared_ptr<CachedProfile> Parse(std::string bytes, const host::ProfileStamp& stamp) {
    auto entry = std::make_shared<CachedProfile>();
    entry->stamp = stamp;
    entry->racy = IsRacy(stamp);
    entry->parsed = ParseProfile(std::move(bytes));
    return entry;
}

bool Enabled() {
    return TheProcessWide().enabled.load(std::memory_order_relaxed) && cache::Enabled();
}

// The slot's file was found current after the change generation read `generation`. Its
// directory's watch is asked for again each time: a watch goes with its directory (removed
// or renamed away, or every watch dropped), and a file then counts as watched only once a
// new one is had.
void Confirm(Slot& slot, const std::string& host, std::uint64_t generation) {
    slot.watched = cache::AskedBefore("profile", host) && cache::Watch(host, false);
    slot.generation = generation;
}

// `generation`: the change generation read before the file was read or checked.
void Store(Cache& cache, const std::string& host, std::shared_ptr<const CachedProfile> entry,
           std::uint64_t generation) {
    if (!Enabled()) return;
    if (cache.files.size() >= kCacheEntries && !cache.files.count(host))
        cache.files.erase(cache.files.begin());
    Slot& slot = cache.files[host];
    slot.racy = entry->racy;
    slot.file = std::move(entry);
    Confirm(slot, host, generation);
}

// The file as it is on disk now: nullptr with *io Missing or Failed when it cannot be read.
std::shared_ptr<const CachedProfile> Load(const std::string& host, host::ProfileIo* io) {
    Cache* kept = TheCache();
    if (kept == nullptr) {
        std::string bytes;
        host::ProfileStamp stamp;
        *io = host::ReadProfileBytes(host, &bytes, &stamp);
        return *io == host::ProfileIo::Ok ? Parse(std::move(bytes), stamp) : nullptr;
    }
    Cache& cache = *kept;
    *io = host::ProfileIo::Ok;
    // Read before the file is: a change made after it moves the generation on.
    std::uint64_t generation = cache::Fresh();
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto found = Enabled() ? cache.files.find(host) : cache.files.end();
    if (found != cache.files.end()) {
        Slot& slot = found->second;
        if (slot.watched && slot.generation == generation) return slot.file;
        host::ProfileStamp now;
        *io = host::StatProfile(host, &now);
        if (*io != host::ProfileIo::Ok) {
            cache.files.erase(found);
            return nullptr;
        }
        if (now == slot.file->stamp && !slot.racy) {
            Confirm(slot, host, generation);
            return slot.file;
        }
    }
    std::string bytes;
    host::ProfileStamp stamp;
    *io = host::ReadProfileBytes(host, &bytes, &stamp);
    if (*io != host::ProfileIo::Ok) {
        if (found != cache.files.end()) cache.files.erase(found);
        return nullptr;
    }
    // A racy entry whose bytes are unchanged keeps its parsed form.
    if (found != cache.files.end()) {
        Slot& slot = found->second;
        if (stamp == slot.file->stamp && slot.file->parsed.text() == bytes) {
            if (!IsRacy(stamp)) slot.racy = false;
            Confirm(slot, host, generation);
            return slot.file;
        }
    }
    std::shared_ptr<const CachedProfile> entry = Parse(std::move(bytes), stamp);
    Store(cache, host, entry, generation);
    return entry;
}

std::string_view Trimmed(LPCSTR name) {
    return TrimProfileBlanks(name ? std::string_view(name) : std::string_view());
}

// Copies text with the size-1 limit; the result counts the bytes copied.
SHORT CopyOut(std::string_view text, LPSTR buffer, SHORT size) {
    std::size_t n = text.size() < static_cast<std::size_t>(size - 1)
                        ? text.size()
                        : static_cast<std::size_t>(size - 1);
    if (n > 0) std::memmove(buffer, text.data(), n); // a default may lie in the buffer itself
    buffer[n] = '\0';
    return static_cast<SHORT>(n);
}

// A value that starts and ends with the same quote loses that one pair.
std::string_view Unquoted(std::string_view value) {
    if (std::size_t nul = value.find('\0'); nul != std::string_view::npos)
        value = value.substr(0, nul);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

SHORT CopyDefault(LPCSTR defaultValue, LPSTR buffer, SHORT size) {
    std::string_view d = defaultValue ? std::string_view(defaultValue) : std::string_view();
    while (!d.empty() && (d.back() == ' ' || d.back() == '\t'))
        d.remove_suffix(1);
    return CopyOut(d, buffer, size);
}

// Key names, each with its NUL, then a final NUL not counted. When they do not fit, the
// last name is cut, two NULs end the buffer and the result is size-2.
SHORT ListKeys(const ProfileSection& section, LPSTR buffer, SHORT size) {
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    std::size_t limit = static_cast<std::size_t>(size);
    std::size_t pos = 0;
    for (ProfileEntry e : section.entries()) {
        std::string_view name = e.key();
        if (pos + name.size() + 2 > limit) {
            // Names so far may fill the buffer to its last byte: then nothing of this
            // one fits and the NUL pair overwrites the end of the previous name.
            std::size_t room = pos > limit - 2 ? 0 : limit - 2 - pos;
            std::memcpy(buffer + pos, name.data(), name.size() < room ? name.size() : room);
            buffer[limit - 2] = '\0';
            buffer[limit - 1] = '\0';
            return static_cast<SHORT>(limit - 2);
        }
        std::memcpy(buffer + pos, name.data(), name.size());
        pos += name.size();
        buffer[pos++] = '\0';
    }
    buffer[pos] = '\0';
    return static_cast<SHORT>(pos);
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// The blanks a line ends with, as the parser drops them.
bool LineIsBlank(std::string_view line) {
    return TrimProfileBlanks(line).empty();
}

SHORT GetStringOf(const CachedProfile* file, LPCSTR section, LPCSTR key, LPCSTR defaultValue,
                  LPSTR buffer, SHORT size) {
    const ProfileSection* s = file ? file->parsed.FindSection(Trimmed(section)) : nullptr;
    if (!s) return CopyDefault(defaultValue, buffer, size);
    if (!key) return ListKeys(*s, buffer, size);
    ProfileEntry e = file->parsed.FindIn(*s, Trimmed(key));
    if (!e || !e.has_value()) return CopyDefault(defaultValue, buffer, size);
    return CopyOut(Unquoted(e.value()), buffer, size);
}

UINT GetIntOf(const CachedProfile* file, LPCSTR section, LPCSTR key, SHORT defaultValue) {
    UINT fallback = static_cast<WORD>(defaultValue);
    ProfileEntry e = file ? file->parsed.Find(Trimmed(section), Trimmed(key)) : ProfileEntry();
    if (!e || !e.has_value()) return fallback;
    // Read as the string call returns it (quotes off), then: blanks, one sign, decimal
    // digits up to another byte, modulo 65536.
    std::string_view v = Unquoted(e.value());
    std::size_t i = 0;
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    WORD value = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
        value = static_cast<WORD>(value * 10 + (v[i] - '0'));
    return negative ? static_cast<WORD>(-value) : value;
}

} // namespace

SHORT GetString(const std::string& host, LPCSTR section, LPCSTR key, LPCSTR defaultValue,
                LPSTR buffer, SHORT size) {
    if (!buffer || size <= 0) return 0;
    // No Win16 feature lists the sections.
    if (!section) {
        buffer[0] = '\0';
        return 0;
    }
    host::ProfileIo io;
    return GetStringOf(Load(host, &io).get(), section, key, defaultValue, buffer, size);
}

UINT GetInt(const std::string& host, LPCSTR section, LPCSTR key, SHORT defaultValue) {
    if (!section || !key) return static_cast<WORD>(defaultValue);
    host::ProfileIo io;
    return GetIntOf(Load(host, &io).get(), section, key, defaultValue);
}

bool EditProfile(std::string_view bytes, const ProfileFile& parsed, LPCSTR section, LPCSTR key,
                 LPCSTR value, std::string* out) {
    if (!section) return false;
    std::string_view name = Trimmed(section);
    std::string_view k = Trimmed(key);
    std::string_view v = value ? std::string_view(value) : std::string_view();
    while (!v.empty() && IsProfileBlank(v.front()))
        v.remove_prefix(1);
    // Whatever would not read back as this section, key and value is refused, not
    // written: a line break would add lines of the caller's choosing, "=" in a key would
    // split elsewhere, ";" or "[" would start a comment or a header.
    if (HasLineBreak(name) || HasLineBreak(v)) return false;
    if (key && (k.empty() || HasLineBreak(k) || k.find('=') != std::string_view::npos ||
                k.front() == ';' || k.front() == '['))
        return false;

    const std::string file_eol = parsed.crlf() ? "\r\n" : "\n";
    // New lines take the line break of the line they follow, else the file's first one.
    auto breakAfter = [&](std::size_t at) -> std::string {
        if (at >= 2 && bytes[at - 1] == '\n' && bytes[at - 2] == '\r') return "\r\n";
        if (at >= 1 && bytes[at - 1] == '\n') return "\n";
        return file_eol;
    };
    // New text goes before a Ctrl-Z that ends the file, where DOS readers stop.
    std::size_t eof = bytes.size();
    while (eof > 0 && bytes[eof - 1] == '\x1a')
        --eof;
    auto breakBefore = [&](std::size_t at) {
        return at > 0 && bytes[at - 1] != '\n' ? file_eol : std::string();
    };

    if (!key) { // delete every section of that name
        std::string folded = FoldProfileName(name);
        std::string result;
        std::size_t kept = 0;
        for (const ProfileSection& s : parsed.sections()) {
            if (FoldProfileName(s.name()) != folded) continue;
            result.append(bytes.substr(kept, s.begin() - kept));
            kept = s.end();
        }
        result.append(bytes.substr(kept));
        *out = std::move(result);
        return true;
    }

    const ProfileSection* s = parsed.FindSection(name);
    if (!value) { // delete the key's lines in the section
        *out = std::string(bytes);
        if (!s) return true;
        std::string folded = FoldProfileName(k);
        std::string result;
        std::size_t kept = 0;
        for (ProfileEntry e : s->entries()) {
            if (FoldProfileName(e.key()) != folded) continue;
            result.append(bytes.substr(kept, e.begin() - kept));
            kept = e.end();
        }
        result.append(bytes.substr(kept));
        *out = std::move(result);
        return true;
    }

    if (s) {
        if (ProfileEntry e = parsed.FindIn(*s, k)) {
            // The line keeps its name as written and its own line break.
            std::string_view old = bytes.substr(e.begin(), e.end() - e.begin());
            std::size_t body = old.size();
            if (body > 0 && old[body - 1] == '\n') {
                --body;
                if (body > 0 && old[body - 1] == '\r') --body;
            }
            std::string result(bytes.substr(0, e.begin()));
            result.append(e.key()).append("=").append(v).append(old.substr(body));
            result.append(bytes.substr(e.end()));
            *out = std::move(result);
            return true;
        }
        std::size_t at = s->append_at() < eof ? s->append_at() : eof;
        const std::string eol = breakAfter(at);
        std::string result(bytes.substr(0, at));
        result.append(breakBefore(at)).append(k).append("=").append(v).append(eol);
        result.append(bytes.substr(at));
        *out = std::move(result);
        return true;
    }

    const std::string eol = breakAfter(eof);
    std::string result(bytes.substr(0, eof));
    result.append(breakBefore(eof));
    if (!result.empty()) { // a blank line between sections, unless one is there
        std::size_t last = result.rfind('\n', result.size() - 2);
        std::size_t start = last == std::string::npos ? 0 : last + 1;
        if (!LineIsBlank(std::string_view(result).substr(start, result.size() - 1 - start)))
            result.append(eol);
    }
    result.append("[").append(name).append("]").append(eol);
    result.append(k).append("=").append(v).append(eol);
    result.append(bytes.substr(eof));
    *out = std::move(result);
    return true;
}

BOOL WriteString(const std::string& host, bool read_only, LPCSTR section, LPCSTR key,
                 LPCSTR value) {
    if (!section && !key && !value) {
        Forget(host);
        return 0;
    }
    t_last_write.read_only = read_only;
    t_last_write.host_error = 0;
    if (!section || read_only) return 0;
    host::ProfileIo io;
    std::shared_ptr<const CachedProfile> file = Load(host, &io);
    if (!file && io != host::ProfileIo::Missing) {
        t_last_write.host_error = host::ProfileReadError(host);
        return 0;
    }
    // Deleting from a file that does not exist changes nothing and succeeds.
    if (!file && (!key || !value)) return 1;
    static const ProfileFile kEmpty = ParseProfile({});
    std::string_view bytes = file ? file->parsed.text() : std::string_view();
    std::string edited;
    if (!EditProfile(bytes, file ? file->parsed : kEmpty, section, key, value, &edited)) return 0;
    if (file && edited == bytes) return 1;
    host::ProfileStamp stamp;
    if (!host::ReplaceProfileAtomically(host, edited, &stamp, &t_last_write.host_error)) return 0;
    // The replacement itself moves a watched directory's generation on: the entry is checked
    // by its stamp at the next read and so known current again from then on.
    if (Cache* cache = TheCache()) {
        std::lock_guard<std::mutex> lock(cache->mutex);
        Store(*cache, host, Parse(std::move(edited), stamp), 0);
    }
    return 1;
}

void Forget(const std::string& host) {
    if (Cache* cache = TheCache()) {
        std::lock_guard<std::mutex> lock(cache->mutex);
        cache->files.erase(host);
    }
}

} // namespace win16::profile

namespace win16::world {

ProfileCall LastProfileRead() {
    return profile::t_last_read;
}

ProfileCall LastProfileWrite() {
    return profile::t_last_write;
}

void ForgetProfileCalls() {
    profile::t_last_read = ProfileCall{};
    profile::t_last_write = ProfileCall{};
}

} // namespace win16::world

namespace win16::testing {

void SetProfileCacheEnabled(bool on) {
    profile::TheProcessWide().enabled.store(on, std::memory_order_relaxed);
    if (!on) DropProfileCache();
}

void DropProfileCache() {
    auto clear = [](profile::Cache* cache) {
        if (cache == nullptr) return;
        std::lock_guard<std::mutex> lock(cache->mutex);
        cache->files.clear();
    };
    clear(&profile::TheProcessWide().none);
    clear(profile::TheCache());
}

} // namespace win16::testing

namespace {

// A name without a path part means the Windows directory, with no search; others go
// through the DOS path mapping (relative ones against the task's current directory).
bool ResolveProfile(LPCSTR file, win16::world::HostPath* out, bool use_memo, bool* from_memo) {
    if (!file || !*file) return false;
    std::string dos = file;
    if (dos.find_first_of("\\/:") == std::string::npos) {
        const std::string& windows = win16::world::WindowsDirectory();
        if (windows.empty()) return false;
        dos = windows + (windows.back() == '\\' ? "" : "\\") + dos;
    }
    return win16::world::ResolveDosPathMemo(dos.c_str(), out, use_memo, from_memo) == 0;
}

// The file the name maps to now, nullptr when none can be read. A memoized mapping that no
// longer leads to a file (renamed or deleted on the host) is mapped once more: the failed
// stat or open has made the memo forget it.
std::shared_ptr<const win16::profile::CachedProfile> LoadByName(LPCSTR file,
                                                                win16::world::HostPath* path) {
    bool from_memo = false;
    if (!ResolveProfile(file, path, true, &from_memo)) return nullptr;
    win16::host::ProfileIo io;
    auto loaded = win16::profile::Load(path->host, &io);
    if (!loaded && from_memo && ResolveProfile(file, path, false, nullptr))
        loaded = win16::profile::Load(path->host, &io);
    return loaded;
}

// Notes a read for world::LastProfileRead: the file, and whether it had the value.
void NoteRead(const win16::world::HostPath& path, const win16::profile::CachedProfile* file,
              LPCSTR section, LPCSTR key) {
    using win16::profile::Trimmed;
    win16::world::ProfileCall& call = win16::profile::t_last_read;
    call.made = true;
    call.found = false;
    call.dos.assign(path.dos); // keeps the strings' storage: reads are frequent
    call.host.assign(path.host);
    call.gave_default = false;
    call.read_only = false;
    call.host_error = 0;
    if (file == nullptr || section == nullptr) return;
    if (key == nullptr) {
        call.found = file->parsed.FindSection(Trimmed(section)) != nullptr;
    } else {
        win16::ProfileEntry e = file->parsed.Find(Trimmed(section), Trimmed(key));
        call.found = e && e.has_value();
    }
}

const char kWinIni[] = "WIN.INI";

} // namespace

extern "C" {

// GetPrivateProfileString (KERNEL.128). A file that cannot be resolved or read is a
// missing file: the default, or 0 for a NULL section.
SHORT GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                              SHORT size, LPCSTR file) {
    win16::world::NeedMachine("GetPrivateProfileString");
    win16::world::HostPath path;
    if (!buffer || size <= 0 || !section) {
        NoteRead(path, nullptr, nullptr, nullptr);
        // No Win16 feature lists the sections.
        if (buffer && size > 0) buffer[0] = '\0';
        return 0;
    }
    auto loaded = LoadByName(file, &path);
    NoteRead(path, loaded.get(), section, key);
    SHORT length =
        win16::profile::GetStringOf(loaded.get(), section, key, defaultValue, buffer, size);
    win16::world::ProfileCall& call = win16::profile::t_last_read;
    call.gave_default = call.found && key != nullptr &&
                        std::strcmp(buffer, defaultValue != nullptr ? defaultValue : "") == 0;
    return length;
}

// GetPrivateProfileInt (KERNEL.127). The default as 16 bits when anything is missing.
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, SHORT defaultValue, LPCSTR file) {
    win16::world::NeedMachine("GetPrivateProfileInt");
    win16::world::HostPath path;
    if (!section || !key) {
        NoteRead(path, nullptr, nullptr, nullptr);
        return static_cast<WORD>(defaultValue);
    }
    auto loaded = LoadByName(file, &path);
    NoteRead(path, loaded.get(), section, key);
    UINT value = win16::profile::GetIntOf(loaded.get(), section, key, defaultValue);
    win16::world::ProfileCall& call = win16::profile::t_last_read;
    call.gave_default = call.found && value == static_cast<WORD>(defaultValue);
    return value;
}

// WritePrivateProfileString (KERNEL.129). 0 for a NULL section, a read-only file or
// directory, a path that does not resolve, a host failure, and after dropping the cached
// copy (all three NULL). Mapped afresh, not from the memo: a stale answer would create the
// file where the name no longer leads.
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    win16::world::NeedMachine("WritePrivateProfileString");
    win16::world::HostPath path;
    win16::world::ProfileCall& call = win16::profile::t_last_write;
    call = win16::world::ProfileCall{};
    call.made = true;
    bool resolved = ResolveProfile(file, &path, false, nullptr);
    call.dos = path.dos;
    call.host = path.host;
    if (!resolved) return 0;
    return win16::profile::WriteString(path.host, path.read_only, section, key, value);
}

// GetProfileString (KERNEL.58): WIN.INI in the Windows directory.
SHORT GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, SHORT size) {
    return GetPrivateProfileString(section, key, defaultValue, buffer, size, kWinIni);
}

// GetProfileInt (KERNEL.57).
UINT GetProfileInt(LPCSTR section, LPCSTR key, SHORT defaultValue) {
    return GetPrivateProfileInt(section, key, defaultValue, kWinIni);
}

// WriteProfileString (KERNEL.59).
BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value) {
    return WritePrivateProfileString(section, key, value, kWinIni);
}

} // extern "C"
