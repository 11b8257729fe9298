#pragma once
#include <atomic>
#include <cstdint>

namespace vorix {

inline constexpr uint32_t kSampleRingCapacity = 72000;
inline constexpr uint32_t kPackedSampleSize = 6;
inline constexpr uint32_t kMaxSampleSize = 9;  // a captured sample with three more colours
inline constexpr uint32_t kFilledWords = (kSampleRingCapacity + 63) / 64;
inline constexpr uint32_t kCaptureRunSlots = 16;

// Where a run of a capture stream begins in the ring's running count: the sample counted
// `counter` has stream index `index`, and so on up to the next run.
struct CaptureRun {
    std::atomic<uint32_t> counter;
    std::atomic<uint32_t> index;
};

// What the capture receiver knows about the stream that fills a ring. It alone writes them;
// other threads read them for display and for the loss report.
struct SampleCapture {
    std::atomic<uint8_t> synchronised;    // 0: the next packet starts a new run
    std::atomic<uint32_t> expectedIndex;  // stream index of the next sample expected
    std::atomic<uint32_t> firstIndex;
    std::atomic<uint32_t> lastIndex;
    std::atomic<uint32_t> firstTime;
    std::atomic<uint32_t> lastTime;
    std::atomic<uint32_t> samplesReceived;
    std::atomic<uint32_t> packetsReceived;
    std::atomic<uint32_t> dropped;
    std::atomic<uint32_t> lossIndex;
    std::atomic<uint32_t> restored;
    std::atomic<uint32_t> lastSequence;
    std::atomic<uint16_t> resyncAttempts;
    std::atomic<uint8_t> firstPacket;
    // Packets refused: wrong kind or format, cut short, format change while the element size
    // is held, late ones whose place was already read.
    std::atomic<uint32_t> refused;
    std::atomic<uint32_t> tooLate;
    // Set while a recording reads the ring: 1 = packets of another element size are refused,
    // 2 = the next packet's size is taken and then held (a recording that began before any).
    std::atomic<uint8_t> holdElementSize;
    // Runs of the stream (a new one at every start); runs counts them, the newest sits at
    // runs - 1 modulo kCaptureRunSlots.
    CaptureRun run[kCaptureRunSlots];
    std::atomic<uint32_t> runs;
    // One bit per ring position: 1 = a received sample, 0 = blank-filled or not yet written.
    std::atomic<uint64_t> filled[kFilledWords];
};

// A ring of samples with running counters. One side writes (capture receiver or show player),
// the other reads (recorder or transport worker); the counters are the hand-over. The write
// counter counts the samples stored (it never jumps); position p holds its sample at byte
// p x elementSize. Each side owns its position. Whoever empties the ring while both sides may
// run (the reconnect watchdog restoring a reopened device) stores the positions first and the
// counters after them with release, so that a side that sees the new counters also sees the
// new positions.
struct SampleRing {
    uint8_t samples[kSampleRingCapacity * kMaxSampleSize];
    std::atomic<uint32_t> writeCounter;   // running total of samples written
    std::atomic<uint32_t> readCounter;    // running total of samples read
    std::atomic<uint32_t> writePosition;  // sample index of the next write
    std::atomic<uint32_t> readPosition;   // sample index of the next read
    uint32_t start;                       // first sample index (0)
    uint32_t end;                         // one past the last sample index
    uint32_t writeIncrementPerBlock;
    uint32_t elementSize;
    SampleCapture capture;
};

// Sample bytes of a capture ring as the receiver writes them and the live display reads them.
// The display looks at the newest samples with nothing ordering it against the receiver (a torn
// sample is at most a wrong dot), so both go through relaxed atomic bytes: plain moves on the
// machine, defined behaviour in the language. Readers ordered by the counters read plainly.
inline void StoreSampleByte(uint8_t& byte, uint8_t value) {
    std::atomic_ref<uint8_t>(byte).store(value, std::memory_order_relaxed);
}
inline uint8_t LoadSampleByte(const uint8_t& byte) {
    return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(byte)).load(std::memory_order_relaxed);
}

}  // namespace vorix
