// localhost.h - whether the host's own resolver knows "localhost". The tests of the
// sockets' host backend ask it for that name; a minimal root or a build sandbox without
// /etc/hosts cannot answer, and those tests are skipped there with the reason.
#ifndef QZW_TESTS_SUPPORT_LOCALHOST_H
#define QZW_TESTS_SUPPORT_LOCALHOST_H

#include <gtest/gtest.h>

namespace qzwtest {

// Asked once a process, as the host backend asks: IPv4 addresses only. Defined in
// localhost.cpp, so that the host's socket headers stay out of the tests that include the
// platform's own sockets header.
bool HostResolvesLocalhost();

} // namespace qzwtest

// Ends the test as skipped, with a one-line reason, when the host cannot resolve localhost.
#define QZW_SKIP_WITHOUT_LOCALHOST()                                                               \
    do {                                                                                           \
        if (!::qzwtest::HostResolvesLocalhost())                                                   \
            GTEST_SKIP() << "the host's resolver cannot resolve localhost (no /etc/hosts?)";       \
    } while (0)

#endif
