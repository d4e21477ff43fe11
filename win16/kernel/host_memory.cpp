// host_memory.cpp - HOST CODE: the address range behind global memory (mmap, mprotect,
// madvise) and AddressSanitizer's poisoning of it.
#include "kernel/host_memory.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WIN16_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(WIN16_ASAN)
#define WIN16_ASAN 1
#endif
#if WIN16_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace win16::host {

unsigned char* ReserveArena(std::size_t slot_size, unsigned slot_count, unsigned* obtained) {
    for (unsigned count = slot_count; count > 0; count /= 2) {
        // One slot more than asked, so that the range can be trimmed to a slot boundary.
        std::size_t bytes = (std::size_t(count) + 1) * slot_size;
        void* raw =
            mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (raw == MAP_FAILED) continue;
        auto start = reinterpret_cast<std::uintptr_t>(raw);
        std::uintptr_t aligned = (start + slot_size - 1) & ~(std::uintptr_t(slot_size) - 1);
        std::uintptr_t end = start + bytes;
        std::uintptr_t used_end = aligned + std::size_t(count) * slot_size;
        if (aligned > start) munmap(raw, aligned - start);
        if (end > used_end) munmap(reinterpret_cast<void*>(used_end), end - used_end);
        *obtained = count;
        return reinterpret_cast<unsigned char*>(aligned);
    }
    *obtained = 0;
    return nullptr;
}

std::size_t PageSize() {
    static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    return page;
}

bool CommitPages(void* start, std::size_t bytes) {
    return bytes == 0 || mprotect(start, bytes, PROT_READ | PROT_WRITE) == 0;
}

void DecommitPages(void* start, std::size_t bytes) {
    if (bytes == 0) return;
    madvise(start, bytes, MADV_DONTNEED);
    mprotect(start, bytes, PROT_NONE);
}

#if WIN16_ASAN
void PoisonBytes(const void* start, std::size_t bytes) {
    ASAN_POISON_MEMORY_REGION(start, bytes);
}
void UnpoisonBytes(const void* start, std::size_t bytes) {
    ASAN_UNPOISON_MEMORY_REGION(start, bytes);
}
bool PoisonsBytes() {
    return true;
}
#else
void PoisonBytes(const void*, std::size_t) {}
void UnpoisonBytes(const void*, std::size_t) {}
bool PoisonsBytes() {
    return false;
}
#endif

} // namespace win16::host
