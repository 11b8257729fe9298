/*
 * Converts between the leading bytes of a device datagram and a ReplyHeader, with the caller's
 * headerLength alone choosing the 24-byte or 32-byte layout. Both directions use the same offsets,
 * so a written header reads back unchanged, except that parsing drops bit 31 of the counter.
 */
#include "devicelink/ReplyHeader.h"

#include <cstring>

#include "devicelink/ByteOrder.h"

namespace vorix {

bool ParseReplyHeader(const uint8_t* datagram, size_t length, uint16_t headerLength,
                      ReplyHeader& header) {
    if (headerLength != kReplyHeaderLengthVariant0 && headerLength != kReplyHeaderLengthVariant1) {
        return false;
    }
    if (length < headerLength) {
        return false;
    }
    // Starting from a blank header leaves the variant-1 fields at zero for a 24-byte header, even
    // when the caller reuses a struct from an earlier reply.
    header = ReplyHeader{};
    header.counter = GetU32(datagram) & 0x7FFFFFFFu;
    header.statusLow = GetU16(datagram + 20);
    header.statusHigh = GetU16(datagram + 22);
    if (headerLength == kReplyHeaderLengthVariant1) {
        header.pointsRemaining = GetU16(datagram + 24);
        header.frameRepeated = datagram[26];
        header.playingBufferId = GetU16(datagram + 28);
    }
    return true;
}

void WriteReplyHeader(uint8_t* datagram, uint16_t headerLength, const ReplyHeader& header) {
    if (headerLength != kReplyHeaderLengthVariant0 && headerLength != kReplyHeaderLengthVariant1) {
        return;  // no such header; never write past what the caller sized
    }
    std::memset(datagram, 0, headerLength);
    PutU32(datagram, header.counter);
    PutU16(datagram + 20, header.statusLow);
    PutU16(datagram + 22, header.statusHigh);
    if (headerLength == kReplyHeaderLengthVariant1) {
        PutU16(datagram + 24, header.pointsRemaining);
        datagram[26] = header.frameRepeated;
        PutU16(datagram + 28, header.playingBufferId);
    }
}

}  // namespace vorix
