// localhost.cpp - the one question the tests put to the host's resolver.
#include "support/localhost.h"

#include <netdb.h>
#include <sys/socket.h>

namespace qzwtest {

bool HostResolvesLocalhost() {
    static const bool known = [] {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo("localhost", nullptr, &hints, &found) != 0) return false;
        freeaddrinfo(found);
        return true;
    }();
    return known;
}

} // namespace qzwtest
