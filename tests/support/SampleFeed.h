#pragma once
// Writes numbered samples into a slot's output ring the way a show player does: samples at the
// write position first, then the write counter (release), never more than the ring holds
// unread. The n-th sample written is FedSample(n); its first three bytes carry n modulo the ring
// capacity, so a receiver can check that the samples arrive unchanged, complete and in order.
// Samples are copied in runs from a prepared pattern, so that feeding costs little next to
// sending. Header-only and free of test frameworks, so that the load programs can feed rings.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "devicelink/PackedSample.h"
#include "devicelink/SampleRing.h"

namespace vorix::testing {

constexpr PackedSample NumberedSample(uint32_t n) {
    return PackedSample{{static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                         static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n * 7),
                         static_cast<uint8_t>(n * 13 + 5), static_cast<uint8_t>(n * 31 + 9)}};
}
constexpr PackedSample FedSample(uint32_t n) {
    return NumberedSample(n % kSampleRingCapacity);
}

class SampleFeed {
  public:
    explicit SampleFeed(SampleRing& ring) : ring_(ring) {}

    // Writes samples until fill samples wait unread (at most the ring's capacity) or count
    // were written in this call; returns how many were written.
    uint32_t TopUp(uint32_t fill, uint32_t count = UINT32_MAX) {
        fill = std::min(fill, kSampleRingCapacity);
        // Read counter first: when it shows that somebody emptied the ring, the write counter
        // and the positions stored before it are seen too.
        const uint32_t read = ring_.readCounter.load(std::memory_order_acquire);
        const uint32_t written = ring_.writeCounter.load(std::memory_order_acquire);
        const uint32_t waiting = written - read;
        if (waiting >= fill) {
            return 0;
        }
        const uint32_t todo = std::min(fill - waiting, count);
        const std::vector<PackedSample>& pattern = Pattern();
        uint32_t position = ring_.writePosition.load(std::memory_order_relaxed);
        for (uint32_t left = todo; left > 0;) {
            const uint32_t from = next_ % kSampleRingCapacity;
            const uint32_t run = std::min({left, ring_.end - position, kSampleRingCapacity - from});
            std::memcpy(ring_.samples + position * kPackedSampleSize, &pattern[from],
                        run * kPackedSampleSize);
            position += run;
            if (position == ring_.end) {
                position = ring_.start;
            }
            next_ += run;
            left -= run;
        }
        ring_.writePosition.store(position, std::memory_order_relaxed);
        ring_.writeCounter.fetch_add(todo, std::memory_order_release);
        return todo;
    }

  private:
    static const std::vector<PackedSample>& Pattern() {
        static const std::vector<PackedSample> pattern = [] {
            std::vector<PackedSample> samples(kSampleRingCapacity);
            for (uint32_t n = 0; n < kSampleRingCapacity; ++n) {
                samples[n] = NumberedSample(n);
            }
            return samples;
        }();
        return pattern;
    }

    SampleRing& ring_;
    uint32_t next_ = 0;
};

}  // namespace vorix::testing
