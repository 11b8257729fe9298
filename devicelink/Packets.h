#pragma once
// Common request header, command codes and reply framing shared by every packet family.
// Builders write into caller buffers and return the datagram length (0 when the arguments
// cannot form a valid packet); parsers read from (pointer, length), never past length, and
// return false for a datagram that does not have the packet's layout. Nothing allocates.
//
// Packet families: InfoPackets.h, MemoryPackets.h (memory, setup block), ControlPackets.h,
// SystemPackets.h, FilePackets.h, StreamPackets.h (stream buffer, fragments, acknowledgement,
// keep-alive, echo test), DmxPackets.h, SamplePackets.h.
#include <cstddef>
#include <cstdint>

#include "devicelink/ReplyHeader.h"

namespace vorix::wire {

inline constexpr size_t kCommonHeaderLength = 20;
// Every datagram from a device is read into a buffer of this size.
inline constexpr size_t kMaxDatagramLength = 1600;

// Byte 14 of a request.
enum Command : uint8_t {
    kKeepAlive = 0,
    kDiscovery = 2,
    kDeviceInfo = 4,
    kMemoryWrite = 10,
    kMemoryRead = 12,
    kSystem = 16,
    kControl = 18,
    kFileSystem = 20,
    kStreamFragment = 26,
    kSampleBlock = 30,
    kSetupBlock = 36,
};

// Flags (offset 12): bit 0 asks for a reply; stream, DMX and keep-alive packets carry the
// slot's reply option value (which decides whether DMX input is attached) in bits 2-4.
inline constexpr uint16_t kFlagReplyRequested = 0x0001;
constexpr uint16_t ReplyOptionFlags(uint8_t replyOption) {
    return static_cast<uint16_t>(((replyOption & 0x7u) << 2) | kFlagReplyRequested);
}

// Zeroes bytes 0..19 and writes flags (offset 12) and the command code (offset 14). Words 0-2
// (descriptor, reply request, counter) are filled later by the transport worker.
void WriteCommonHeader(uint8_t* packet, uint8_t command, uint16_t flags);

struct CommonHeader {
    uint32_t descriptor = 0;    // offset 0, ProtectionDescriptor
    uint32_t replyRequest = 0;  // offset 4, reply bits in 24-31
    uint32_t counter = 0;       // offset 8
    uint16_t flags = 0;         // offset 12
    uint8_t command = 0;        // offset 14
    uint16_t word18 = 0;        // offset 18 (20,000 in the echo test)

    uint32_t replyBits() const { return replyRequest >> 24; }
    bool replyRequested() const { return (flags & kFlagReplyRequested) != 0; }
    uint8_t replyOption() const { return static_cast<uint8_t>((flags >> 2) & 0x7u); }
};

// Device side: reads the 20-byte header of an (unprotected) request; false when shorter.
bool ParseCommonHeader(const uint8_t* datagram, size_t length, CommonHeader& header);

// Device side: writes the reply header and payloadLength bytes of payload behind it
// (payload may be null: the payload area is then zeroed). Returns headerLength + payloadLength,
// or 0 when headerLength is neither 24 nor 32.
size_t BuildReply(uint8_t* out, const ReplyHeader& header, uint16_t headerLength,
                  const uint8_t* payload, size_t payloadLength);

// Computer side: true when a reply is exactly headerLength + payloadLength bytes long (the
// length rule by which commands accept a reply).
constexpr bool HasPayloadLength(size_t replyLength, uint16_t headerLength, size_t payloadLength) {
    return replyLength == headerLength + payloadLength;
}

}  // namespace vorix::wire
