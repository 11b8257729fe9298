#pragma once
#include <cstdint>

namespace vorix {

// Milliseconds of CLOCK_MONOTONIC, truncated to 32 bits: wraps after about 49.7 days, so
// callers compare times by unsigned difference (now - then), never by ordering.
uint32_t MilliTime();

// Sleeps the calling thread for the given number of milliseconds.
void SleepMs(uint32_t milliseconds);

// A monotonic clock handed to code whose scheduling tests run in virtual time. Times never go
// back. NowMs() of the system clock equals MilliTime() before truncation, and its milliseconds
// are those a Poller deadline is given in.
class MonotonicClock {
  public:
    virtual ~MonotonicClock() = default;
    // Microseconds since an arbitrary start; any thread, never blocks.
    virtual uint64_t NowUs() const = 0;
    uint64_t NowMs() const { return NowUs() / 1000u; }
};

// CLOCK_MONOTONIC; one object for the whole process.
const MonotonicClock& SystemClock();

}  // namespace vorix
