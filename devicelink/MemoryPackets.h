#pragma once
// Memory read (command 12), memory write (command 10) and setup block (command 36) requests.
// Their replies carry the requested bytes, a bare header, or a short payload (BuildReply).
#include <cstddef>
#include <cstdint>

#include "devicelink/Packets.h"

namespace vorix::wire {

inline constexpr size_t kMaxMemoryChunk = 1024;
inline constexpr size_t kMemoryReadRequestLength = 28;
inline constexpr size_t kMemoryWriteHeaderLength = 24;  // data follows

// Computer side. count 1..1,024, else 0. Returns 28; the reply is header + count bytes.
size_t BuildMemoryReadRequest(uint8_t* out, uint32_t address, uint16_t count);
// Computer side. count 1..1,024, else 0. Returns 24 + count; the reply is a bare header.
size_t BuildMemoryWriteRequest(uint8_t* out, uint32_t address, const uint8_t* data, size_t count);

struct MemoryReadRequest {
    uint32_t address = 0;
    uint16_t count = 0;
};
struct MemoryWriteRequest {
    uint32_t address = 0;
    const uint8_t* data = nullptr;  // points into the datagram
    size_t count = 0;
};

// Device side: false unless the length fits and the count is 1..1,024.
bool ParseMemoryReadRequest(const uint8_t* datagram, size_t length, MemoryReadRequest& request);
bool ParseMemoryWriteRequest(const uint8_t* datagram, size_t length, MemoryWriteRequest& request);

enum SetupSub : uint32_t {
    kSetupReadByte = 1,
    kSetupReadBlock = 2,
    kSetupWriteBlock = 3,
};
inline constexpr size_t kSetupBlockLength = 64;
inline constexpr size_t kSetupReadByteRequestLength = 26;
inline constexpr size_t kSetupReadBlockRequestLength = 24;
inline constexpr size_t kSetupWriteBlockRequestLength = 88;
// Reply payload lengths: sub 1 and 3 answer 2 bytes (sub 1: value first), sub 2 the block.
inline constexpr size_t kSetupShortReplyPayload = 2;

// Computer side. Return 26, 24 and 88.
size_t BuildSetupReadByteRequest(uint8_t* out, uint8_t index);
size_t BuildSetupReadBlockRequest(uint8_t* out);
size_t BuildSetupWriteBlockRequest(uint8_t* out, const uint8_t* block64);

struct SetupRequest {
    uint32_t sub = 0;
    uint8_t index = 0;               // sub 1
    const uint8_t* block = nullptr;  // sub 3: 64 bytes inside the datagram
};

// Device side: false for an unknown sub-command or a length that does not match it.
bool ParseSetupRequest(const uint8_t* datagram, size_t length, SetupRequest& request);

}  // namespace vorix::wire
