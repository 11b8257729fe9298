/*
 * Builds and parses both directions of the information exchange, working at fixed byte offsets.
 * The total length of a reply alone tells its header size, and payload offsets count from behind
 * that header. ParseInfoReply and BuildInfoReply mirror each other field by field, so an offset
 * changed in one must change in the other. Buffers belong to the caller and must hold the full
 * packet length.
 */
#include "devicelink/InfoPackets.h"

#include <cstring>

#include "devicelink/ByteOrder.h"

namespace vorix::wire {

namespace {

// Payload offsets of the reply.
constexpr size_t kDeviceValuesOffset = 72;
constexpr size_t kDeviceValueCount = 16;

uint16_t HeaderLengthOfReply(size_t length) {
    if (length == kInfoReplyLengthShortHeader) {
        return kReplyHeaderLengthVariant0;
    }
    if (length == kInfoReplyLength || length == kInfoReplyLengthExtended) {
        return kReplyHeaderLengthVariant1;
    }
    return 0;
}

}  // namespace

size_t BuildInfoRequest(uint8_t* out, uint32_t clientRandom, uint8_t infoOption) {
    WriteCommonHeader(out, kDeviceInfo, kFlagReplyRequested);
    // Cleared before the fields are placed, so bytes without a field go out as zero instead of
    // leftovers in the caller's buffer.
    std::memset(out + kCommonHeaderLength, 0, kInfoRequestLength - kCommonHeaderLength);
    PutU32(out + 22, clientRandom);
    out[26] = infoOption;
    return kInfoRequestLength;
}

bool ParseInfoRequest(const uint8_t* datagram, size_t length, InfoRequest& request) {
    // The length is tested first, so a short datagram is not read at byte 14, and request stays
    // untouched on failure.
    if (length != kInfoRequestLength || datagram[14] != kDeviceInfo) {
        return false;
    }
    request.clientRandom = GetU32(datagram + 22);
    request.infoOption = datagram[26];
    return true;
}

bool ParseInfoReply(const uint8_t* datagram, size_t length, InfoReply& reply) {
    const uint16_t headerLength = HeaderLengthOfReply(length);
    if (headerLength == 0) {
        return false;
    }
    const uint8_t* p = datagram + headerLength;
    // 132 - 32 and 124 - 24 both leave 100, 232 - 32 leaves 200; the highest fixed offset read
    // below is 98, so the named fields need no length check.
    const size_t payloadLength = length - headerLength;  // 100 or 200
    // Resets values from an earlier parse, so device values a short payload lacks read 0.
    reply = InfoReply{};
    reply.headerLength = headerLength;
    reply.replyLength = static_cast<uint16_t>(length);
    reply.bootLoaderDate = GetU32(p + 0);
    reply.applicationDate = GetU32(p + 4);
    reply.firmwareKind = GetU32(p + 8);
    reply.copied12 = GetU32(p + 12);
    reply.copied16 = GetU32(p + 16);
    reply.copied20 = GetU32(p + 20);
    for (size_t i = 0; i < 3; ++i) {
        reply.identity[i] = GetU32(p + 24 + 4 * i);
    }
    reply.ramAddress = GetU32(p + 36);
    reply.copied40 = GetU32(p + 40);
    reply.connectionKeyWord = GetU16(p + 44);
    reply.copied46 = GetU16(p + 46);
    reply.hardwareKindWord = GetU32(p + 52);
    reply.streamAreaAddress = GetU32(p + 56);
    reply.rawTemperature = GetU16(p + 60);
    reply.configBytes = GetU16(p + 64);
    reply.extraValue = GetU32(p + 68);
    // A 100-byte payload ends inside the device values: the last two are not sent.
    for (size_t i = 0; i < kDeviceValueCount; ++i) {
        const size_t offset = kDeviceValuesOffset + 2 * i;
        // Value 13 ends at 72 + 26 + 2 = 100 and still fits; value 14 would end at 102.
        if (offset + 2 <= payloadLength) {
            reply.deviceValues[i] = GetU16(p + offset);
        }
    }
    // Reads the same bytes as device values 9 and 10; bytes 94 and 98 likewise lie in values 11
    // and 13.
    reply.hardwareId = GetI32(p + 90);
    reply.colourChannelByte = p[94];
    reply.dmxPortModeByte = p[98];
    return true;
}

size_t BuildInfoReply(uint8_t* out, const ReplyHeader& header, uint16_t headerLength,
                      const InfoReply& info, bool extended) {
    size_t length = 0;
    // A 24-byte header exists only for the plain reply; combined with extended it falls through to
    // the 0 return, before out is touched.
    if (headerLength == kReplyHeaderLengthVariant0 && !extended) {
        length = kInfoReplyLengthShortHeader;
    } else if (headerLength == kReplyHeaderLengthVariant1) {
        length = extended ? kInfoReplyLengthExtended : kInfoReplyLength;
    } else {
        return 0;
    }
    const size_t payloadLength = length - headerLength;
    BuildReply(out, header, headerLength, nullptr, payloadLength);
    uint8_t* p = out + headerLength;
    PutU32(p + 0, info.bootLoaderDate);
    PutU32(p + 4, info.applicationDate);
    PutU32(p + 8, info.firmwareKind);
    PutU32(p + 12, info.copied12);
    PutU32(p + 16, info.copied16);
    PutU32(p + 20, info.copied20);
    for (size_t i = 0; i < 3; ++i) {
        PutU32(p + 24 + 4 * i, info.identity[i]);
    }
    PutU32(p + 36, info.ramAddress);
    PutU32(p + 40, info.copied40);
    PutU16(p + 44, info.connectionKeyWord);
    PutU16(p + 46, info.copied46);
    PutU32(p + 52, info.hardwareKindWord);
    PutU32(p + 56, info.streamAreaAddress);
    PutU16(p + 60, info.rawTemperature);
    PutU16(p + 64, info.configBytes);
    PutU32(p + 68, info.extraValue);
    for (size_t i = 0; i < kDeviceValueCount; ++i) {
        const size_t offset = kDeviceValuesOffset + 2 * i;
        if (offset + 2 <= payloadLength) {
            PutU16(p + offset, info.deviceValues[i]);
        }
    }
    // Newer firmware's fields overlay the device values; they win.
    PutU32(p + 90, static_cast<uint32_t>(info.hardwareId));
    p[94] = info.colourChannelByte;
    p[98] = info.dmxPortModeByte;
    return length;
}

}  // namespace vorix::wire
