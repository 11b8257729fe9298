#pragma once
// Writes numbered samples into a slot's output ring the way a show player does: samples at the
// write position first, then the write counter (release), never more than the ring holds
// unread. Sample n carries n in its first three bytes, so a receiver can check that the samples
// arrive unchanged, complete and in order. Header-only and free of test frameworks, so that the
// load programs can feed rings too.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "devicelink/PackedSample.h"
#include "devicelink/SampleRing.h"

namespace vorix::testing {

constexpr PackedSample NumberedSample(uint32_t n) {
    return PackedSample{{static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                         static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n * 7),
                         static_cast<uint8_t>(n * 13 + 5), static_cast<uint8_t>(n * 31 + 9)}};
}
constexpr uint32_t SampleNumber(const PackedSample& sample) {
    return sample.bytes[0] | (sample.bytes[1] << 8) | (sample.bytes[2] << 16);
}

class SampleFeed {
  public:
    explicit SampleFeed(SampleRing& ring) : ring_(ring) {}

    // Writes samples until fill samples wait unread (at most the ring's capacity) or count
    // were written in this call; returns how many were written.
    uint32_t TopUp(uint32_t fill, uint32_t count = UINT32_MAX) {
        if (fill > kSampleRingCapacity) {
            fill = kSampleRingCapacity;
        }
        const uint32_t read = ring_.readCounter.load(std::memory_order_acquire);
        const uint32_t written = ring_.writeCounter.load(std::memory_order_relaxed);
        const uint32_t waiting = written - read;
        if (waiting >= fill) {
            return 0;
        }
        const uint32_t todo = fill - waiting < count ? fill - waiting : count;
        for (uint32_t i = 0; i < todo; ++i) {
            const PackedSample sample = NumberedSample(next_++);
            std::memcpy(ring_.samples + ring_.writePosition * kPackedSampleSize, sample.bytes,
                        kPackedSampleSize);
            ring_.writePosition =
                ring_.writePosition + 1 == ring_.end ? ring_.start : ring_.writePosition + 1;
        }
        ring_.writeCounter.fetch_add(todo, std::memory_order_release);
        return todo;
    }
    uint32_t nextNumber() const { return next_; }

  private:
    SampleRing& ring_;
    uint32_t next_ = 0;
};

}  // namespace vorix::testing
