/*
 * Lays out and decodes the memory and setup block requests, with the builders on the computer side
 * and the parsers on the device side. Each request starts with the 20-byte common header, and its
 * own fields follow from offset 20, so an offset changed in a builder must change in the matching
 * parser too. Builders trust the caller for the size of out; parsers check the length before
 * reading.
 */
#include "devicelink/MemoryPackets.h"

#include <cstring>

#include "devicelink/ByteOrder.h"

namespace vorix::wire {

size_t BuildMemoryReadRequest(uint8_t* out, uint32_t address, uint16_t count) {
    if (count == 0 || count > kMaxMemoryChunk) {
        return 0;
    }
    WriteCommonHeader(out, kMemoryRead, kFlagReplyRequested);
    PutU32(out + 20, address);
    PutU16(out + 24, count);
    PutU16(out + 26, 0);
    return kMemoryReadRequestLength;
}

size_t BuildMemoryWriteRequest(uint8_t* out, uint32_t address, const uint8_t* data, size_t count) {
    // Checked before anything is written, so a refused count leaves out untouched.
    if (count == 0 || count > kMaxMemoryChunk) {
        return 0;
    }
    WriteCommonHeader(out, kMemoryWrite, kFlagReplyRequested);
    PutU32(out + 20, address);
    std::memcpy(out + kMemoryWriteHeaderLength, data, count);
    return kMemoryWriteHeaderLength + count;
}

bool ParseMemoryReadRequest(const uint8_t* datagram, size_t length, MemoryReadRequest& request) {
    // The length test comes first, so the command byte at 14 and the fields up to offset 27 are
    // read only when present.
    if (length < kMemoryReadRequestLength || datagram[14] != kMemoryRead) {
        return false;
    }
    const uint16_t count = GetU16(datagram + 24);
    if (count == 0 || count > kMaxMemoryChunk) {
        return false;
    }
    request.address = GetU32(datagram + 20);
    request.count = count;
    return true;
}

bool ParseMemoryWriteRequest(const uint8_t* datagram, size_t length, MemoryWriteRequest& request) {
    // Accepts 25 to 1,048 bytes, which is the header plus 1 to 1,024 data bytes. The request has
    // no count field; the count is what remains of the length, so 1,048 gives 1,024.
    if (length <= kMemoryWriteHeaderLength || length > kMemoryWriteHeaderLength + kMaxMemoryChunk ||
        datagram[14] != kMemoryWrite) {
        return false;
    }
    request.address = GetU32(datagram + 20);
    request.data = datagram + kMemoryWriteHeaderLength;
    request.count = length - kMemoryWriteHeaderLength;
    return true;
}

size_t BuildSetupReadByteRequest(uint8_t* out, uint8_t index) {
    WriteCommonHeader(out, kSetupBlock, kFlagReplyRequested);
    PutU32(out + 20, kSetupReadByte);
    out[24] = index;
    out[25] = 0;
    return kSetupReadByteRequestLength;
}

size_t BuildSetupReadBlockRequest(uint8_t* out) {
    WriteCommonHeader(out, kSetupBlock, kFlagReplyRequested);
    PutU32(out + 20, kSetupReadBlock);
    return kSetupReadBlockRequestLength;
}

size_t BuildSetupWriteBlockRequest(uint8_t* out, const uint8_t* block64) {
    WriteCommonHeader(out, kSetupBlock, kFlagReplyRequested);
    PutU32(out + 20, kSetupWriteBlock);
    std::memcpy(out + 24, block64, kSetupBlockLength);
    return kSetupWriteBlockRequestLength;
}

bool ParseSetupRequest(const uint8_t* datagram, size_t length, SetupRequest& request) {
    if (length < kSetupReadBlockRequestLength || datagram[14] != kSetupBlock) {
        return false;
    }
    // Clears what an earlier parse left, so index stays 0 and block stays null for sub-commands
    // that don't carry them.
    request = SetupRequest{};
    request.sub = GetU32(datagram + 20);
    switch (request.sub) {
        case kSetupReadByte:
            // The first check only guarantees 24 bytes, enough for the sub-command word; the exact
            // length is tested before byte 24 is touched.
            if (length != kSetupReadByteRequestLength) {
                return false;
            }
            request.index = datagram[24];
            return true;
        case kSetupReadBlock:
            return length == kSetupReadBlockRequestLength;
        case kSetupWriteBlock:
            if (length != kSetupWriteBlockRequestLength) {
                return false;
            }
            request.block = datagram + 24;
            return true;
        default:
            return false;
    }
}

}  // namespace vorix::wire
