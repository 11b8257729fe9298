#pragma once
// Sample-stream reception (command 30): unscrambles the 200-sample blocks the computer streams
// for sample output, counts them and keeps the most recent samples for inspection.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devicelink/PackedSample.h"

namespace vorix::devsim {

struct SampleReceiverCounters {
    uint64_t blocks = 0;    // blocks taken
    uint64_t samples = 0;   // samples in them
    uint64_t rejected = 0;  // datagrams that are not a sample block
    uint64_t gaps = 0;      // blocks missing between two received ones (block counter jumps)
};

class SampleReceiver {
  public:
    // keep: how many of the newest samples LastSamples can return.
    explicit SampleReceiver(size_t keep = 4000);

    // Takes one command-30 datagram (unprotected). False when it is not a valid block.
    bool Receive(const uint8_t* datagram, size_t length);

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
