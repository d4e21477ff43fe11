// winsock_host.cpp - HOST CODE of the built-in WINSOCK (host compatibility): the system
// resolver (IPv4 only), the local host name and the resident worker threads that run
// blocking lookups.
// The only file of the sockets library that includes the host's socket headers.
#include "modules/winsock/winsock_host.h"

// The platform's codes first; the host headers define some of the same names.
#include <win16/winsock.h>
#undef AF_INET
#undef INADDR_NONE
#undef INADDR_ANY

#include <arpa/inet.h>
#include <linux/futex.h>
#include <netdb.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace win16::winsock_host {
namespace {

// Not a resolver code: the name exists but has no IPv4 address.
constexpr int kNoIpv4Address = 1;

// The one mapping of resolver outcomes to the platform's codes; anything else is a
// failure that retrying will not cure.
struct ErrorRow {
    int resolver;
    SHORT wsa;
};
const ErrorRow kErrors[] = {
    {EAI_NONAME, WSAHOST_NOT_FOUND}, {EAI_AGAIN, WSATRY_AGAIN},    {EAI_FAIL, WSANO_RECOVERY},
#ifdef EAI_NODATA
    {EAI_NODATA, WSANO_DATA},
#endif
#ifdef EAI_ADDRFAMILY
    {EAI_ADDRFAMILY, WSANO_DATA},
#endif
    {kNoIpv4Address, WSANO_DATA},    {EAI_FAMILY, WSANO_RECOVERY}, {EAI_MEMORY, WSANO_RECOVERY},
    {EAI_SYSTEM, WSANO_RECOVERY},
};

SHORT MapResolverError(int code) {
    for (const ErrorRow& row : kErrors)
        if (row.resolver == code) return row.wsa;
    return WSANO_RECOVERY;
}

Answer ResolveNameHere(const std::string& name) {
    Answer answer;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM; // one result per address, not one per socket type
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    int code = getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (code != 0) {
        answer.error = MapResolverError(code);
        return answer;
    }
    for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET || ai->ai_addr == nullptr ||
            ai->ai_addrlen < sizeof(sockaddr_in))
            continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
        std::array<BYTE, 4> bytes;
        std::memcpy(bytes.data(), &in->sin_addr.s_addr, 4);
        if (std::find(answer.addresses.begin(), answer.addresses.end(), bytes) ==
            answer.addresses.end())
            answer.addresses.push_back(bytes);
    }
    answer.name = found->ai_canonname != nullptr ? found->ai_canonname : name;
    freeaddrinfo(found);
    if (answer.addresses.empty()) answer.error = MapResolverError(kNoIpv4Address);
    return answer;
}

Answer ResolveAddressHere(const std::array<BYTE, 4>& address) {
    Answer answer;
    sockaddr_in in{};
    in.sin_family = AF_INET;
    std::memcpy(&in.sin_addr.s_addr, address.data(), 4);
    char host[NI_MAXHOST];
    int code = getnameinfo(reinterpret_cast<const sockaddr*>(&in), sizeof in, host, sizeof host,
                           nullptr, 0, NI_NAMEREQD);
    if (code != 0) {
        answer.error = MapResolverError(code);
        return answer;
    }
    answer.name = host;
    answer.addresses.push_back(address);
    return answer;
}

// Lookups in flight at once; one more waits for a worker to come free.
constexpr unsigned kMaxWorkers = 8;
// What the system shows as the workers' name (at most 15 bytes).
constexpr char kWorkerName[] = "host-lookup";

// Sleeps while *word holds `expected`, at most `timeout` (null: no limit); returns at once
// when it holds something else. A wake, a signal or a spurious return all end it: callers
// look at the word again.
void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected, const timespec* timeout) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected,
            timeout, nullptr, 0);
}

void FutexWake(std::atomic<std::uint32_t>& word, int count) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr,
            nullptr, 0);
}

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

// The lookup's state word: kDone once the answer is in, kWaiter while the caller sleeps on
// it. Neither side polls: the caller sleeps in the kernel until the worker's wake or its
// time is up, and the worker wakes it only when it sleeps.
constexpr std::uint32_t kDone = 1;
constexpr std::uint32_t kWaiter = 2;

class WorkerLookup : public PendingLookup {
public:
    bool Done() const override { return (state_.load(std::memory_order_acquire) & kDone) != 0; }
    void Wait(std::chrono::microseconds at_most) override {
        if (Done()) return;
        auto until = std::chrono::steady_clock::now() + at_most;
        // The worker was put on this processor: it runs now, and a quick answer is in when
        // the caller gets the processor back, without a sleep and a wake. One yield, not a
        // loop: an answer still to come is slept for.
        sched_yield();
        std::uint32_t seen = state_.load(std::memory_order_acquire);
        while ((seen & kDone) == 0) {
            if ((seen & kWaiter) == 0 &&
                !state_.compare_exchange_weak(seen, seen | kWaiter, std::memory_order_acquire))
                continue; // `seen` holds the new state
            auto left = until - std::chrono::steady_clock::now();
            if (left <= left.zero()) return;
            auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timespec timeout{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
            FutexWait(state_, seen | kWaiter, &timeout);
            seen = state_.load(std::memory_order_acquire);
        }
    }
    Answer Take() override { return std::move(answer_); }
    void Finish(Answer answer) {
        answer_ = std::move(answer);
        if (state_.fetch_or(kDone, std::memory_order_acq_rel) & kWaiter) FutexWake(state_, INT_MAX);
    }

private:
    std::atomic<std::uint32_t> state_{0};
    Answer answer_; // written by the worker before kDone, read by the caller after it
};

struct Job {
    std::shared_ptr<WorkerLookup> lookup;
    std::function<Answer()> resolve;
};

// One resident worker. It is handed its jobs one at a time, by name, so that the caller
// can first put it on the processor the caller runs on (HoldHere).
struct Worker {
    pthread_t thread{};
    int cpu = -1; // the processor it is held to; touched only by the caller handing it a job
    std::atomic<std::uint32_t> handed{0}; // moves on each time a caller hands it the turn
};

// A worker on another processor that sleeps must have that processor woken for it, and the
// caller woken back the same way when the answer is in: in a virtual machine each of those
// costs tens of microseconds, several times a quick lookup. Held to the caller's processor,
// the worker only joins that processor's queue, and runs when the caller yields or sleeps
// (WorkerLookup::Wait); the caller is still there when it is done. A worker is moved only
// when its next caller runs elsewhere; one that cannot be held stays where the system puts
// it.
void HoldHere(Worker& worker) {
    int cpu = sched_getcpu();
    if (cpu < 0 || cpu >= CPU_SETSIZE || cpu == worker.cpu) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(worker.thread, sizeof set, &set);
    worker.cpu = cpu;
}

// Resident workers, made as lookups need them (at most kMaxWorkers) and kept for the
// process: no thread is made per lookup. A job goes to the worker that came free last (it
// is likely held to the caller's processor already), or to a new one; when every worker is
// busy it waits for the first to come free. An idle worker sleeps until it is handed a job.
class Workers {
public:
    // False when no worker exists and none can be made.
    bool Submit(Job job) {
        Worker* chosen = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(job));
            if (!idle_.empty()) {
                chosen = idle_.back();
                idle_.pop_back();
            } else if (workers_.size() < kMaxWorkers) {
                if (!MakeWorker() && workers_.empty()) {
                    jobs_.pop_back();
                    return false;
                }
                return true; // a new worker takes the job as it starts
            } else {
                return true; // the first worker to come free takes it
            }
        }
        HoldHere(*chosen);
        chosen->handed.fetch_add(1, std::memory_order_release);
        FutexWake(chosen->handed, 1);
        return true;
    }

private:
    // Under the lock. The new worker waits for the lock before it takes a job, so it is held
    // to this processor from its first one.
    bool MakeWorker() {
        auto worker = std::make_unique<Worker>();
        try {
            std::thread thread([this, w = worker.get()] {
                pthread_setname_np(pthread_self(), kWorkerName);
                Serve(*w);
            });
            worker->thread = thread.native_handle();
            thread.detach();
        } catch (const std::system_error&) {
            return false;
        }
        HoldHere(*worker);
        workers_.push_back(std::move(worker));
        return true;
    }

    // Sleeps until a caller hands the worker the turn after it was seen at `seen`.
    static void Sleep(Worker& self, std::uint32_t seen) {
        while (self.handed.load(std::memory_order_acquire) == seen)
            FutexWait(self.handed, seen, nullptr);
    }

    void Serve(Worker& self) {
        for (;;) {
            Job job;
            std::uint32_t seen = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!jobs_.empty()) {
                    job = std::move(jobs_.front());
                    jobs_.pop_front();
                } else {
                    idle_.push_back(&self);
                    seen = self.handed.load(std::memory_order_relaxed);
                }
            }
            if (!job.lookup) {
                Sleep(self, seen); // a job handed to it may have been taken by another
                continue;
            }
            Answer answer = job.resolve();
            bool idle;
            {
                // Free again before the answer is out, so that the caller's next lookup
                // finds this worker rather than making another.
                std::lock_guard<std::mutex> lock(mutex_);
                idle = jobs_.empty();
                if (idle) {
                    idle_.push_back(&self);
                    seen = self.handed.load(std::memory_order_relaxed);
                }
            }
            job.lookup->Finish(std::move(answer));
            job = Job{};
            if (idle) Sleep(self, seen);
        }
    }

    std::mutex mutex_;
    std::deque<Job> jobs_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<Worker*> idle_; // the last to come free at the back
};

Workers& TheWorkers() {
    static auto* workers = new Workers; // the workers outlive every static destructor
    return *workers;
}

// The job holds its own reference, so a caller that gives up (a cancelled call) leaves it a
// live object to finish into.
std::shared_ptr<PendingLookup> Start(std::function<Answer()> resolve) {
    auto lookup = std::make_shared<WorkerLookup>();
    if (!TheWorkers().Submit(Job{lookup, std::move(resolve)})) {
        Answer failed;
        failed.error = WSANO_RECOVERY;
        lookup->Finish(failed);
    }
    return lookup;
}

} // namespace

std::shared_ptr<PendingLookup> StartNameLookup(const std::string& name) {
    return Start([name] { return ResolveNameHere(name); });
}

std::shared_ptr<PendingLookup> StartAddressLookup(const std::array<BYTE, 4>& address) {
    return Start([address] { return ResolveAddressHere(address); });
}

Answer ResolveName(const std::string& name) {
    return ResolveNameHere(name);
}

Answer ResolveAddress(const std::array<BYTE, 4>& address) {
    return ResolveAddressHere(address);
}

SHORT LocalHostName(std::string* name) {
    char buffer[256] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0) return WSAENETDOWN;
    *name = buffer;
    return 0;
}

} // namespace win16::winsock_host
