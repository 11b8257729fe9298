#pragma once
#include <cstddef>
#include <cstdint>

namespace vorix {

// A wait set of readable descriptors plus one absolute deadline on CLOCK_MONOTONIC (a timerfd
// armed with TFD_TIMER_ABSTIME). Waiting for a deadline, not for a time-out rounded to
// milliseconds, keeps periodic work from drifting: a late wake never moves the next deadline.
// One thread owns a Poller; nothing in it is shared.
class Poller {
  public:
    // The tag Wait reports when the deadline passed.
    static constexpr uint64_t kDeadlineTag = ~0ull;
    static constexpr uint64_t kNoDeadline = 0;
    static constexpr size_t kMaxReady = 16;

    Poller();
    ~Poller();
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    // False when the epoll or timer descriptor could not be created.
    bool IsValid() const { return epoll_ >= 0 && timer_ >= 0; }
    // Watches fd for reading; Wait reports it by tag (any value but kDeadlineTag). False when
    // fd is invalid or cannot be watched.
    bool Add(int fd, uint64_t tag);
    // Stops watching fd.
    void Remove(int fd);
    // Sets the one deadline, in nanoseconds of CLOCK_MONOTONIC, or clears it (kNoDeadline).
    // A deadline already in the past fires at once. Setting the armed deadline again costs no
    // system call; a deadline that fired is no longer armed.
    void SetDeadlineNs(uint64_t deadlineNs);
    void SetDeadlineMs(uint64_t deadlineMs) { SetDeadlineNs(deadlineMs * 1000000u); }
    // Blocks until a watched descriptor is readable or the deadline passed, then writes the tags
    // of what is ready (at most capacity, at most kMaxReady) and returns their number; 0 after a
    // signal. Descriptors are not read: their owners drain them. The deadline is consumed.
    size_t Wait(uint64_t* tags, size_t capacity);

  private:
    int epoll_ = -1;
    int timer_ = -1;
    uint64_t armedNs_ = kNoDeadline;
};

}  // namespace vorix
