#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace vorix {

enum class ThreadPriority { Normal, TimeCritical };

// A thread that can be waited for with a time-out. A thread that does not end in time is
// abandoned (detached): its owner goes on and the thread finishes on its own later.
class Thread {
public:
    Thread();
    ~Thread();  // abandons a thread that is still running; never blocks
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts body. TimeCritical asks for SCHED_FIFO where the process may use it and stays at
    // normal priority otherwise. False when a thread is already running or cannot start.
    bool Start(std::function<void()> body, ThreadPriority priority = ThreadPriority::Normal);
    // True when the thread ended within timeoutMs (it is joined); false when it did not
    // (it is abandoned) or none was started.
    bool JoinWithin(uint32_t timeoutMs);
    bool Running() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace vorix
