// host_memory.h - the host side of global memory: one reserved address range, committed a
// page range at a time, and the sanitizer's view of it. Only host_memory.cpp calls the host.
#ifndef WIN16_KERNEL_HOST_MEMORY_H
#define WIN16_KERNEL_HOST_MEMORY_H

#include <cstddef>

namespace win16::host {

// Reserves slot_count slots of slot_size bytes (a power of two) with no access and no backing
// store, the first slot aligned to slot_size; halves the count until the host agrees. Returns
// the base and stores the count obtained, or nullptr when not even one slot could be had.
unsigned char* ReserveArena(std::size_t slot_size, unsigned slot_count, unsigned* obtained);

std::size_t PageSize();

// Makes whole pages readable and writable; false (nothing changed) when the host refuses.
bool CommitPages(void* start, std::size_t bytes);
// Gives whole pages back to the host and makes them inaccessible again.
void DecommitPages(void* start, std::size_t bytes);

// Under AddressSanitizer, marks bytes that no block owns so that touching them is reported;
// no-ops otherwise.
void PoisonBytes(const void* start, std::size_t bytes);
void UnpoisonBytes(const void* start, std::size_t bytes);
// True when PoisonBytes marks anything (under AddressSanitizer).
bool PoisonsBytes();

} // namespace win16::host

#endif
