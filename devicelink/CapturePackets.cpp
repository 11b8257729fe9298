/*
 * Writes a capture packet with its masked samples, and reads back the header fields alone, leaving
 * the samples masked for the caller.
 */
#include "devicelink/CapturePackets.h"

#include "devicelink/ByteOrder.h"
#include "devicelink/Packets.h"

namespace vorix::wire {

size_t BuildCapturePacket(uint8_t* out, const CapturePacketHeader& header, const uint8_t* plain,
                          size_t elementSize) {
    WriteCommonHeader(out, kSampleBlock, 0);
    PutU32(out + 20, header.sequence);
    PutU32(out + 24, header.timeMs);
    PutU32(out + 28, header.firstIndex);
    PutU32(out + 32, 0);
    // The field holds ten bits while the loop below writes count samples, so callers must keep
    // count at 1023 or less.
    PutU32(out + 36, header.count & kCaptureCountMask);
    PutU32(out + 40, header.flags);
    uint8_t* samples = out + kCaptureHeaderLength;
    for (size_t s = 0; s < header.count; ++s) {
        // The mask position restarts with each sample, so a sample can be unmasked alone; applying
        // the same XOR again restores the plain byte.
        for (size_t i = 0; i < elementSize; ++i) {
            *samples++ = *plain++ ^ CaptureMask(i);
        }
    }
    return kCaptureHeaderLength + header.count * elementSize;
}

bool ReadCaptureHeader(const uint8_t* datagram, size_t length, CapturePacketHeader& header) {
    // The length is tested first, so byte 14 is not read from a shorter datagram.
    if (length < kCaptureHeaderLength || datagram[14] != kSampleBlock) {
        return false;
    }
    header.sequence = GetU32(datagram + 20);
    header.timeMs = GetU32(datagram + 24);
    header.firstIndex = GetU32(datagram + 28);
    header.count = static_cast<uint16_t>(GetU32(datagram + 36) & kCaptureCountMask);
    header.flags = GetU32(datagram + 40);
    return true;
}

}  // namespace vorix::wire
