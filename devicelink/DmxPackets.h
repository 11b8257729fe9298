#pragma once
// DMX output (a memory write of the 513 output values) and the DMX input section that
// devices attach to replies of stream, DMX and keep-alive packets.
#include <cstddef>
#include <cstdint>

#include "devicelink/Packets.h"

namespace vorix::wire {

inline constexpr size_t kDmxOutputValues = 513;  // start code and 512 channels
inline constexpr size_t kDmxOutputPacketLength = 537;
inline constexpr size_t kMaxDmxInput = 1024;
inline constexpr size_t kDmxInputLengthOffset = 20;  // payload offsets
inline constexpr size_t kDmxInputDataOffset = 22;

// Computer side: command 10, flags (replyOption << 2) | 1, address at 20, values at 24.
// Returns 537. The device reads it with ParseMemoryWriteRequest.
size_t BuildDmxOutputPacket(uint8_t* out, uint8_t replyOption, uint32_t address,
                            const uint8_t* values513);

// Whether a reply carries a DMX input section: reply option 1 always asks for one, option 2
// only when the reply header marks the data as attached.
bool DmxInputExpected(uint8_t replyOption, const ReplyHeader& header, uint16_t headerLength);

struct DmxInputSection {
    const uint8_t* data = nullptr;  // inside the reply
    uint16_t length = 0;            // D, 1..1,024
    size_t replyLength = 0;         // the reply length less D + 2
};

// Computer side: false (nothing taken) unless the reply holds header + 22 bytes, 1 <= D <=
// 1,024 and all D bytes.
bool ParseDmxInputSection(const uint8_t* reply, size_t length, uint16_t headerLength,
                          DmxInputSection& section);

// Device side: writes D and the data at payload offsets 20 and 22 of a reply whose first 20
// payload bytes the caller fills (acknowledgement or zeros). Returns headerLength + 22 + count,
// or 0 when count is 0 or above 1,024.
size_t WriteDmxInputSection(uint8_t* reply, uint16_t headerLength, const uint8_t* data,
                            size_t count);

}  // namespace vorix::wire
