#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace vorix {

enum class ThreadPriority { Normal, TimeCritical };

// A thread that can be waited for with a time-out. A thread that does not end in time is
// abandoned (detached): its owner goes on and the thread finishes on its own later.
// All members are for the owning thread only.
class Thread {
  public:
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

    Thread();
    ~Thread();  // abandons a thread that is still running; never blocks
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts body. TimeCritical asks for SCHED_FIFO where the process may use it and stays at
    // normal priority otherwise. False when a thread is already running or cannot start.
    // The body and its captures are destroyed on the thread before it counts as ended.
    bool Start(std::function<void()> body, ThreadPriority priority = ThreadPriority::Normal);
    // True when the thread ended within timeoutMs (kInfinite waits for ever; it is joined);
    // false when it did not (it is abandoned) or none was started. After abandoning, the
    // object no longer tracks that thread: Running() is false and Start() may be called again.
    bool JoinWithin(uint32_t timeoutMs);
    // True while the body of the thread last started (and not abandoned) runs.
    bool Running() const;

  private:
    struct State;
    std::shared_ptr<State> state_;  // shared with the running body, which never sees *this
    std::thread thread_;
};

}  // namespace vorix
