#pragma once
// Sample block (command 30): 200 scrambled PackedSamples, sent unprotected, without counter
// and without reply request.
#include <cstddef>
#include <cstdint>
#include <span>

#include "devicelink/PackedSample.h"
#include "devicelink/Packets.h"

namespace vorix::wire {

inline constexpr size_t kSampleBlockLength = 1244;
inline constexpr size_t kSampleBlockHeaderLength = 44;
inline constexpr size_t kSamplesPerBlock = 200;
inline constexpr uint32_t kSampleBlockMarker = 25000;  // offset 36 bits 12-31

struct SampleBlockHeader {
    uint32_t blockCounter = 0;   // 20: +1 per block
    uint32_t timeMs = 0;         // 24
    uint32_t samplesBefore = 0;  // 28: samples of the ring sent before this block
    uint16_t sampleCount = 0;    // 36 bits 0-11 (parser output; the builder writes 200)
};

// Computer side: the samples come from two spans so a block can wrap around the end of the
// ring; together they must hold 200 samples (else 0). Each sample byte is XORed with the
// scramble-table byte of its position. Returns 1,244.
size_t BuildSampleBlock(uint8_t* out, const SampleBlockHeader& header,
                        std::span<const PackedSample> first, std::span<const PackedSample> second);

// Device side: false unless a 1,244-byte command-30 datagram with the 25,000 marker and a
// sample count of at most 200; unscrambles header.sampleCount samples into samples.
bool ParseSampleBlock(const uint8_t* datagram, size_t length, SampleBlockHeader& header,
                      PackedSample (&samples)[kSamplesPerBlock]);

}  // namespace vorix::wire
