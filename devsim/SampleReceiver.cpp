/*
 * Keeps statistics and the newest data of a stream of sample blocks. Receive parses a datagram,
 * compares it with the block before it (counter, sender's stamp, arrival time) and then stores it
 * twice: whole in a ring of blocks, sample by sample in a ring of samples. LastBlocks and
 * LastSamples copy those rings out, oldest first, and BlockSpacing turns the arrival distances
 * into percentiles.
 */
#include "devsim/SampleReceiver.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "devicelink/SamplePackets.h"

namespace vorix::devsim {

void BlockSpacing::Add(double spacingMs) {
    // Below 0 goes to step 0 and 100 ms or more to step 9,999, so the index stays inside the
    // histogram; 2.505 ms lands in step 250.
    const double step = std::clamp(spacingMs / kStepMs, 0.0, static_cast<double>(kSteps - 1));
    ++steps_[static_cast<size_t>(step)];
    ++count_;
    maximum_ = std::max(maximum_, spacingMs);
}

double BlockSpacing::PercentileMs(double fraction) const {
    if (count_ == 0) {
        return 0.0;
    }
    // Rank of the wanted spacing, rounded up: fraction 0.5 of 5 spacings is the 3rd smallest.
    const auto wanted = static_cast<uint64_t>(std::ceil(fraction * static_cast<double>(count_)));
    uint64_t seen = 0;
    for (size_t i = 0; i < kSteps; ++i) {
        seen += steps_[i];
        if (seen >= wanted) {
            // The upper edge of the step, but not above the largest spacing really seen.
            return std::min(static_cast<double>(i + 1) * kStepMs, maximum_);
        }
    }
    return maximum_;
}

SampleReceiver::SampleReceiver(size_t keep)
    : ring_(keep == 0 ? 1 : keep),
      blocks_(std::max<size_t>(1, (keep + wire::kSamplesPerBlock - 1) / wire::kSamplesPerBlock)) {}

bool SampleReceiver::Receive(const uint8_t* datagram, size_t length) {
    return Receive(datagram, length,
                   std::chrono::duration<double, std::milli>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count());
}

bool SampleReceiver::Receive(const uint8_t* datagram, size_t length, double arrivalMs) {
    wire::SampleBlockHeader header;
    PackedSample samples[wire::kSamplesPerBlock];
    // A rejected datagram changes nothing but its counter, so the next block is still compared
    // with the last good one.
    if (!wire::ParseSampleBlock(datagram, length, header, samples)) {
        ++counters_.rejected;
        return false;
    }
    // Unsigned differences survive the counter's wrap. 10 after 7 adds 2 gaps; a repeat gives 0
    // and a late block a huge difference, and neither counts.
    if (haveBlock_ && header.blockCounter - lastBlockCounter_ > 1 &&
        header.blockCounter - lastBlockCounter_ < 0x80000000u) {
        counters_.gaps += header.blockCounter - lastBlockCounter_ - 1;
    }
    if (haveBlock_) {
        const uint32_t step = header.timeMs - lastStampMs_;
        // A stamp older than the previous one wraps to a large step and lands in the last entry.
        ++stampSteps_[step < kStampStepEntries ? step : kStampStepEntries - 1];
        spacing_.Add(arrivalMs - lastArrivalMs_);
    }
    lastStampMs_ = header.timeMs;
    lastArrivalMs_ = arrivalMs;
    haveBlock_ = true;
    lastBlockCounter_ = header.blockCounter;
    ReceivedBlock& block = blocks_[nextBlock_];
    block.blockCounter = header.blockCounter;
    block.samplesBefore = header.samplesBefore;
    block.timeMs = header.timeMs;
    block.arrivalMs = arrivalMs;
    block.sampleCount = header.sampleCount;
    // The slot is reused, so entries past sampleCount may still hold an older block's samples.
    std::copy(samples, samples + header.sampleCount, block.samples.begin());
    nextBlock_ = (nextBlock_ + 1) % blocks_.size();
    heldBlocks_ = std::min(heldBlocks_ + 1, blocks_.size());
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

std::vector<ReceivedBlock> SampleReceiver::LastBlocks() const {
    std::vector<ReceivedBlock> out;
    out.reserve(heldBlocks_);
    // The ring's size is added first so that the unsigned subtraction cannot go below zero.
    size_t at = (nextBlock_ + blocks_.size() - heldBlocks_) % blocks_.size();
    for (size_t i = 0; i < heldBlocks_; ++i) {
        out.push_back(blocks_[at]);
        at = (at + 1) % blocks_.size();
    }
    return out;
}

std::vector<PackedSample> SampleReceiver::LastSamples() const {
    std::vector<PackedSample> out;
    out.reserve(held_);
    // In a full ring this is next_ itself, the slot to be overwritten next.
    size_t at = (next_ + ring_.size() - held_) % ring_.size();
    for (size_t i = 0; i < held_; ++i) {
        out.push_back(ring_[at]);
        at = (at + 1) % ring_.size();
    }
    return out;
}

}  // namespace vorix::devsim
