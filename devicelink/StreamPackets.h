#pragma once
// Point streaming (command 26): the stream-buffer wrapper, its fragments, the empty stream
// packet and the device's acknowledgement; plus the command-0 packets (keep-alive, echo test).
#include <cstddef>
#include <cstdint>

#include "devicelink/Packets.h"

namespace vorix::wire {

// ---- Stream buffer: u32 {form bits 4-7, id bits 8-18}, u16 period, u16 count, data, pad to 4.
inline constexpr size_t kStreamBufferHeaderLength = 8;
inline constexpr uint16_t kStreamBufferIdMask = 0x7FF;
enum CompressionForm : uint8_t { kFullForm = 0, kDeltaForm = 1 };

struct StreamBufferHeader {
    uint8_t form = kFullForm;
    uint16_t bufferId = 0;     // 11 bits
    uint16_t pointPeriod = 0;  // device clock ticks per point
    uint16_t pointCount = 0;
};

// Length of a stream buffer holding dataLength bytes of packed points (padded to 4).
constexpr size_t StreamBufferLength(size_t dataLength) {
    return kStreamBufferHeaderLength + ((dataLength + 3) & ~size_t{3});
}
// Writes the wrapper, the data and zero padding; returns StreamBufferLength(dataLength).
size_t WriteStreamBuffer(uint8_t* out, const StreamBufferHeader& header, const uint8_t* data,
                         size_t dataLength);
bool ParseStreamBufferHeader(const uint8_t* buffer, size_t length, StreamBufferHeader& header);

// ---- Fragments.
inline constexpr size_t kStreamHeaderLength = 36;
inline constexpr size_t kMaxFragments = 32;
inline constexpr uint8_t kEmptyPacketFragmentIndex = 31;
inline constexpr size_t kMaxFragmentLengthField = 0xFFF;  // 12 bits at offset 24
inline constexpr size_t kMaxFragmentOffset = 0xFFFFF;     // 20 bits at offset 24

// Fragments of a buffer for a maximum UDP payload (1,472 -> 1,436-byte fragments); 0 when
// more than 32 would be needed.
constexpr size_t FragmentCount(size_t bufferLength, size_t maxUdpPayload) {
    const size_t size = maxUdpPayload - kStreamHeaderLength;
    const size_t count = (bufferLength + size - 1) / size;
    return count <= kMaxFragments ? count : 0;
}

struct FragmentHeader {
    uint16_t bufferId = 0;        // offset 20 bits 0-10
    uint8_t fragmentIndex = 0;    // bits 11-15 (31 in an empty packet)
    uint16_t fragmentCount = 0;   // bits 16-31
    uint32_t byteOffset = 0;      // offset 24 bits 0-19
    uint16_t fragmentLength = 0;  // bits 20-31
};

// Computer side: 36-byte header with flags (replyOption << 2) | 1 and fragmentLength bytes
// of fragment. Returns 36 + fragmentLength, or 0 when a field does not fit its bits.
size_t BuildStreamFragment(uint8_t* out, uint8_t replyOption, const FragmentHeader& fragment,
                           const uint8_t* data);
// Computer side: the 36-byte packet without fragment (fragment index 31, offset word 0).
// flags is ReplyOptionFlags(option) to get an acknowledgement, or 0 for the recording
// keep-alive. Returns 36.
size_t BuildEmptyStreamPacket(uint8_t* out, uint16_t flags, uint16_t bufferId,
                              uint16_t fragmentCount);

struct StreamPacket {
    uint8_t replyOption = 0;
    bool replyRequested = false;
    bool empty = false;
    FragmentHeader fragment;
    const uint8_t* data = nullptr;  // fragmentLength bytes inside the datagram
};
// Device side: false unless command 26, at least 36 bytes, and (for a fragment) exactly
// 36 + fragmentLength bytes.
bool ParseStreamPacket(const uint8_t* datagram, size_t length, StreamPacket& packet);

// ---- Acknowledgement (reply to a fragment or an empty stream packet).
inline constexpr size_t kStreamAckPayloadLength = 20;  // the DMX input section may follow
struct StreamAck {
    uint32_t fragmentMask = 0;    // payload 0: bit n = fragment n held
    uint32_t receiveCounter = 0;  // payload 12
};
// Computer side: false when shorter than header + 16.
bool ParseStreamAck(const uint8_t* datagram, size_t length, uint16_t headerLength, StreamAck& ack);
// Device side: header + 20 payload bytes. Returns its length (0 for a bad header length).
size_t BuildStreamAck(uint8_t* out, const ReplyHeader& header, uint16_t headerLength,
                      const StreamAck& ack);

// ---- Command 0.
inline constexpr size_t kKeepAliveLength = 20;
inline constexpr uint16_t kEchoTestMarker = 20000;  // offset 18
inline constexpr size_t kEchoCounterBytes = 16;     // four u32 counters open the reply

// Computer side: 20 bytes, flags (replyOption << 2) | 1. Returns 20.
size_t BuildKeepAlive(uint8_t* out, uint8_t replyOption);
// Computer side: length bytes (at least 20), flags 1, 20,000 at 18, byte i = i mod 256 from
// offset 20. Returns length, or 0 when length < 20.
size_t BuildEchoTest(uint8_t* out, size_t length);
// Device side: the reply payload mirrors the request payload with its first 16 bytes replaced
// by the four counters. Returns headerLength + (requestLength - 20), 0 on bad arguments.
size_t BuildEchoReply(uint8_t* out, const ReplyHeader& header, uint16_t headerLength,
                      const uint32_t counters[4], const uint8_t* request, size_t requestLength);
// Computer side: the four counters; false when shorter than header + 16.
bool ParseEchoReply(const uint8_t* datagram, size_t length, uint16_t headerLength,
                    uint32_t counters[4]);

}  // namespace vorix::wire
