#pragma once
#include <atomic>
#include <cstdint>

namespace vorix {

// Auto-reset event on an eventfd: Set() releases exactly one Wait() (or the next one), and
// the descriptor can be watched with epoll next to sockets and timers.
class Event {
  public:
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

    Event();
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // True when the event was set within the time-out (it is then reset again); never throws.
    bool Wait(uint32_t timeoutMs = kInfinite);
    int fd() const { return fd_; }

  private:
    int fd_;
    std::atomic<uint32_t> generation_{0};
};

}  // namespace vorix
