#pragma once
#include <cstddef>
#include <cstdint>

namespace vorix {

inline constexpr uint16_t kReplyHeaderLengthVariant0 = 24;
inline constexpr uint16_t kReplyHeaderLengthVariant1 = 32;

// The fields of the header every device datagram starts with (24 bytes in protocol variant 0,
// 32 bytes in variant 1).
struct ReplyHeader {
    uint32_t counter = 0;     // packet counter of the request answered, bit 31 cleared
    uint16_t statusLow = 0;   // offset 20
    uint16_t statusHigh = 0;  // offset 22
    // Variant 1 only (zero in variant 0).
    uint16_t pointsRemaining = 0;  // offset 24
    uint8_t frameRepeated = 0;     // offset 26
    uint16_t playingBufferId = 0;  // offset 28

    uint8_t nibbleA() const { return statusLow & 0x0F; }
    uint8_t nibbleB() const { return (statusLow >> 4) & 0x0F; }
    uint8_t statusByte() const { return static_cast<uint8_t>(statusLow >> 8); }
    uint16_t deviceFlags() const { return statusHigh & 0x0FFF; }
    uint8_t deviceState() const { return static_cast<uint8_t>(statusHigh >> 12); }
    // Variant 0 marks attached DMX input with status-low bit 5, variant 1 with device flag 1.
    bool dmxInputAttached(uint16_t headerLength) const {
        return headerLength == kReplyHeaderLengthVariant0 ? (statusLow & 0x20) != 0
                                                          : (statusHigh & 0x0002) != 0;
    }
};

// Reads the header of an unprotected reply; false when the datagram is shorter than
// headerLength (such a datagram is ignored).
bool ParseReplyHeader(const uint8_t* datagram, size_t length, uint16_t headerLength,
                      ReplyHeader& header);

// Device side: writes a header of headerLength bytes, 24 or 32 (other lengths write nothing);
// bytes 4..19 and the uninterpreted variant-1 bytes are zero.
void WriteReplyHeader(uint8_t* datagram, uint16_t headerLength, const ReplyHeader& header);

}  // namespace vorix
