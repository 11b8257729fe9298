/*
 * Answers memory reads and writes by parsing the request, applying it to the shared DeviceMemory
 * and building the reply in out. A return of 0 means no reply; otherwise it is the reply's length
 * in bytes.
 */
#include "devsim/MemoryCommands.h"

#include "devicelink/MemoryPackets.h"

namespace vorix::devsim {

size_t MemoryCommands::AnswerRead(const ReplyHeader& replyHeader, uint16_t headerLength,
                                  const uint8_t* request, size_t length, uint8_t* out) const {
    wire::MemoryReadRequest read;
    if (!wire::ParseMemoryReadRequest(request, length, read)) {
        return 0;
    }
    // The bytes go straight behind the header, as the firmware sends them from its buffer.
    const size_t headerBytes = wire::BuildReply(out, replyHeader, headerLength, nullptr, 0);
    // The header is built first because its length decides where the data goes; out needs room for
    // both.
    if (headerBytes == 0 || !memory_.Read(read.address, read.count, out + headerBytes)) {
        return 0;
    }
    return headerBytes + read.count;
}

size_t MemoryCommands::AnswerWrite(const ReplyHeader& replyHeader, uint16_t headerLength,
                                   const uint8_t* request, size_t length, uint8_t* out) {
    wire::MemoryWriteRequest write;
    // The parse must come first, since it fills the fields WriteRam uses; a refused write ends
    // without a reply.
    if (!wire::ParseMemoryWriteRequest(request, length, write) ||
        !memory_.WriteRam(write.address, write.data, static_cast<uint32_t>(write.count))) {
        return 0;
    }
    return wire::BuildReply(out, replyHeader, headerLength, nullptr, 0);
}

// Only classifies the request and stores nothing, so the bytes still need AnswerWrite.
bool MemoryCommands::IsDmxOutputWrite(const wire::CommonHeader& header, const uint8_t* request,
                                      size_t length) const {
    wire::MemoryWriteRequest write;
    return header.replyOption() != 0 && wire::ParseMemoryWriteRequest(request, length, write) &&
           memory_.TouchesDmxOutput(write.address, static_cast<uint32_t>(write.count));
}

}  // namespace vorix::devsim
