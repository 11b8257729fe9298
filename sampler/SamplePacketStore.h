#pragma once
// Storing a capture packet into a sample ring: the recording ring of the device that sent it,
// or the output ring of a device that monitors it (which keeps the six bytes of each sample
// that a device can play).
//
// The in-order path takes no lock: only the receiving thread writes ahead of the write
// counter, and the write counter is published after the bytes. A late packet that fills a hole
// may meet the reader, so it takes the ring's reader lock (the slot's frame mutex) and fills
// only what the reader has not passed yet.
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "devicelink/SampleRing.h"

namespace vorix::sampler {

inline constexpr uint32_t kRingSamples = kSampleRingCapacity;
inline constexpr uint32_t kFarBehind = 71999;  // more than this behind: a resync attempt
inline constexpr uint16_t kResyncAttempts = 10;

enum class RingRole : uint8_t { Recording, Output };

// SampleCapture::holdElementSize values.
inline constexpr uint8_t kHoldSize = 1;
inline constexpr uint8_t kTakeNextSize = 2;

// What became of a packet.
enum class StoreOutcome : uint8_t {
    InOrder,    // appended at the write counter
    Gap,        // appended after a blank-filled gap
    Filled,     // a late packet filled (part of) a hole
    TooLate,    // late, and the reader had already passed its place
    FarBehind,  // far behind the stream: a resync attempt
    Dropped,    // too far ahead: the ring starts again at the next packet
    Refused,    // not a usable capture packet (kind, format, length, held element size)
};

// Clears a ring's capture fields for a capture that starts: not synchronised, nothing dropped
// or restored, the next normal packet counts no drop.
void ResetCapture(SampleRing& ring);

StoreOutcome StoreSamplePacket(const uint8_t* datagram, size_t length, SampleRing& ring,
                               RingRole role, std::mutex& readerLock);

// Whether the newest sample of a recording ring (the one before the write counter) has a
// colour above 20; false while the present run has stored nothing.
bool NewestSampleLit(const SampleRing& ring);

// The stream index of the sample counted `counter` (from the runs the ring keeps).
uint32_t StreamIndexOf(const SampleRing& ring, uint32_t counter);
// The running count at which the newest run began.
uint32_t NewestRunStart(const SampleRing& ring);

inline bool PositionFilled(const SampleRing& ring, uint32_t position) {
    return (ring.capture.filled[position / 64].load(std::memory_order_acquire) >> (position % 64)) &
           1u;
}

}  // namespace vorix::sampler
