// host_world_lock.cpp - HOST CODE (Linux open-file-description locks): the machine's turn
// among the processes that boot one world.
//
// Two one-byte write locks on DIR/world.lock, taken through fcntl on the lock file's own
// open file description (F_OFD_*): such a lock belongs to the descriptor, not to a thread or
// to the process's other descriptors of the same file, so any task thread of the process may
// give what another took, and closing some other descriptor of the file releases nothing.
// The kernel releases both when the process ends, however it ends.
//
//   turn   held by the process whose tasks run;
//   queue  held by the one process that waits for the turn next.
//
// A process takes the queue, then the turn, then lets the queue go. A holder that yields
// looks at the queue: when another process holds it, the holder gives the turn and queues
// behind it, so the waiting process runs before the holder gets the turn back. Nobody waits
// for the turn without holding the queue, so the turn given goes to the one who held it.
//
// Bytes 0 to 63 name the holder ("PID NAME"), for the message of a process that waits long.
// Bytes 64 to 71 hold the world's write generation (little-endian): a process that changes
// anything on the host while it has the turn moves it on by one, once per turn, before its
// first change, so that it has moved even when the process is killed half-way. A process
// that takes the turn and finds it elsewhere than it left it knows that another process has
// written meanwhile. The lock makes the read coherent on a network file system too: taking
// a lock there checks the file's cached data with the server.
//
// Bytes 72 to 87 are the waiter's note, so that a holder can tell at a yield that nobody
// waits without a call to the kernel: each process on a local file system maps them.
//
//   tickets  (72) counts up, to give each wait its own token (never 0);
//   waiter   (80) 0, or the token of the process that holds the queue and waits for the
//                 turn: it sets it once it has the queue, before it waits for the turn, and
//                 takes it back once it has the turn, before it lets the queue go.
//
// A holder that finds 0 knows that nobody waits behind the queue. A token is only a hint:
// the holder asks the kernel whether the queue is held, and a token whose process has been
// killed is taken away then, once (a token is never used twice, so a newer waiter's is never
// taken for it). Every 10 ms of the holder's yields it asks the kernel anyway, so a waiter
// that leaves no note (an older build) still gets its turn. On a network file system the
// processes may run on several hosts, whose maps of the file need not agree: there the
// holder asks the kernel at every yield.
//
// A file cut to nothing behind the processes' backs (`: > world.lock`) leaves their maps
// with no page under them, and the next touch of a note faults. The fault is caught (a
// handler of SIGBUS, for the notes' pages only; any other goes to the handler there was
// before) and the file is made as long as the note again, and the touch then reads the
// zeros there: nobody waits. Nothing is asked of the kernel for it until the fault.
#include "kernel/host_world_lock.h"

#include "kernel/host_files.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win16::host {

namespace {
// testing::FailWorldLockOpen: the errno that the next open of a lock file fails with.
std::atomic<int> g_lock_open_fault{0};
} // namespace

namespace {

constexpr off_t kTurnByte = 1024;
constexpr off_t kQueueByte = 1025;
constexpr std::size_t kHolderBytes = 64;
constexpr off_t kGenerationAt = 64;
constexpr off_t kNoteAt = 72;
constexpr off_t kNoteEnd = kNoteAt + 16;
constexpr auto kLongWait = std::chrono::seconds(1);
constexpr auto kAskAnyway = std::chrono::milliseconds(10);

struct flock Range(short type, off_t at) {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = 1;
    return lock;
}

bool TryLock(int fd, off_t at) {
    struct flock lock = Range(F_WRLCK, at);
    for (;;) {
        if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// Waits as long as it takes; a lock that cannot be had for another reason (ENOLCK from a
// file system without locks) is retried after a pause rather than taken as held.
void Lock(int fd, off_t at) {
    struct flock lock = Range(F_WRLCK, at);
    while (fcntl(fd, F_OFD_SETLKW, &lock) != 0) {
        if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void Unlock(int fd, off_t at) {
    struct flock lock = Range(F_UNLCK, at);
    while (fcntl(fd, F_OFD_SETLK, &lock) != 0 && errno == EINTR) {
    }
}

void NoteHolder(int fd) {
    char record[kHolderBytes];
    std::memset(record, ' ', sizeof record);
    int n = std::snprintf(record, sizeof record, "%ld %s", static_cast<long>(getpid()),
                          program_invocation_short_name);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof record) record[n] = ' ';
    record[sizeof record - 1] = '\n';
    // Only for a waiting process's message: a full disk costs the name, not the turn.
    ssize_t ignored = pwrite(fd, record, sizeof record, 0);
    (void)ignored;
}

// The turn this process holds, for the writes that move the generation on. Only the
// thread whose task has the turn writes, but a forked child may find a copy half-set:
// atomics, not a mutex.
struct Turn {
    std::atomic<int> fd{-1}; // the lock file while the turn is held
    std::atomic<std::uint64_t> generation{0};
    std::atomic<bool> moved{false}; // this turn has moved the generation on
};

Turn& TheTurn() {
    static auto* turn = new Turn; // outlives the static destructors of other units
    return *turn;
}

void WriteGeneration(int fd, std::uint64_t value) {
    unsigned char bytes[8];
    for (unsigned char& b : bytes) {
        b = static_cast<unsigned char>(value);
        value >>= 8;
    }
    // An overwrite of bytes the file has needs no room on the disk; they are made at the
    // first turn of a new lock file.
    ssize_t ignored = pwrite(fd, bytes, sizeof bytes, kGenerationAt);
    (void)ignored;
}

// Made 0 when the file does not have it yet: only under the turn, as a process that opens
// the file meanwhile must not set back what the holder moved on.
std::uint64_t ReadGeneration(int fd) {
    unsigned char bytes[8] = {};
    if (pread(fd, bytes, sizeof bytes, kGenerationAt) != static_cast<ssize_t>(sizeof bytes)) {
        WriteGeneration(fd, 0);
        return 0;
    }
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

std::string Holder(int fd) {
    char record[kHolderBytes];
    ssize_t n = pread(fd, record, sizeof record, 0);
    if (n <= 0) return "another process";
    std::string text(record, static_cast<std::size_t>(n));
    std::size_t end = text.find_last_not_of(" \n");
    if (end == std::string::npos) return "another process";
    text.resize(end + 1);
    std::size_t space = text.find(' ');
    if (space == std::string::npos) return "process " + text;
    return "process " + text.substr(0, space) + " (" + text.substr(space + 1) + ")";
}

// A line on stderr when the wait it covers lasts longer than a second. Only made when
// stderr is a terminal: the thread exists only while a process waits.
class LongWaitNotice {
public:
    LongWaitNotice(int fd, const std::string& dir) {
        if (isatty(STDERR_FILENO) != 1) return;
        thread_ = std::thread([this, fd, dir] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (wake_.wait_for(lock, kLongWait, [this] { return done_; })) return;
            std::string line =
                "win16: waiting for the world " + dir + ": " + Holder(fd) + " has its turn\n";
            ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
            (void)ignored;
        });
    }
    ~LongWaitNotice() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    LongWaitNotice(const LongWaitNotice&) = delete;
    LongWaitNotice& operator=(const LongWaitNotice&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

// The waiter's note of one open lock file, as this process maps it.
struct Note {
    std::uint64_t tickets;
    std::uint64_t waiter;
};
static_assert(sizeof(Note) == kNoteEnd - kNoteAt);

std::atomic_ref<std::uint64_t> Tickets(Note* note) {
    return std::atomic_ref<std::uint64_t>(note->tickets);
}
std::atomic_ref<std::uint64_t> Waiter(Note* note) {
    return std::atomic_ref<std::uint64_t>(note->waiter);
}

// The notes of the lock files this process has open (one, but for a moment at a new boot).
// Looked up by the holder of the turn; atomics, not a mutex, as a forked child drops its
// copy at once, whatever another thread of its parent did at the fork.
struct Notes {
    static constexpr int kSlots = 4;
    std::atomic<Note*> note[kSlots] = {}; // a slot is taken by setting its note
    std::atomic<int> fd[kSlots] = {-1, -1, -1, -1};
    // When the holder last asked the kernel whether anyone waits.
    std::atomic<std::int64_t> asked{0};
};

Notes& TheNotes() {
    static auto* notes = new Notes; // outlives the static destructors of other units
    return *notes;
}

struct sigaction g_before_cut; // the handler of SIGBUS there was before OnCut

// A touch of a mapped note whose file has been cut to nothing: the file gets its bytes
// again and the touch is made anew. A fault anywhere else is the other handler's.
void OnCut(int signal, siginfo_t* info, void* context) {
    Notes& notes = TheNotes();
    char* at = static_cast<char*>(info->si_addr);
    for (int i = 0; i < Notes::kSlots; ++i) {
        Note* note = notes.note[i].load(std::memory_order_acquire);
        if (note == nullptr) continue;
        char* page = reinterpret_cast<char*>(note) - kNoteAt;
        if (at < page || at >= page + kNoteEnd) continue;
        int fd = notes.fd[i].load(std::memory_order_acquire);
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size < kNoteEnd &&
            (fallocate(fd, 0, 0, kNoteEnd) == 0 || ftruncate(fd, kNoteEnd) == 0))
            return;
        // The file cannot be made longer, or its page cannot be had for another reason (an
        // error of the disk): this process's note is its own from now on, and its holder
        // finds out who waits from the kernel, at its 10 ms asks.
        if (mmap(page, static_cast<std::size_t>(kNoteEnd), PROT_READ | PROT_WRITE,
                 MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED)
            return;
    }
    if (g_before_cut.sa_flags & SA_SIGINFO) {
        g_before_cut.sa_sigaction(signal, info, context);
    } else if (g_before_cut.sa_handler != SIG_DFL && g_before_cut.sa_handler != SIG_IGN) {
        g_before_cut.sa_handler(signal);
    } else {
        // The fault happens again on return, and ends the process as it would have.
        struct sigaction plain = {};
        plain.sa_handler = SIG_DFL;
        sigaction(SIGBUS, &plain, nullptr);
    }
}

// Once, before the first note is mapped.
void CatchCuts() {
    static std::once_flag once;
    std::call_once(once, [] {
        TheNotes(); // made here, never in the handler
        struct sigaction action = {};
        action.sa_sigaction = OnCut;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &g_before_cut);
    });
}

// Maps the note of `fd`'s file, making its bytes first (never over what the file holds);
// nullptr where it cannot be had, and the holder then asks the kernel at every yield. A
// file the disk has no room to lengthen gets no note rather than a fault at the first use.
Note* MapNote(int fd) {
    if (!OnLocalFileSystem(fd)) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0) return nullptr;
    if (st.st_size < kNoteEnd && fallocate(fd, 0, 0, kNoteEnd) != 0) return nullptr;
    CatchCuts();
    void* page = mmap(nullptr, static_cast<std::size_t>(kNoteEnd), PROT_READ | PROT_WRITE,
                      MAP_SHARED, fd, 0);
    if (page == MAP_FAILED) return nullptr;
    return reinterpret_cast<Note*>(static_cast<char*>(page) + kNoteAt);
}

void UnmapNote(Note* note) {
    munmap(reinterpret_cast<char*>(note) - kNoteAt, static_cast<std::size_t>(kNoteEnd));
}

void AddNote(int fd, Note* note) {
    Notes& notes = TheNotes();
    for (int i = 0; i < Notes::kSlots; ++i) {
        Note* none = nullptr;
        if (!notes.note[i].compare_exchange_strong(none, note)) continue;
        notes.fd[i].store(fd);
        return;
    }
    UnmapNote(note); // no slot: the kernel is asked instead
}

Note* FindNote(int fd) {
    Notes& notes = TheNotes();
    for (int i = 0; i < Notes::kSlots; ++i)
        if (notes.fd[i].load(std::memory_order_acquire) == fd)
            return notes.note[i].load(std::memory_order_relaxed);
    return nullptr;
}

// Only while no other thread can look the note up: at the close of its file.
void DropNote(int fd) {
    Notes& notes = TheNotes();
    for (int i = 0; i < Notes::kSlots; ++i) {
        int held = fd;
        if (!notes.fd[i].compare_exchange_strong(held, -1)) continue;
        if (Note* note = notes.note[i].exchange(nullptr)) UnmapNote(note);
    }
}

// Says that this process waits for the turn, holding the queue: its token, or 0 without a
// note.
std::uint64_t NoteWaiting(int fd) {
    Note* note = FindNote(fd);
    if (note == nullptr) return 0;
    std::uint64_t token = Tickets(note).fetch_add(1) + 1; // 64 bits: never round to 0
    Waiter(note).store(token);
    return token;
}

// Takes this process's token back (unless a holder has taken it meanwhile).
void NoteDoneWaiting(int fd, std::uint64_t token) {
    Note* note = FindNote(fd);
    if (note == nullptr || token == 0) return;
    Waiter(note).compare_exchange_strong(token, 0);
}

bool QueueHeldElsewhere(int fd) {
    struct flock probe = Range(F_WRLCK, kQueueByte);
    if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
    return probe.l_type != F_UNLCK;
}

std::int64_t NowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int OpenWorldLock(const std::string& dir, std::string* message, int* open_error) {
    std::string path = dir + "/" + kWorldLockName;
    int fd = -1;
    if (int refused = g_lock_open_fault.exchange(0); refused != 0)
        errno = refused;
    else
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (open_error != nullptr) *open_error = fd < 0 ? errno : 0;
    if (fd < 0) {
        if (message != nullptr) *message = std::strerror(errno);
        return -1;
    }
    // A file system that keeps no locks says so at the first test, not at the first wait.
    struct flock probe = Range(F_WRLCK, kQueueByte);
    if (fcntl(fd, F_OFD_GETLK, &probe) != 0) {
        if (message != nullptr) *message = std::string("no locks here: ") + std::strerror(errno);
        close(fd);
        return -1;
    }
    if (Note* note = MapNote(fd)) AddNote(fd, note);
    return fd;
}

void CloseWorldLock(int fd) {
    if (fd < 0) return;
    int held = fd;
    TheTurn().fd.compare_exchange_strong(held, -1);
    DropNote(fd);
    close(fd);
}

bool TakeWorldTurn(int fd, const std::string& dir, std::uint64_t* generation) {
    bool queued = TryLock(fd, kQueueByte);
    if (!(queued && TryLock(fd, kTurnByte))) {
        LongWaitNotice notice(fd, dir);
        if (!queued) Lock(fd, kQueueByte);
        std::uint64_t token = NoteWaiting(fd);
        Lock(fd, kTurnByte);
        NoteDoneWaiting(fd, token);
    }
    Unlock(fd, kQueueByte);
    NoteHolder(fd);
    std::uint64_t now = ReadGeneration(fd);
    bool moved = now != *generation;
    *generation = now;
    Turn& turn = TheTurn();
    turn.generation.store(now);
    turn.moved.store(false);
    turn.fd.store(fd);
    return moved;
}

void GiveWorldTurn(int fd, std::uint64_t* generation) {
    Turn& turn = TheTurn();
    turn.fd.store(-1);
    *generation = turn.generation.load();
    Unlock(fd, kTurnByte);
}

void NoteWorldChange() {
    Turn& turn = TheTurn();
    int fd = turn.fd.load(std::memory_order_acquire);
    if (fd < 0 || turn.moved.load(std::memory_order_relaxed) || turn.moved.exchange(true)) return;
    std::uint64_t next = turn.generation.load() + 1;
    WriteGeneration(fd, next);
    turn.generation.store(next);
}

bool OthersWaitForWorld(int fd) {
    Note* note = FindNote(fd);
    if (note == nullptr) return QueueHeldElsewhere(fd);
    std::uint64_t token = Waiter(note).load();
    if (token == 0) {
        std::atomic<std::int64_t>& asked = TheNotes().asked;
        std::int64_t now = NowMicros();
        if (now - asked.load(std::memory_order_relaxed) <
            std::chrono::duration_cast<std::chrono::microseconds>(kAskAnyway).count())
            return false;
        asked.store(now, std::memory_order_relaxed);
        return QueueHeldElsewhere(fd);
    }
    if (QueueHeldElsewhere(fd)) return true;
    // The queue is free, so the process that left this token has gone without taking it back.
    Waiter(note).compare_exchange_strong(token, 0);
    return false;
}

void AtForkInChild(void (*hook)()) {
    pthread_atfork(nullptr, nullptr, hook);
}

} // namespace win16::host

namespace win16::testing {

void FailWorldLockOpen(int error) {
    host::g_lock_open_fault.store(error);
}

} // namespace win16::testing
