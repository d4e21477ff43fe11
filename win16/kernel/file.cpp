// file.cpp - DOS file handles: OpenFile (KERNEL.74), _lclose (81), _lread (82), _lcreat
// (83), _llseek (84), _lwrite (86) and the file functions of DOS3Call (102).
//
// Each task has its own handle table, as each has its own PSP: 20 entries, the DOS
// default, of which 0-4 are the standard handles, so handles 5-19 are files and a 16th
// open file fails with DOS error 4. A handle keeps a 64 KiB host read-ahead buffer: the
// library's text reader asks for 512 bytes at a time, which must not cost a host call
// each. Writes and truncation through any handle of the same file drop the buffers.
#include "kernel/host_cache.h"
#include "kernel/host_files.h"
#include "kernel/world_state.h"

#include <win16/testing.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

namespace win16::world {
namespace {

// The calling thread's last failed OpenFile, for world::LastOpenFailure.
OpenFailure& LastFailure() {
    thread_local OpenFailure failure;
    return failure;
}

constexpr int kFirstFileHandle = 5;
constexpr int kHandleTableSize = 20;
constexpr std::size_t kReadAhead = 64 * 1024;

constexpr WORD kErrorInvalidFunction = 0x01;
constexpr WORD kErrorFileNotFound = 0x02;
constexpr WORD kErrorPathNotFound = 0x03;
constexpr WORD kErrorTooManyFiles = 0x04;
constexpr WORD kErrorAccessDenied = 0x05;
constexpr WORD kErrorInvalidHandle = 0x06;
constexpr WORD kErrorInvalidAccess = 0x0C;
constexpr WORD kErrorSharingViolation = 0x20;

struct OpenedFile {
    int fd = -1;
    bool read = false;
    bool write = false;
    WORD share = 0;
    host::FileIdentity id{};
    std::uint64_t position = 0;
    std::unique_ptr<char[]> buffer; // read-ahead, made at the first read
    std::uint64_t buffer_start = 0;
    std::size_t buffer_length = 0;
};

using HandleTable = std::array<std::unique_ptr<OpenedFile>, kHandleTableSize>;

// --- Answers kept while the host does not change --------------------------------------------
// A search for a bare name, an OF_EXIST and the whole read of a module file ask the host the
// same questions at every call of a library that binds a table (the sockets table is loaded
// and released by every host lookup). Asked for a second time, their answers are kept and
// given again without a host call while the change generation (host_cache.h), read fresh,
// stays as it was read before they were worked out: every directory they depend on is
// watched, so any change there, by the platform or behind its back, has them worked out
// afresh. What the platform itself keeps (handles, sharing, read-only marks) is checked at
// every call as before.
constexpr std::size_t kKnownEntries = 256;

struct KnownFile {
    host::FileIdentity id;
    DWORD stamp;
};

template <typename Value> struct Kept {
    std::uint64_t changes;
    Value value;
};

// The whole read of a file by a bare name (a module file, read at every LoadLibrary) once
// its search, its OF_EXIST and its contents are all kept: the three in one answer, found
// under the search's key, which holds for exactly as long as they do (the same generation).
struct KnownRead {
    HostPath path;
    KnownFile file;
    std::shared_ptr<const std::string> bytes;
};

struct Known {
    std::unordered_map<std::string, Kept<std::optional<HostPath>>> searches;
    std::unordered_map<std::string, Kept<KnownFile>> files; // by host path and access
    std::unordered_map<std::string, Kept<std::shared_ptr<const std::string>>> contents;
    std::unordered_map<std::string, Kept<KnownRead>> reads; // by the search's key
};

// The search order of the current task, kept while the task is the same (a task's directory
// and program do not change); the machine's tables hold it, so it is that machine's.
struct SearchOrder {
    HTASK task = 0;
    std::string cwd, program;
    std::vector<std::string> dirs;
    std::string key; // the directories, each after a NUL
};

} // namespace

// The machine's DOS handles, and the answers its file calls keep (which go with it).
struct FileTables {
    std::map<HTASK, HandleTable> tasks;
    Known known;
    SearchOrder order;
};

void FileTablesDeleter::operator()(FileTables* tables) const {
    delete tables;
}

namespace {

// The booted machine's; with none booted tables of their own, in which nothing opens (a name
// resolves only on a machine) and answers found on host paths are kept, as on a machine.
FileTables& TheTables() {
    Machine* machine = CurrentMachineTables();
    if (machine == nullptr) {
        static auto* none = new FileTables;
        return *none;
    }
    if (!machine->files) machine->files.reset(new FileTables);
    return *machine->files;
}

std::map<HTASK, HandleTable>& Tables() {
    return TheTables().tasks;
}

OpenedFile* Find(HFILE file) {
    if (file < kFirstFileHandle || file >= kHandleTableSize) return nullptr;
    auto table = Tables().find(GetCurrentTask());
    return table == Tables().end() ? nullptr : table->second[file].get();
}

int FreeSlot(HandleTable& table) {
    for (int i = kFirstFileHandle; i < kHandleTableSize; ++i)
        if (!table[i]) return i;
    return -1;
}

// What a sharing mode keeps others from doing. Compatibility mode is taken as deny-none:
// it matters only between FCB and handle opens of one program.
bool Denies(WORD share, bool read, bool write) {
    switch (share) {
    case OF_SHARE_EXCLUSIVE:
        return read || write;
    case OF_SHARE_DENY_WRITE:
        return write;
    case OF_SHARE_DENY_READ:
        return read;
    default:
        return false;
    }
}

bool SharingConflict(const OpenedFile& opening) {
    for (const auto& [task, table] : Tables()) {
        for (const auto& other : table) {
            if (!other || other->id.device != opening.id.device ||
                other->id.inode != opening.id.inode)
                continue;
            if (Denies(other->share, opening.read, opening.write) ||
                Denies(opening.share, other->read, other->write))
                return true;
        }
    }
    return false;
}

void DropReadAhead(const host::FileIdentity& id) {
    for (auto& [task, table] : Tables())
        for (auto& other : table)
            if (other && other->id.device == id.device && other->id.inode == id.inode)
                other->buffer_length = 0;
}

// Bytes read, or -1.
long ReadFile(OpenedFile& file, char* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        if (file.buffer_length > 0 && file.position >= file.buffer_start &&
            file.position < file.buffer_start + file.buffer_length) {
            std::size_t offset = static_cast<std::size_t>(file.position - file.buffer_start);
            std::size_t n = std::min(count - done, file.buffer_length - offset);
            std::memcpy(out + done, file.buffer.get() + offset, n);
            done += n;
            file.position += n;
            continue;
        }
        std::size_t want = count - done;
        if (want >= kReadAhead) { // large reads go straight to the caller
            long n = host::ReadAt(file.fd, out + done, want, file.position);
            if (n < 0) return done > 0 ? static_cast<long>(done) : -1;
            done += static_cast<std::size_t>(n);
            file.position += static_cast<std::uint64_t>(n);
            break;
        }
        if (!file.buffer) file.buffer = std::make_unique_for_overwrite<char[]>(kReadAhead);
        long n = host::ReadAt(file.fd, file.buffer.get(), kReadAhead, file.position);
        file.buffer_start = file.position;
        file.buffer_length = n > 0 ? static_cast<std::size_t>(n) : 0;
        if (n < 0) return done > 0 ? static_cast<long>(done) : -1;
        if (n == 0) break; // end of file
    }
    return static_cast<long>(done);
}

// Bytes written, or -1; a count of 0 sets the end of the file at the position (DOS).
long WriteFile(OpenedFile& file, const char* data, std::size_t count) {
    DropReadAhead(file.id);
    if (count == 0) return host::Truncate(file.fd, file.position) ? 0 : -1;
    long n = host::WriteAt(file.fd, data, count, file.position);
    if (n > 0) file.position += static_cast<std::uint64_t>(n);
    return n;
}

// New position, or -1 for a bad origin or a position before the start.
LONG SeekFile(OpenedFile& file, LONG offset, int origin) {
    std::int64_t base;
    switch (origin) {
    case 0:
        base = 0;
        break;
    case 1:
        base = static_cast<std::int64_t>(file.position);
        break;
    case 2:
        base = host::Size(file.fd);
        if (base < 0) return -1;
        break;
    default:
        return -1;
    }
    std::int64_t target = base + offset;
    if (target < 0 || target > 0x7FFFFFFF) return -1;
    file.position = static_cast<std::uint64_t>(target);
    return static_cast<LONG>(target);
}

// A name without drive or directory: OpenFile searches for it.
bool IsBareName(const std::string& name) {
    return FinalDosComponent(name).size() == name.size();
}

// Only a root's DOS form ends in a backslash; in 932 the last byte may be a trail byte
// of that value, so the check steps over double-byte characters.
std::string InDirectory(const std::string& dir, const std::string& name) {
    bool separator_last = false;
    for (std::size_t i = 0; i < dir.size();) {
        std::size_t size = DosCharSize(dir, i);
        separator_last = size == 1 && dir[i] == '\\';
        i += size;
    }
    return separator_last ? dir + name : dir + "\\" + name;
}

bool IsExistingFile(const HostPath& path) {
    return host::Lstat(path.host) == host::EntryKind::File;
}

Known& TheKnown() {
    return TheTables().known;
}

template <typename Map> void MakeRoom(Map& map) {
    if (map.size() >= kKnownEntries) map.clear();
}

// The kept answer under `key` while the generation stands where it stood; nullptr otherwise.
template <typename Map>
const typename Map::mapped_type* FindKept(const Map& map, const std::string& key,
                                          std::uint64_t now) {
    if (!cache::Enabled()) return nullptr;
    auto kept = map.find(key);
    return kept != map.end() && kept->second.changes == now ? &kept->second : nullptr;
}

// The change generation, read at most once per call.
class Changes {
public:
    std::uint64_t Now() {
        if (!read_) {
            now_ = cache::Fresh();
            read_ = true;
        }
        return now_;
    }
    // Read again after watching more: an answer worked out from here on holds from here.
    void Renew() { read_ = false; }

private:
    std::uint64_t now_ = 0;
    bool read_ = false;
};

// The current task's search order, worked out again when the task changed.
const SearchOrder& CurrentSearchOrder() {
    SearchOrder* order = &TheTables().order;
    const Task* task = CurrentTaskState();
    if (task != nullptr && order->task == task->handle && order->cwd == task->cwd &&
        order->program == task->program)
        return *order;
    order->task = task != nullptr ? task->handle : 0;
    order->cwd = task != nullptr ? task->cwd : std::string();
    order->program = task != nullptr ? task->program : std::string();
    order->dirs = SearchDirectories();
    order->key.clear();
    for (const std::string& dir : order->dirs) {
        order->key += '\0';
        order->key += dir;
    }
    return *order;
}

// A search's answer is kept under the name and the directories searched.
std::string SearchKey(const std::string& name, const SearchOrder& order) {
    std::string key;
    key.reserve(name.size() + order.key.size());
    key += name;
    key += order.key;
    return key;
}

// The search for a bare name in the OpenFile order; the first directory holding it as a
// file wins. Directories whose name with the file would not fit szPathName are passed by.
bool Search(const std::string& name, HostPath* found, Changes& changes) {
    const SearchOrder& order = CurrentSearchOrder();
    const std::vector<std::string>& dirs = order.dirs;
    std::string key = SearchKey(name, order);
    Known& known = TheKnown();
    if (const auto* kept = FindKept(known.searches, key, changes.Now())) {
        if (!kept->value) return false;
        *found = *kept->value;
        return true;
    }
    bool watched = cache::AskedBefore("search", key);
    if (watched) {
        for (const std::string& dir : dirs) {
            HostPath at;
            if (ResolveDosPath(dir.c_str(), &at) != 0 || !cache::Watch(at.host, true))
                watched = false;
        }
        changes.Renew();
    }
    std::optional<HostPath> result;
    for (const std::string& dir : dirs) {
        std::string candidate = InDirectory(dir, name);
        HostPath path;
        if (ResolveDosPath(candidate.c_str(), &path) != 0) continue;
        if (path.dos.size() >= OFS_MAXPATHNAME) continue;
        if (IsExistingFile(path)) {
            result = std::move(path);
            break;
        }
    }
    if (watched) {
        MakeRoom(known.searches);
        known.searches.insert_or_assign(std::move(key),
                                        Kept<std::optional<HostPath>>{changes.Now(), result});
    }
    if (!result) return false;
    *found = std::move(*result);
    return true;
}

struct OpenRequest {
    bool read = false;
    bool write = false;
    bool create = false;
    WORD share = 0;
};

// Opens the host file into a new handle of the current task. The handle, or minus a DOS
// error.
int OpenHandle(const HostPath& path, const OpenRequest& request) {
    if ((request.write || request.create) && path.read_only) return -kErrorAccessDenied;
    HandleTable& table = Tables()[GetCurrentTask()];
    int slot = FreeSlot(table);
    if (slot < 0) return -kErrorTooManyFiles;
    int fd = host::Open(path.host, request.read, request.write, request.create);
    if (fd < 0) return fd;
    auto file = std::make_unique<OpenedFile>();
    file->fd = fd;
    file->read = request.read;
    file->write = request.write;
    file->share = request.share;
    if (!host::Identity(fd, &file->id)) {
        host::Close(fd);
        return -kErrorAccessDenied;
    }
    if (SharingConflict(*file)) {
        host::Close(fd);
        return -kErrorSharingViolation;
    }
    table[slot] = std::move(file);
    return slot;
}

void CloseHandle(HandleTable& table, int slot) {
    host::Close(table[slot]->fd);
    table[slot].reset();
}

HFILE Fail(LPOFSTRUCT of, WORD error) {
    of->nErrCode = error;
    return HFILE_ERROR;
}

std::string KnownKey(const HostPath& path, const OpenRequest& request) {
    return path.host + (request.read ? "\0r" : "\0-") + (request.write ? "w" : "-");
}

// The DOS date, then the time, as OF_VERIFY would compare them.
void SetStamp(LPOFSTRUCT of, DWORD stamp) {
    of->reserved[0] = LOBYTE(HIWORD(stamp));
    of->reserved[1] = HIBYTE(HIWORD(stamp));
    of->reserved[2] = LOBYTE(LOWORD(stamp));
    of->reserved[3] = HIBYTE(LOWORD(stamp));
}

// An open of a file known to be there as it was: the platform's own checks, in the order
// OpenHandle makes them, and the handle number the open would have had.
bool OpensAsKnown(const HostPath& path, const OpenRequest& request, const KnownFile& file,
                  WORD* error, int* slot) {
    if (request.write && path.read_only) {
        *error = kErrorAccessDenied;
        return false;
    }
    *slot = FreeSlot(Tables()[GetCurrentTask()]);
    if (*slot < 0) {
        *error = kErrorTooManyFiles;
        return false;
    }
    OpenedFile probe;
    probe.read = request.read;
    probe.write = request.write;
    probe.share = request.share;
    probe.id = file.id;
    if (SharingConflict(probe)) {
        *error = kErrorSharingViolation;
        return false;
    }
    return true;
}

HFILE ExistsAsKnown(const HostPath& path, const OpenRequest& request, const KnownFile& file,
                    LPOFSTRUCT of) {
    WORD error = 0;
    int slot = -1;
    if (!OpensAsKnown(path, request, file, &error, &slot)) return Fail(of, error);
    SetStamp(of, file.stamp);
    return static_cast<HFILE>(slot);
}

// `mapped`, when given, receives the path opened (or found).
HFILE OpenFileWith(LPCSTR name, LPOFSTRUCT of, UINT style, Changes& changes,
                   HostPath* mapped = nullptr) {
    if (of == nullptr) return HFILE_ERROR;
    of->cBytes = sizeof(OFSTRUCT);
    bool reopen = (style & OF_REOPEN) != 0;
    // OF_REOPEN takes the name from the structure, which is then overwritten.
    const char* source = reopen ? of->szPathName : name;
    if (source == nullptr) return Fail(of, kErrorFileNotFound);
    std::string given(source, reopen ? strnlen(source, OFS_MAXPATHNAME) : std::strlen(source));
    of->szPathName[0] = '\0';

    bool create = (style & OF_CREATE) != 0;
    bool parse = (style & OF_PARSE) != 0;
    bool bare = IsBareName(given);
    bool search = !create && !parse && !reopen && (bare || (style & OF_SEARCH) != 0);

    HostPath path;
    WORD error = 0;
    // A bare name is searched for whatever it gives against the current directory, so it
    // is mapped there only when the search does not find it.
    bool found = search && bare && !given.empty() && Search(given, &path, changes);
    if (!found) error = ResolveDosPath(given.c_str(), &path);
    if (!found && search && !(!bare && error == 0 && IsExistingFile(path))) {
        HostPath hit;
        std::string file = bare ? given : std::string(FinalDosComponent(given));
        if (!bare && !file.empty() && Search(file, &hit, changes)) {
            path = std::move(hit);
            error = 0;
        } else if (error == 0) {
            error = kErrorFileNotFound; // the name qualified against the directory stays
        }
    }
    if (error != 0 && path.dos.empty()) return Fail(of, error);
    // 127 characters at most; a longer path is refused, never cut.
    if (path.dos.size() >= OFS_MAXPATHNAME) return Fail(of, kErrorPathNotFound);
    std::memcpy(of->szPathName, path.dos.c_str(), path.dos.size() + 1);
    if (mapped != nullptr) *mapped = path;
    of->fFixedDisk = path.drive_type == DRIVE_FIXED ? 1 : 0;
    // OF_PARSE only fills the structure: a qualified name is its answer, whatever the
    // disk holds.
    if (parse) return 0;
    if (error != 0) return Fail(of, error);

    if (style & OF_DELETE) {
        if (path.read_only) return Fail(of, kErrorAccessDenied);
        WORD result = win16::host::Unlink(path.host);
        return result != 0 ? Fail(of, result) : 1;
    }

    OpenRequest request;
    request.share = static_cast<WORD>(style & 0x70);
    if (create) {
        request.read = request.write = request.create = true;
    } else {
        switch (style & 3) {
        case OF_READ:
            request.read = true;
            break;
        case OF_WRITE:
            request.write = true;
            break;
        case OF_READWRITE:
            request.read = request.write = true;
            break;
        default:
            return Fail(of, kErrorInvalidAccess);
        }
        if (style & OF_EXIST) {
            if (const auto* kept =
                    FindKept(TheKnown().files, KnownKey(path, request), changes.Now()))
                return ExistsAsKnown(path, request, kept->value, of);
        }
        if (win16::host::Lstat(path.host) == win16::host::EntryKind::Missing)
            return Fail(of, kErrorFileNotFound);
    }
    int handle = OpenHandle(path, request);
    if (handle < 0) return Fail(of, static_cast<WORD>(-handle));
    OpenedFile& opened = *Tables()[GetCurrentTask()][handle];
    DWORD stamp = win16::host::DosDateTime(opened.fd);
    SetStamp(of, stamp);
    if (style & OF_EXIST) {
        std::string key = KnownKey(path, request);
        if (!create && cache::AskedBefore("exist", key) && cache::Watch(path.host, false)) {
            Known& known = TheKnown();
            MakeRoom(known.files);
            known.files.insert_or_assign(std::move(key),
                                         Kept<KnownFile>{changes.Now(), {opened.id, stamp}});
        }
        auto& table = Tables()[GetCurrentTask()];
        CloseHandle(table, handle);
    }
    return static_cast<HFILE>(handle);
}

} // namespace

void CloseTaskFiles(HTASK task) {
    auto table = Tables().find(task);
    if (table == Tables().end()) return;
    for (int i = kFirstFileHandle; i < kHandleTableSize; ++i)
        if (table->second[i]) CloseHandle(table->second, i);
    Tables().erase(table);
}

void CloseAllFiles() {
    while (!Tables().empty())
        CloseTaskFiles(Tables().begin()->first);
}

int ReadWholeFile(const char* name, UINT share, std::size_t limit, std::string* dos_path,
                  std::shared_ptr<const std::string>* bytes) {
    Changes changes;
    OpenRequest request;
    request.read = true;
    request.share = static_cast<WORD>(share & 0x70);
    // The kept read makes the platform's own checks of both opens, in their order: the
    // OF_EXIST's (read access, no sharing mode), then the read's.
    std::string read_key;
    if (name != nullptr && *name != '\0' && IsBareName(name)) {
        read_key = SearchKey(name, CurrentSearchOrder());
        if (const auto* kept = FindKept(TheKnown().reads, read_key, changes.Now())) {
            const KnownRead& read = kept->value;
            OpenRequest exist;
            exist.read = true;
            WORD error = 0;
            int slot = -1;
            if (!OpensAsKnown(read.path, exist, read.file, &error, &slot)) return error;
            dos_path->assign(read.path.dos);
            bytes->reset();
            if (!OpensAsKnown(read.path, request, read.file, &error, &slot)) return error;
            *bytes = read.bytes;
            return 0;
        }
    }
    OFSTRUCT found{};
    HostPath path;
    if (OpenFileWith(name, &found, OF_EXIST, changes, &path) == HFILE_ERROR) return found.nErrCode;
    dos_path->assign(found.szPathName, strnlen(found.szPathName, sizeof found.szPathName));
    bytes->reset();
    if (!path.host.empty()) {
        Known& known = TheKnown();
        const auto* file = FindKept(known.files, KnownKey(path, request), changes.Now());
        const auto* kept = FindKept(known.contents, path.host, changes.Now());
        if (file != nullptr && kept != nullptr) {
            WORD error = 0;
            int slot = -1;
            if (!OpensAsKnown(path, request, file->value, &error, &slot)) return error;
            *bytes = kept->value;
            // The search was answered from memory too (it is kept only with every
            // directory it looked in watched): the three go together from now on.
            const auto* searched =
                read_key.empty() ? nullptr : FindKept(known.searches, read_key, changes.Now());
            if (searched != nullptr && searched->value && searched->value->host == path.host) {
                MakeRoom(known.reads);
                known.reads.insert_or_assign(
                    std::move(read_key),
                    Kept<KnownRead>{changes.Now(), {path, file->value, kept->value}});
            }
            return 0;
        }
    }
    OFSTRUCT opened{};
    HFILE file = OpenFileWith(dos_path->c_str(), &opened, OF_READ | (share & 0x70), changes);
    if (file == HFILE_ERROR) return opened.nErrCode;
    auto read = std::make_shared<std::string>();
    char chunk[1024];
    int result = 0;
    for (;;) {
        UINT got = _lread(file, chunk, sizeof chunk);
        if (got == UINT(HFILE_ERROR)) {
            result = -1;
            break;
        }
        if (got == 0) break;
        read->append(chunk, got);
        if (read->size() > limit) break;
    }
    _lclose(file);
    if (result == 0 && read->size() <= limit && !path.host.empty() &&
        cache::AskedBefore("contents", path.host) && cache::Watch(path.host, false)) {
        Known& known = TheKnown();
        MakeRoom(known.contents);
        known.contents.insert_or_assign(
            path.host, Kept<std::shared_ptr<const std::string>>{changes.Now(), read});
    }
    *bytes = std::move(read);
    return result;
}

OpenFailure LastOpenFailure() {
    return LastFailure();
}

void ForgetOpenFailure() {
    LastFailure() = OpenFailure{};
}

} // namespace win16::world

using namespace win16::world;

extern "C" {

// KERNEL.74 OpenFile: a handle, 0 for OF_PARSE, the closed handle's number for OF_EXIST,
// 1 for OF_DELETE; HFILE_ERROR with nErrCode set on failure. szPathName is filled, when the
// name can be qualified, even on failure. OF_PROMPT and OF_CANCEL have no dialog to show;
// OF_VERIFY (the search bit under OF_REOPEN) reopens the stored path without comparing
// its date.
HFILE OpenFile(LPCSTR name, LPOFSTRUCT of, UINT style) {
    win16::world::NeedMachine("OpenFile");
    Changes changes;
    win16::host::ClearLastOpenErrno();
    HFILE result = OpenFileWith(name, of, style, changes);
    if (result == HFILE_ERROR && of != nullptr) {
        OpenFailure& failure = LastFailure();
        failure.made = true;
        failure.name = name != nullptr ? name : "";
        failure.dos.assign(of->szPathName, strnlen(of->szPathName, sizeof of->szPathName));
        failure.style = style;
        failure.error = of->nErrCode;
        failure.host_error = win16::host::LastOpenErrno();
    }
    return result;
}

// KERNEL.81 _lclose: 0, or HFILE_ERROR for a handle that is not open.
HFILE _lclose(HFILE file) {
    if (Find(file) == nullptr) return HFILE_ERROR;
    CloseHandle(Tables()[GetCurrentTask()], file);
    return 0;
}

// KERNEL.82 _lread: bytes read, 0 at the end of the file, HFILE_ERROR (0xFFFF) for a bad
// handle, a handle not open for reading or a host error.
UINT _lread(HFILE file, LPVOID buffer, UINT count) {
    OpenedFile* opened = Find(file);
    if (opened == nullptr || !opened->read || (buffer == nullptr && count > 0))
        return static_cast<UINT>(HFILE_ERROR);
    long n = ReadFile(*opened, static_cast<char*>(buffer), count);
    return n < 0 ? static_cast<UINT>(HFILE_ERROR) : static_cast<UINT>(n);
}

// KERNEL.86 _lwrite: bytes written, HFILE_ERROR on error; a count of 0 truncates the file
// at the current position.
UINT _lwrite(HFILE file, LPCVOID buffer, UINT count) {
    OpenedFile* opened = Find(file);
    if (opened == nullptr || !opened->write || (buffer == nullptr && count > 0))
        return static_cast<UINT>(HFILE_ERROR);
    long n = WriteFile(*opened, static_cast<const char*>(buffer), count);
    return n < 0 ? static_cast<UINT>(HFILE_ERROR) : static_cast<UINT>(n);
}

// KERNEL.83 _lcreat: creates or empties the file and opens it read/write, without a
// search; HFILE_ERROR on failure. The attribute (read-only, hidden, system) is not kept:
// read-only is the world's mark of a drive, not of a file.
HFILE _lcreat(LPCSTR path, SHORT attribute) {
    OFSTRUCT of;
    return OpenFile(path, &of, OF_CREATE | OF_READWRITE);
}

// KERNEL.84 _llseek: the new position, or HFILE_ERROR for a bad handle or origin or a
// position before the start of the file.
LONG _llseek(HFILE file, LONG offset, SHORT origin) {
    OpenedFile* opened = Find(file);
    if (opened == nullptr) return HFILE_ERROR;
    return SeekFile(*opened, offset, origin);
}

// KERNEL.102 DOS3Call: the handle functions 3Eh close, 3Fh read, 40h write and 42h seek.
// Carry set with the DOS error in AX on failure: 5 for a handle not open that way, 6 for a
// handle that is not open, 1 for any other function.
void DOS3Call(DOSREGS* regs) {
    if (regs == nullptr) return;
    auto fail = [&](WORD error) {
        regs->ax = error;
        regs->carry = TRUE;
    };
    BYTE function = HIBYTE(regs->ax);
    if (function < 0x3E || function > 0x42 || function == 0x41) return fail(kErrorInvalidFunction);
    OpenedFile* opened = Find(static_cast<HFILE>(regs->bx));
    if (opened == nullptr) return fail(kErrorInvalidHandle);
    regs->carry = FALSE;
    switch (function) {
    case 0x3E:
        CloseHandle(Tables()[GetCurrentTask()], regs->bx);
        return;
    case 0x3F: {
        if (!opened->read || (regs->ds_dx == nullptr && regs->cx > 0))
            return fail(kErrorAccessDenied);
        long n = ReadFile(*opened, static_cast<char*>(regs->ds_dx), regs->cx);
        if (n < 0) return fail(kErrorAccessDenied);
        regs->ax = static_cast<WORD>(n);
        return;
    }
    case 0x40: {
        if (!opened->write || (regs->ds_dx == nullptr && regs->cx > 0))
            return fail(kErrorAccessDenied);
        long n = WriteFile(*opened, static_cast<const char*>(regs->ds_dx), regs->cx);
        if (n < 0) return fail(kErrorAccessDenied);
        regs->ax = static_cast<WORD>(n);
        return;
    }
    case 0x42: {
        // AL origin, CX:DX the signed offset; the new position comes back in DX:AX.
        LONG offset = static_cast<LONG>((DWORD(regs->cx) << 16) | regs->dx);
        LONG position = SeekFile(*opened, offset, LOBYTE(regs->ax));
        if (position < 0) return fail(kErrorInvalidFunction);
        regs->dx = HIWORD(position);
        regs->ax = LOWORD(position);
        return;
    }
    }
}

} // extern "C"

namespace win16::testing {

std::size_t OpenFileCount() {
    std::size_t open = 0;
    for (const auto& [task, table] : world::Tables())
        for (const auto& file : table)
            if (file) ++open;
    return open;
}

} // namespace win16::testing
