#pragma once
#include <atomic>
#include <cstdint>

namespace vorix {

inline constexpr uint32_t kSampleRingCapacity = 72000;
inline constexpr uint32_t kPackedSampleSize = 6;

// A ring of 6-byte packed samples with running counters. One side writes (capture receiver or
// show player), the other reads (recorder or transport worker); the counters are the hand-over.
// Each side owns its position. Whoever empties the ring while both sides may run (the reconnect
// watchdog restoring a reopened device) stores the positions first and the counters after them
// with release, so that a side that sees the new counters also sees the new positions.
struct SampleRing {
    uint8_t samples[kSampleRingCapacity * kPackedSampleSize];
    std::atomic<uint32_t> writeCounter;   // running total of samples written
    std::atomic<uint32_t> readCounter;    // running total of samples read
    std::atomic<uint32_t> writePosition;  // sample index of the next write
    std::atomic<uint32_t> readPosition;   // sample index of the next read
    uint32_t start;                       // first sample index (0)
    uint32_t end;                         // one past the last sample index
    uint32_t writeIncrementPerBlock;
    uint32_t elementSize;
};

}  // namespace vorix
