/*
 * Builds the packet that carries the DMX output values and handles the DMX input section of
 * replies for both ends. DmxInputExpected tells whether a reply should hold a section,
 * ParseDmxInputSection locates it without copying, and WriteDmxInputSection lays it out at the
 * same offsets.
 */
#include "devicelink/DmxPackets.h"

#include <cstring>

#include "devicelink/ByteOrder.h"

namespace vorix::wire {

size_t BuildDmxOutputPacket(uint8_t* out, uint8_t replyOption, uint32_t address,
                            const uint8_t* values513) {
    WriteCommonHeader(out, kMemoryWrite, ReplyOptionFlags(replyOption));
    PutU32(out + 20, address);
    std::memcpy(out + 24, values513, kDmxOutputValues);
    return kDmxOutputPacketLength;
}

bool DmxInputExpected(uint8_t replyOption, const ReplyHeader& header, uint16_t headerLength) {
    return replyOption == 1 || (replyOption == 2 && header.dmxInputAttached(headerLength));
}

bool ParseDmxInputSection(const uint8_t* reply, size_t length, uint16_t headerLength,
                          DmxInputSection& section) {
    const size_t lengthOffset = headerLength + kDmxInputLengthOffset;
    const size_t dataOffset = headerLength + kDmxInputDataOffset;
    if (length < dataOffset) {
        return false;
    }
    const uint16_t count = GetU16(reply + lengthOffset);
    // The subtraction cannot wrap, because a length below dataOffset has already returned. With
    // headerLength 24 and length 60, dataOffset is 46 and count may be at most 14.
    if (count < 1 || count > kMaxDmxInput || count > length - dataOffset) {
        return false;
    }
    section.data = reply + dataOffset;
    section.length = count;
    // The 2 is the length field itself: a 60-byte reply with 10 input bytes counts as 48.
    section.replyLength = length - (count + 2u);
    return true;
}

size_t WriteDmxInputSection(uint8_t* reply, uint16_t headerLength, const uint8_t* data,
                            size_t count) {
    if (count < 1 || count > kMaxDmxInput) {
        return 0;
    }
    PutU16(reply + headerLength + kDmxInputLengthOffset, static_cast<uint16_t>(count));
    std::memcpy(reply + headerLength + kDmxInputDataOffset, data, count);
    return headerLength + kDmxInputDataOffset + count;
}

}  // namespace vorix::wire
