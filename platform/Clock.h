#pragma once
#include <cstdint>

namespace vorix {

// Milliseconds of CLOCK_MONOTONIC, truncated to 32 bits: wraps after about 49.7 days, so
// callers compare times by unsigned difference (now - then), never by ordering.
uint32_t MilliTime();

// Sleeps the calling thread for the given number of milliseconds.
void SleepMs(uint32_t milliseconds);

}  // namespace vorix
