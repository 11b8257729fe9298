#pragma once
// Sample-stream reception (command 30): unscrambles the 200-sample blocks the computer streams
// for sample output, counts them and keeps the most recent samples for inspection.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devicelink/PackedSample.h"
#include "devicelink/SamplePackets.h"

namespace vorix::devsim {

struct SampleReceiverCounters {
    uint64_t blocks = 0;    // blocks taken
    uint64_t samples = 0;   // samples in them
    uint64_t rejected = 0;  // datagrams that are not a sample block
    uint64_t gaps = 0;      // blocks missing between two received ones (block counter jumps)
};

// One block as it arrived: its header fields, when it came and its samples.
struct ReceivedBlock {
    uint32_t blockCounter = 0;
    uint32_t samplesBefore = 0;
    uint32_t timeMs = 0;     // the sender's time stamp
    double arrivalMs = 0.0;  // the receiver's steady clock
    uint16_t sampleCount = 0;
    std::array<PackedSample, wire::kSamplesPerBlock> samples{};
};

// Time between consecutive blocks: the largest and a histogram in steps of 10 microseconds
// (up to 100 ms; longer ones count in the last step) for percentiles.
class BlockSpacing {
  public:
    static constexpr size_t kSteps = 10000;
    static constexpr double kStepMs = 0.01;

    void Add(double spacingMs);
    uint64_t count() const { return count_; }
    double maximumMs() const { return maximum_; }
    // The spacing that fraction of all spacings do not exceed (to the step above); 0 when none.
    double PercentileMs(double fraction) const;

  private:
    std::vector<uint32_t> steps_ = std::vector<uint32_t>(kSteps, 0);
    uint64_t count_ = 0;
    double maximum_ = 0.0;
};

class SampleReceiver {
  public:
    // keep: how many of the newest samples LastSamples can return; the newest blocks kept are
    // as many as hold that many samples.
    explicit SampleReceiver(size_t keep = 4000);

    // Takes one command-30 datagram (unprotected) that arrived at arrivalMs (steady clock).
    // False when it is not a valid block.
    bool Receive(const uint8_t* datagram, size_t length, double arrivalMs);
    bool Receive(const uint8_t* datagram, size_t length);  // arrived now

    // The newest blocks, oldest first.
    std::vector<ReceivedBlock> LastBlocks() const;
    const BlockSpacing& spacing() const { return spacing_; }

    const SampleReceiverCounters& counters() const { return counters_; }
    // The newest samples, oldest first (at most the kept number).
    std::vector<PackedSample> LastSamples() const;
    // How far apart consecutive blocks were stamped by the computer (the time field, ms):
    // entry n counts blocks stamped n ms after the previous one, the last entry every larger
    // step. The spacing the computer's pacing gave them, whatever the network did after.
    static constexpr size_t kStampStepEntries = 32;
    const std::array<uint64_t, kStampStepEntries>& stampSteps() const { return stampSteps_; }
    uint32_t lastBlockCounter() const { return lastBlockCounter_; }
    uint32_t lastSamplesBefore() const { return lastSamplesBefore_; }

  private:
    std::vector<PackedSample> ring_;
    std::vector<ReceivedBlock> blocks_;
    size_t nextBlock_ = 0;
    size_t heldBlocks_ = 0;
    BlockSpacing spacing_;
    double lastArrivalMs_ = 0.0;
    size_t next_ = 0;
    size_t held_ = 0;
    bool haveBlock_ = false;
    uint32_t lastBlockCounter_ = 0;
    uint32_t lastSamplesBefore_ = 0;
    uint32_t lastStampMs_ = 0;
    std::array<uint64_t, kStampStepEntries> stampSteps_{};
    SampleReceiverCounters counters_;
};

}  // namespace vorix::devsim
