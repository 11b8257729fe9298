#pragma once
// Device information exchange (command 4).
#include <cstddef>
#include <cstdint>

#include "devicelink/Packets.h"

namespace vorix::wire {

inline constexpr size_t kInfoRequestLength = 32;
// Byte 26 of the request: 10 normally, 0 when the open asks for it.
inline constexpr uint8_t kInfoOptionDefault = 10;

inline constexpr size_t kInfoReplyLengthShortHeader = 124;  // 24-byte header
inline constexpr size_t kInfoReplyLength = 132;             // 32-byte header
inline constexpr size_t kInfoReplyLengthExtended = 232;     // 32-byte header, extended fields

inline constexpr uint32_t kFirmwareKindBootLoader = 11111;
inline constexpr uint32_t kFirmwareKindApplication = 22222;

// Payload fields of the reply, at their offsets behind the reply header. Fields that newer
// firmware defines overlap the device values (90, 94 and 98 lie inside 72..103); the parser
// fills both views, the builder writes the named fields last. Fields beyond the datagram read 0.
struct InfoReply {
    uint16_t headerLength = 0;  // 24 or 32, from the reply length
    uint16_t replyLength = 0;   // 124, 132 or 232

    uint32_t bootLoaderDate = 0;   // 0, YYYYMMDDNN
    uint32_t applicationDate = 0;  // 4
    uint32_t firmwareKind = 0;     // 8
    uint32_t copied12 = 0;         // 12, 16, 20: kept, not interpreted
    uint32_t copied16 = 0;
    uint32_t copied20 = 0;
    uint32_t identity[3] = {};       // 24, 28, 32: masked, as they travel
    uint32_t ramAddress = 0;         // 36: staging and stream parameter area
    uint32_t copied40 = 0;           // 40
    uint16_t connectionKeyWord = 0;  // 44: last word of the ConnectionKey
    uint16_t copied46 = 0;           // 46
    uint32_t hardwareKindWord = 0;   // 52 (extended): low byte kind, high 16 bits companion
    uint32_t streamAreaAddress = 0;  // 56 (extended)
    uint16_t rawTemperature = 0;     // 60 (extended): 12-bit converter reading
    uint16_t configBytes = 0;        // 64 (extended): low, high
    uint32_t extraValue = 0;         // 68
    uint16_t deviceValues[16] = {};  // 72
    int32_t hardwareId = 0;          // 90
    uint8_t colourChannelByte = 0;   // 94: low 4 bits = colour channel count
    uint8_t dmxPortModeByte = 0;     // 98: bit 0 = DMX port mode

    bool extended() const { return replyLength == kInfoReplyLengthExtended; }
};

// Computer side: the 32-byte request (flags 1). Returns kInfoRequestLength.
size_t BuildInfoRequest(uint8_t* out, uint32_t clientRandom, uint8_t infoOption);

// Computer side: 124 bytes -> 24-byte header, 132 or 232 -> 32-byte header; any other length
// is no usable answer (false). The reply must already be unprotected.
bool ParseInfoReply(const uint8_t* datagram, size_t length, InfoReply& reply);

struct InfoRequest {
    uint32_t clientRandom = 0;  // offset 22
    uint8_t infoOption = 0;     // offset 26
};

// Device side: false unless the datagram is an information request of 32 bytes.
bool ParseInfoRequest(const uint8_t* datagram, size_t length, InfoRequest& request);

// Device side: writes the reply (info.headerLength and info.replyLength are ignored). Returns
// 124 (headerLength 24), 132 or 232 (headerLength 32, extended); 0 for extended with a 24-byte
// header or a header length other than 24 or 32.
size_t BuildInfoReply(uint8_t* out, const ReplyHeader& header, uint16_t headerLength,
                      const InfoReply& info, bool extended);

}  // namespace vorix::wire
