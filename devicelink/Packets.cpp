/*
 * Writes and reads the 20-byte header that starts a request, and frames a reply as header plus
 * payload, all in buffers the caller owns. The writers are not told a buffer's size, so the caller
 * must provide room for 20 bytes, or for headerLength + payloadLength.
 */
#include "devicelink/Packets.h"

#include <cstring>

#include "devicelink/ByteOrder.h"

namespace vorix::wire {

void WriteCommonHeader(uint8_t* packet, uint8_t command, uint16_t flags) {
    std::memset(packet, 0, kCommonHeaderLength);
    PutU16(packet + 12, flags);
    packet[14] = command;
}

bool ParseCommonHeader(const uint8_t* datagram, size_t length, CommonHeader& header) {
    if (length < kCommonHeaderLength) {
        return false;
    }
    header.descriptor = GetU32(datagram);
    header.replyRequest = GetU32(datagram + 4);
    header.counter = GetU32(datagram + 8);
    header.flags = GetU16(datagram + 12);
    header.command = datagram[14];
    header.word18 = GetU16(datagram + 18);
    return true;
}

size_t BuildReply(uint8_t* out, const ReplyHeader& header, uint16_t headerLength,
                  const uint8_t* payload, size_t payloadLength) {
    // Checked before the first write, so a refused header length leaves out untouched.
    if (headerLength != kReplyHeaderLengthVariant0 && headerLength != kReplyHeaderLengthVariant1) {
        return 0;
    }
    WriteReplyHeader(out, headerLength, header);
    if (payload != nullptr) {
        std::memcpy(out + headerLength, payload, payloadLength);
    } else {
        std::memset(out + headerLength, 0, payloadLength);
    }
    return headerLength + payloadLength;
}

}  // namespace vorix::wire
