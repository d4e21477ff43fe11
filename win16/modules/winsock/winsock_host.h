// winsock_host.h - the host side of the built-in WINSOCK: the system resolver, the local
// host name and the resident worker threads that run lookups while a task's blocking hook
// is called.
// Only winsock_host.cpp talks to the host; this interface carries no host types.
#ifndef WIN16_MODULES_WINSOCK_WINSOCK_HOST_H
#define WIN16_MODULES_WINSOCK_WINSOCK_HOST_H

#include <win16/win16.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace win16::winsock_host {

// A lookup's outcome: error 0 with a name and at least one IPv4 address (4 bytes in network
// order each), or a WSA* code.
struct Answer {
    SHORT error = 0;
    std::string name;
    std::vector<std::string> aliases;
    std::vector<std::array<BYTE, 4>> addresses;
};

// A lookup running on a worker thread. Abandoning it (dropping the pointer) is safe at any
// time: the worker finishes on its own and its answer is discarded.
class PendingLookup {
public:
    virtual ~PendingLookup() = default;
    virtual bool Done() const = 0;
    // Sleeps until the lookup finishes or at_most has passed, whichever comes first: the
    // pause between two calls of the blocking hook.
    virtual void Wait(std::chrono::microseconds at_most) = 0;
    // Only once Done().
    virtual Answer Take() = 0;
};

std::shared_ptr<PendingLookup> StartNameLookup(const std::string& name);
// The same lookups on the calling thread, blocking it.
Answer ResolveName(const std::string& name);
Answer ResolveAddress(const std::array<BYTE, 4>& address);
std::shared_ptr<PendingLookup> StartAddressLookup(const std::array<BYTE, 4>& address);

// The machine's own name: 0, or a WSA* code.
SHORT LocalHostName(std::string* name);

} // namespace win16::winsock_host

#endif
