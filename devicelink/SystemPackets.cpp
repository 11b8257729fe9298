/*
 * Converts system requests and replies between fields and datagram bytes, for both ends of the
 * link. Builders write into a buffer the caller has sized and return the length to send; parsers
 * check the length before they read. Request fields sit at fixed offsets, reply fields follow a
 * header whose length the caller passes in.
 */
#include "devicelink/SystemPackets.h"

#include <cstring>

#include "devicelink/ByteOrder.h"
#include "devicelink/FirmwareConstants.h"

namespace vorix::wire {

size_t BuildSystemRequest(uint8_t* out, uint16_t sub, uint32_t p1, uint32_t p2, uint16_t p3) {
    WriteCommonHeader(out, kSystem, kFlagReplyRequested);
    PutU16(out + 20, sub);
    PutU32(out + 22, p1);
    PutU32(out + 26, p2);
    PutU16(out + 30, p3);
    return kSystemRequestLength;
}

size_t BuildProgramFlashRequest(uint8_t* out, uint32_t ramSource, uint32_t flashDestination,
                                uint16_t wordCount) {
    // Fills the first 32 bytes; the returned 32 is dropped because the two words below extend the
    // request to 40, which out must hold.
    BuildSystemRequest(out, kProgramFlash, ramSource, flashDestination, wordCount);
    PutU32(out + 32, firmware::kProgramGuard);
    PutU32(out + 36, kProgramFlashWord36);
    return kProgramFlashRequestLength;
}

bool ParseSystemRequest(const uint8_t* datagram, size_t length, SystemRequest& request) {
    if (length < kSystemRequestLength || datagram[14] != kSystem) {
        return false;
    }
    // Clears guard and word36, so a reused object keeps no values from an earlier sub 3.
    request = SystemRequest{};
    request.sub = GetU16(datagram + 20);
    request.p1 = GetU32(datagram + 22);
    request.p2 = GetU32(datagram + 26);
    request.p3 = GetU16(datagram + 30);
    if (request.sub == kProgramFlash) {
        // A sub 3 of 32 to 39 bytes fails with the first four fields already written, so use
        // request only after true.
        if (length < kProgramFlashRequestLength) {
            return false;
        }
        request.guard = GetU32(datagram + 32);
        request.word36 = GetU32(datagram + 36);
    }
    return true;
}

size_t BuildSystemReply(uint8_t* out, const ReplyHeader& header, uint16_t headerLength,
                        const SystemReply& reply) {
    const size_t length = BuildReply(out, header, headerLength, nullptr, kSystemReplyPayloadLength);
    if (length == 0) {
        return 0;
    }
    PutU32(out + headerLength, reply.result);
    PutU32(out + headerLength + 4, reply.secondResult);
    return length;
}

bool ParseSystemReply(const uint8_t* datagram, size_t length, uint16_t headerLength,
                      SystemReply& reply) {
    // With a 32-byte header only a length of 52 passes; the result is then read at 32 and the
    // second word at 36.
    if (!HasPayloadLength(length, headerLength, kSystemReplyPayloadLength)) {
        return false;
    }
    reply.result = GetU32(datagram + headerLength);
    reply.secondResult = GetU32(datagram + headerLength + 4);
    return true;
}

}  // namespace vorix::wire
