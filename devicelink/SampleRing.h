#pragma once
#include <atomic>
#include <cstdint>

namespace vorix {

inline constexpr uint32_t kSampleRingCapacity = 72000;
inline constexpr uint32_t kPackedSampleSize = 6;

// A ring of 6-byte packed samples with running counters. One side writes (capture receiver or
// show player), the other reads (recorder or transport worker); the counters are the hand-over.
struct SampleRing {
    uint8_t samples[kSampleRingCapacity * kPackedSampleSize];
    std::atomic<uint32_t> writeCounter;  // running total of samples written
    std::atomic<uint32_t> readCounter;   // running total of samples read
    uint32_t writePosition;              // sample index of the next write
    uint32_t readPosition;               // sample index of the next read
    uint32_t start;                      // first sample index (0)
    uint32_t end;                        // one past the last sample index
    uint32_t writeIncrementPerBlock;
    uint32_t elementSize;
};

}  // namespace vorix
