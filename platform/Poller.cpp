/*
 * Waits on one epoll set that holds the caller's descriptors and a timerfd for the deadline. The
 * constructor registers the timer under kDeadlineTag, so an expiry comes out of Wait like any
 * other readable descriptor. armedNs_ mirrors the time last set, and Wait resets it once the
 * expiry has been read.
 */
#include "platform/Poller.h"

#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

namespace vorix {

Poller::Poller()
    : epoll_(epoll_create1(EPOLL_CLOEXEC)),
      timer_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    // A timer that cannot be watched would never wake Wait, so it is closed and IsValid turns
    // false.
    if (IsValid() && !Add(timer_, kDeadlineTag)) {
        close(timer_);
        timer_ = -1;
    }
}

Poller::~Poller() {
    if (timer_ >= 0) {
        close(timer_);
    }
    if (epoll_ >= 0) {
        close(epoll_);
    }
}

bool Poller::Add(int fd, uint64_t tag) {
    if (fd < 0 || epoll_ < 0) {
        return false;
    }
    epoll_event interest{};
    interest.events = EPOLLIN;
    interest.data.u64 = tag;
    return epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &interest) == 0;
}

void Poller::Remove(int fd) {
    if (fd >= 0 && epoll_ >= 0) {
        epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    }
}

void Poller::SetDeadlineNs(uint64_t deadlineNs) {
    if (deadlineNs == armedNs_ || timer_ < 0) {
        return;
    }
    // An all-zero time disarms the timer, which is what kNoDeadline asks for.
    itimerspec when{};
    // Splits the time for the kernel: 1500000000 ns becomes 1 s and 500000000 ns.
    when.it_value.tv_sec = static_cast<time_t>(deadlineNs / 1000000000u);
    when.it_value.tv_nsec = static_cast<long>(deadlineNs % 1000000000u);
    timerfd_settime(timer_, TFD_TIMER_ABSTIME, &when, nullptr);
    armedNs_ = deadlineNs;
}

size_t Poller::Wait(uint64_t* tags, size_t capacity) {
    epoll_event ready[kMaxReady];
    const int count =
        epoll_wait(epoll_, ready, static_cast<int>(std::min(capacity, kMaxReady)), -1);
    if (count <= 0) {
        return 0;  // EINTR
    }
    for (int i = 0; i < count; ++i) {
        tags[i] = ready[i].data.u64;
        if (tags[i] == kDeadlineTag) {
            uint64_t expirations = 0;
            // The read also makes the timer unreadable again; otherwise epoll would report it on
            // every following Wait.
            if (read(timer_, &expirations, sizeof expirations) > 0) {
                armedNs_ = kNoDeadline;
            }
        }
    }
    return static_cast<size_t>(count);
}

}  // namespace vorix
