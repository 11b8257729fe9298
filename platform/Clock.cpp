/*
 * Takes time from one microsecond reader of CLOCK_MONOTONIC, shared by MilliTime and the
 * process-wide clock object, so the two agree.
 */
#include "platform/Clock.h"

#include <ctime>

namespace vorix {
namespace {

uint64_t MonotonicUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u +
           static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

class SystemMonotonicClock final : public MonotonicClock {
  public:
    uint64_t NowUs() const override { return MonotonicUs(); }
};

}  // namespace

uint32_t MilliTime() {
    return static_cast<uint32_t>(MonotonicUs() / 1000u);
}

void SleepMs(uint32_t milliseconds) {
    timespec delay{static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal makes nanosleep return early with the unslept time written back into delay, so each
    // retry sleeps the remainder rather than the full time again.
    while (nanosleep(&delay, &delay) != 0) {
    }
}

const MonotonicClock& SystemClock() {
    // Never destroyed: threads that outlive main (the watchdog) may still read it at exit.
    static const SystemMonotonicClock* const clock = new SystemMonotonicClock();
    return *clock;
}

}  // namespace vorix
