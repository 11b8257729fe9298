/*
 * Converts file-system commands and their replies between structures and datagram bytes, with a
 * builder and a parser for each. The computer builds commands and parses replies, the device does
 * the reverse. Parsed data pointers lead into the caller's datagram, so they are valid only as
 * long as that buffer stays unchanged.
 */
#include "devicelink/FilePackets.h"

#include <cstring>

#include "devicelink/ByteOrder.h"

namespace vorix::wire {

size_t BuildFileCommand(uint8_t* out, const FileCommand& command, const uint8_t* data,
                        size_t dataLength) {
    WriteCommonHeader(out, kFileSystem, kFlagReplyRequested);
    // Clears the rest of the block, since nothing below writes bytes 36 to 51.
    std::memset(out + kCommonHeaderLength, 0, kFileCommandBlockLength - kCommonHeaderLength);
    PutU16(out + 20, command.sequence);
    PutU16(out + 22, command.sub);
    PutU32(out + 24, command.argument1);
    PutU32(out + 28, command.argument2);
    PutU16(out + 32, command.recordFlag);
    PutU16(out + 34, command.byteCount);
    // memcpy must not be given a null pointer even for zero bytes, and data may be null when there
    // is none.
    if (dataLength != 0) {
        std::memcpy(out + kFileCommandBlockLength, data, dataLength);
    }
    return kFileCommandBlockLength + dataLength;
}

bool ParseFileCommand(const uint8_t* datagram, size_t length, FileCommand& command,
                      const uint8_t*& data, size_t& dataLength) {
    if (length < kFileCommandBlockLength || datagram[14] != kFileSystem) {
        return false;
    }
    command.sequence = GetU16(datagram + 20);
    command.sub = GetU16(datagram + 22);
    command.argument1 = GetU32(datagram + 24);
    command.argument2 = GetU32(datagram + 28);
    command.recordFlag = GetU16(datagram + 32);
    command.byteCount = GetU16(datagram + 34);
    data = datagram + kFileCommandBlockLength;
    dataLength = length - kFileCommandBlockLength;
    return true;
}

FileReplyStatus ParseFileReply(const uint8_t* datagram, size_t length, uint16_t headerLength,
                               FileReply& reply) {
    // The order of the length tests sorts the cases. With headerLength 24, up to 23 bytes mean no
    // reply, 24 to 55 still running, and from 56 on the fixed fields can be read.
    if (length < headerLength) {
        return FileReplyStatus::kNoReply;
    }
    if (length < headerLength + kFileReplyDataOffset) {
        return FileReplyStatus::kStillRunning;
    }
    const uint8_t* p = datagram + headerLength;
    reply.result = p[2];
    reply.value4 = GetU32(p + 4);
    reply.dataLength = GetU16(p + 8);
    reply.value20 = GetU32(p + 20);
    reply.value24 = GetU32(p + 24);
    reply.data = p + kFileReplyDataOffset;
    // The fields are already filled at this point, so after kMalformed the caller must discard
    // reply. The subtraction cannot wrap after the tests above: with headerLength 24 and length
    // 100, up to 44 data bytes fit.
    if (reply.dataLength > length - headerLength - kFileReplyDataOffset) {
        return FileReplyStatus::kMalformed;
    }
    return FileReplyStatus::kComplete;
}

size_t BuildFileReply(uint8_t* out, const ReplyHeader& header, uint16_t headerLength,
                      const FileReply& reply) {
    // Goes first because it checks the header length; the fields are then written over the payload
    // it laid out. A result of 0 stops before anything is placed behind a bad header.
    const size_t length = BuildReply(out, header, headerLength, nullptr, kFileReplyDataOffset);
    if (length == 0) {
        return 0;
    }
    uint8_t* p = out + headerLength;
    p[2] = reply.result;
    PutU32(p + 4, reply.value4);
    PutU16(p + 8, reply.dataLength);
    PutU32(p + 20, reply.value20);
    PutU32(p + 24, reply.value24);
    if (reply.dataLength != 0) {
        std::memcpy(p + kFileReplyDataOffset, reply.data, reply.dataLength);
    }
    // The out buffer needs room for the returned data as well, as no capacity is checked here.
    return length + reply.dataLength;
}

}  // namespace vorix::wire
