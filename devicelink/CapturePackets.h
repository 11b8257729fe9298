#pragma once
// Capture packet (command 30 sent by a capturing device to port 41955): a run of the analog
// signal the device digitised, n samples of 6 or 9 bytes, each byte masked with the scramble
// table byte of its position within the sample (positions 6-8 of a 9-byte sample use the
// table again from its start).
#include <cstddef>
#include <cstdint>

#include "devicelink/FirmwareConstants.h"

namespace vorix::wire {

inline constexpr size_t kCaptureHeaderLength = 44;
inline constexpr uint32_t kCaptureCountMask = 0x3FF;   // offset 36, bits 0-9
inline constexpr uint32_t kCaptureRepeatFlag = 1;      // offset 40, bit 0
inline constexpr uint32_t kCaptureFormatShift = 4;     // offset 40, bits 4-7
inline constexpr uint32_t kCaptureFormatPacked = 0;    // 6-byte samples
inline constexpr uint32_t kCaptureFormatExtended = 3;  // 9-byte samples
inline constexpr size_t kMaxCaptureElementSize = 9;

struct CapturePacketHeader {
    uint32_t sequence = 0;    // 20: +1 per packet, repeats keep the number they had
    uint32_t timeMs = 0;      // 24: device clock
    uint32_t firstIndex = 0;  // 28: stream index of the first sample
    uint16_t count = 0;       // 36 bits 0-9
    uint32_t flags = 0;       // 40: format bits 4-7, bit 0 repeat
};

constexpr uint32_t CaptureFlags(uint32_t format, bool repeat) {
    return (format << kCaptureFormatShift) | (repeat ? kCaptureRepeatFlag : 0);
}

// 6 or 9 from the format bits; 0 for a format this program does not know.
constexpr uint32_t CaptureElementSize(uint32_t flags) {
    const uint32_t format = (flags >> kCaptureFormatShift) & 0x0F;
    return format == kCaptureFormatPacked ? 6 : format == kCaptureFormatExtended ? 9 : 0;
}

constexpr uint8_t CaptureMask(size_t positionInSample) {
    return firmware::kSampleScramble[positionInSample % firmware::kSampleScramble.size()];
}

// Device side: header and count samples of elementSize plain bytes each, masked. Returns the
// datagram length (44 + count x elementSize).
size_t BuildCapturePacket(uint8_t* out, const CapturePacketHeader& header, const uint8_t* plain,
                          size_t elementSize);

// Computer side: false unless at least a whole header of kind 30; the samples are not checked.
bool ReadCaptureHeader(const uint8_t* datagram, size_t length, CapturePacketHeader& header);

}  // namespace vorix::wire
