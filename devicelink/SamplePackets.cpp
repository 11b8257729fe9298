/*
 * Builds and parses the 1,244-byte sample block: a 44-byte header followed by 200 samples of 6
 * bytes, each XORed with the scramble table. XOR undoes itself, so both directions apply the same
 * table.
 */
#include "devicelink/SamplePackets.h"

#include <cstring>

#include "devicelink/ByteOrder.h"
#include "devicelink/FirmwareConstants.h"

namespace vorix::wire {

namespace {

constexpr uint32_t kSampleCountMask = 0xFFF;

// The table index restarts with every sample, so splitting a block into two spans does not change
// its bytes. The returned end pointer is where the next span continues.
uint8_t* PutScrambled(uint8_t* out, std::span<const PackedSample> samples) {
    for (const PackedSample& sample : samples) {
        for (size_t i = 0; i < sizeof sample.bytes; ++i) {
            *out++ = sample.bytes[i] ^ firmware::kSampleScramble[i];
        }
    }
    return out;
}

}  // namespace

size_t BuildSampleBlock(uint8_t* out, const SampleBlockHeader& header,
                        std::span<const PackedSample> first, std::span<const PackedSample> second) {
    if (first.size() + second.size() != kSamplesPerBlock) {
        return 0;
    }
    // Unprotected and without counter or reply request: the header is bare.
    WriteCommonHeader(out, kSampleBlock, 0);
    PutU32(out + 20, header.blockCounter);
    PutU32(out + 24, header.timeMs);
    PutU32(out + 28, header.samplesBefore);
    PutU32(out + 32, 0);
    // Count and marker share one word: 25,000 x 4,096 + 200 = 102,400,200, which the parser splits
    // with the mask and the shift.
    PutU32(out + 36, static_cast<uint32_t>(kSamplesPerBlock) | (kSampleBlockMarker << 12));
    PutU32(out + 40, 0);
    PutScrambled(PutScrambled(out + kSampleBlockHeaderLength, first), second);
    return kSampleBlockLength;
}

bool ParseSampleBlock(const uint8_t* datagram, size_t length, SampleBlockHeader& header,
                      PackedSample (&samples)[kSamplesPerBlock]) {
    // The length is tested first, so byte 14 is read only from a full-sized datagram.
    if (length != kSampleBlockLength || datagram[14] != kSampleBlock) {
        return false;
    }
    const uint32_t countWord = GetU32(datagram + 36);
    const uint16_t count = static_cast<uint16_t>(countWord & kSampleCountMask);
    // Twelve bits can carry up to 4,095, so this limit keeps the loop below inside samples.
    if ((countWord >> 12) != kSampleBlockMarker || count > kSamplesPerBlock) {
        return false;
    }
    header.blockCounter = GetU32(datagram + 20);
    header.timeMs = GetU32(datagram + 24);
    header.samplesBefore = GetU32(datagram + 28);
    header.sampleCount = count;
    const uint8_t* in = datagram + kSampleBlockHeaderLength;
    for (size_t s = 0; s < count; ++s) {
        for (size_t i = 0; i < sizeof samples[s].bytes; ++i) {
            samples[s].bytes[i] = *in++ ^ firmware::kSampleScramble[i];
        }
    }
    return true;
}

}  // namespace vorix::wire
