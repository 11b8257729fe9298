#include "platform/Thread.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>

namespace vorix {

// Owned jointly by the Thread object and its running body, so the body can report its end
// even after the owner abandoned it and was destroyed.
struct Thread::State {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
};

namespace {

// Without CAP_SYS_NICE or an rtprio limit this fails; the thread then runs at normal priority.
void RaisePriority() {
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

}  // namespace

Thread::Thread() = default;

Thread::~Thread() {
    if (!thread_.joinable()) {
        return;
    }
    if (Running()) {
        thread_.detach();
    } else {
        thread_.join();  // the body has already finished; only the thread's exit is left
    }
}

bool Thread::Start(std::function<void()> body, ThreadPriority priority) {
    if (Running()) {
        return false;
    }
    if (thread_.joinable()) {
        thread_.join();  // the previous body has finished
    }
    auto state = std::make_shared<State>();
    try {
        thread_ = std::thread([state, work = std::move(body), priority]() mutable {
            if (priority == ThreadPriority::TimeCritical) {
                RaisePriority();
            }
            if (work) {
                work();
            }
            work = nullptr;
            std::lock_guard lock(state->mutex);
            state->done = true;
            state->ended.notify_all();
        });
    } catch (const std::system_error&) {
        return false;
    }
    state_ = std::move(state);
    return true;
}

bool Thread::JoinWithin(uint32_t timeoutMs) {
    if (!state_) {
        return false;
    }
    bool ended = true;
    {
        std::unique_lock lock(state_->mutex);
        const auto isDone = [this] { return state_->done; };
        if (timeoutMs == kInfinite) {
            state_->ended.wait(lock, isDone);
        } else {
            ended = state_->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), isDone);
        }
    }
    if (ended) {
        thread_.join();
    } else {
        thread_.detach();
    }
    state_.reset();
    return ended;
}

bool Thread::Running() const {
    if (!state_) {
        return false;
    }
    std::lock_guard lock(state_->mutex);
    return !state_->done;
}

}  // namespace vorix
