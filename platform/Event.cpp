#include "platform/Event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/Clock.h"

namespace vorix {

Event::Event() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Event::~Event() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void Event::Set() {
    // The kernel orders the eventfd, but sanitizers cannot see that: the release here and the
    // acquire in Wait make what the setter wrote before Set visible to the waiter they release.
    generation_.fetch_add(1, std::memory_order_release);
    const uint64_t one = 1;
    // EAGAIN means the counter is already near its limit, i.e. the event is set anyway.
    while (write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void Event::Reset() {
    uint64_t count = 0;
    while (read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

bool Event::Wait(uint32_t timeoutMs) {
    if (fd_ < 0) {
        return false;
    }
    const uint32_t start = MilliTime();
    for (;;) {
        // Reading takes the whole counter, so any number of Set() calls release one Wait().
        // With several waiters poll wakes them all and only the one whose read succeeds wins.
        uint64_t count = 0;
        if (read(fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) {
            generation_.load(std::memory_order_acquire);
            return true;
        }
        if (errno != EAGAIN && errno != EINTR) {
            return false;
        }
        int pollTimeout = -1;
        if (timeoutMs != kInfinite) {
            const uint32_t elapsed = MilliTime() - start;
            if (elapsed >= timeoutMs) {
                return false;
            }
            const uint32_t remaining = timeoutMs - elapsed;
            pollTimeout = remaining > INT_MAX ? INT_MAX : static_cast<int>(remaining);
        }
        pollfd watch{fd_, POLLIN, 0};
        if (poll(&watch, 1, pollTimeout) < 0 && errno != EINTR) {
            return false;
        }
    }
}

}  // namespace vorix
