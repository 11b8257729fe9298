#include "platform/Clock.h"

#include <ctime>

namespace vorix {
namespace {

class SystemMonotonicClock final : public MonotonicClock {
  public:
    uint64_t NowUs() const override {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<uint64_t>(now.tv_sec) * 1000000u +
               static_cast<uint64_t>(now.tv_nsec) / 1000u;
    }
};

}  // namespace

uint32_t MilliTime() {
    return static_cast<uint32_t>(SystemClock().NowMs());
}

void SleepMs(uint32_t milliseconds) {
    timespec delay{static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&delay, &delay) != 0) {
    }
}

const MonotonicClock& SystemClock() {
    static const SystemMonotonicClock clock;
    return clock;
}

}  // namespace vorix
