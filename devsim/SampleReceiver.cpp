#include "devsim/SampleReceiver.h"

#include "devicelink/SamplePackets.h"

namespace vorix::devsim {

SampleReceiver::SampleReceiver(size_t keep) : ring_(keep == 0 ? 1 : keep) {}

bool SampleReceiver::Receive(const uint8_t* datagram, size_t length) {
    wire::SampleBlockHeader header;
    PackedSample samples[wire::kSamplesPerBlock];
    if (!wire::ParseSampleBlock(datagram, length, header, samples)) {
        ++counters_.rejected;
        return false;
    }
    if (haveBlock_ && header.blockCounter - lastBlockCounter_ > 1 &&
        header.blockCounter - lastBlockCounter_ < 0x80000000u) {
        counters_.gaps += header.blockCounter - lastBlockCounter_ - 1;
    }
    if (haveBlock_) {
        const uint32_t step = header.timeMs - lastStampMs_;
        ++stampSteps_[step < kStampStepEntries ? step : kStampStepEntries - 1];
    }
    lastStampMs_ = header.timeMs;
    haveBlock_ = true;
    lastBlockCounter_ = header.blockCounter;
    lastSamplesBefore_ = header.samplesBefore;
    ++counters_.blocks;
    counters_.samples += header.sampleCount;
    for (size_t i = 0; i < header.sampleCount; ++i) {
        ring_[next_] = samples[i];
        next_ = (next_ + 1) % ring_.size();
        held_ = held_ < ring_.size() ? held_ + 1 : held_;
    }
    return true;
}

std::vector<PackedSample> SampleReceiver::LastSamples() const {
    std::vector<PackedSample> out;
    out.reserve(held_);
    size_t at = (next_ + ring_.size() - held_) % ring_.size();
    for (size_t i = 0; i < held_; ++i) {
        out.push_back(ring_[at]);
        at = (at + 1) % ring_.size();
    }
    return out;
}

}  // namespace vorix::devsim
