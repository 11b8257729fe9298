/*
 * Builds and parses the streaming and command-0 datagrams byte by byte at fixed offsets. A
 * compressed frame is first wrapped by WriteStreamBuffer, and pieces of the result then travel in
 * BuildStreamFragment packets, which ParseStreamPacket takes apart on the other side.
 * Acknowledgements and echo replies go back through BuildReply, with their own fields written over
 * its payload afterwards. The functions keep no state, and the builders rely on the caller for a
 * large enough output buffer.
 */
#include "devicelink/StreamPackets.h"

#include <cstring>

#include "devicelink/ByteOrder.h"

namespace vorix::wire {

namespace {

constexpr uint32_t kFragmentIndexMask = 0x1F;

// Packs three fields into one word: id 5, index 2 and count 3 give 0x5 | 0x1000 | 0x30000 =
// 0x31005.
uint32_t BufferWord(uint16_t bufferId, uint8_t fragmentIndex, uint16_t fragmentCount) {
    return (bufferId & kStreamBufferIdMask) | ((fragmentIndex & kFragmentIndexMask) << 11) |
           (static_cast<uint32_t>(fragmentCount) << 16);
}

void WriteStreamHeader(uint8_t* out, uint16_t flags, uint32_t bufferWord, uint32_t placeWord) {
    WriteCommonHeader(out, kStreamFragment, flags);
    PutU32(out + 20, bufferWord);
    PutU32(out + 24, placeWord);
    PutU32(out + 28, 0);
    PutU32(out + 32, 0);
}

}  // namespace

size_t WriteStreamBuffer(uint8_t* out, const StreamBufferHeader& header, const uint8_t* data,
                         size_t dataLength) {
    // Form 1 with id 5 gives 0x10 | 0x500 = 0x510; the remaining bits stay zero.
    PutU32(out, (static_cast<uint32_t>(header.form & 0x0F) << 4) |
                    (static_cast<uint32_t>(header.bufferId & kStreamBufferIdMask) << 8));
    PutU16(out + 4, header.pointPeriod);
    PutU16(out + 6, header.pointCount);
    // memcpy must not be given a null pointer even for zero bytes, so this test lets an empty
    // buffer come without data.
    if (dataLength != 0) {
        std::memcpy(out + kStreamBufferHeaderLength, data, dataLength);
    }
    const size_t length = StreamBufferLength(dataLength);
    // Clears only the padding: 5 data bytes make a 16-byte buffer with 3 zeros at the end, so no
    // stale bytes are sent.
    std::memset(out + kStreamBufferHeaderLength + dataLength, 0,
                length - kStreamBufferHeaderLength - dataLength);
    return length;
}

bool ParseStreamBufferHeader(const uint8_t* buffer, size_t length, StreamBufferHeader& header) {
    if (length < kStreamBufferHeaderLength) {
        return false;
    }
    const uint32_t word = GetU32(buffer);
    header.form = static_cast<uint8_t>((word >> 4) & 0x0F);
    header.bufferId = static_cast<uint16_t>((word >> 8) & kStreamBufferIdMask);
    header.pointPeriod = GetU16(buffer + 4);
    header.pointCount = GetU16(buffer + 6);
    return true;
}

size_t BuildStreamFragment(uint8_t* out, uint8_t replyOption, const FragmentHeader& fragment,
                           const uint8_t* data) {
    // Offset and length share one word, so an offset above 20 bits would spill into the length,
    // and a longer length would lose its top bits. An index of 32 would be masked to 0 and pass
    // for the first fragment.
    if (fragment.fragmentLength > kMaxFragmentLengthField ||
        fragment.byteOffset > kMaxFragmentOffset || fragment.fragmentIndex >= kMaxFragments) {
        return 0;
    }
    WriteStreamHeader(out, ReplyOptionFlags(replyOption),
                      BufferWord(fragment.bufferId, fragment.fragmentIndex, fragment.fragmentCount),
                      fragment.byteOffset | (static_cast<uint32_t>(fragment.fragmentLength) << 20));
    std::memcpy(out + kStreamHeaderLength, data, fragment.fragmentLength);
    return kStreamHeaderLength + fragment.fragmentLength;
}

size_t BuildEmptyStreamPacket(uint8_t* out, uint16_t flags, uint16_t bufferId,
                              uint16_t fragmentCount) {
    // Index 31 together with a zero place word is what ParseStreamPacket recognises as an empty
    // packet.
    WriteStreamHeader(out, flags, BufferWord(bufferId, kEmptyPacketFragmentIndex, fragmentCount),
                      0);
    return kStreamHeaderLength;
}

bool ParseStreamPacket(const uint8_t* datagram, size_t length, StreamPacket& packet) {
    if (length < kStreamHeaderLength || datagram[14] != kStreamFragment) {
        return false;
    }
    const uint16_t flags = GetU16(datagram + 12);
    const uint32_t bufferWord = GetU32(datagram + 20);
    const uint32_t placeWord = GetU32(datagram + 24);
    // Resetting first leaves data null for an empty packet. From here on the output is changed
    // even when the function returns false.
    packet = StreamPacket{};
    packet.replyOption = static_cast<uint8_t>((flags >> 2) & 0x7);
    packet.replyRequested = (flags & kFlagReplyRequested) != 0;
    packet.fragment.bufferId = static_cast<uint16_t>(bufferWord & kStreamBufferIdMask);
    packet.fragment.fragmentIndex = static_cast<uint8_t>((bufferWord >> 11) & kFragmentIndexMask);
    packet.fragment.fragmentCount = static_cast<uint16_t>(bufferWord >> 16);
    packet.fragment.byteOffset = placeWord & kMaxFragmentOffset;
    packet.fragment.fragmentLength = static_cast<uint16_t>(placeWord >> 20);
    // Index 31 alone is not enough, since the last fragment of a full 32-fragment buffer carries
    // it too; that one has a non-zero offset or length.
    packet.empty = packet.fragment.fragmentIndex == kEmptyPacketFragmentIndex && placeWord == 0;
    if (packet.empty) {
        return length == kStreamHeaderLength;
    }
    if (length != kStreamHeaderLength + packet.fragment.fragmentLength) {
        return false;
    }
    // Points into the datagram without copying, so it is valid only as long as the datagram's
    // memory is.
    packet.data = datagram + kStreamHeaderLength;
    return true;
}

bool ParseStreamAck(const uint8_t* datagram, size_t length, uint16_t headerLength, StreamAck& ack) {
    // Sixteen bytes reach just to the end of the counter at payload offset 12; the rest of the 20
    // that BuildStreamAck sends is not needed here.
    if (length < static_cast<size_t>(headerLength) + 16) {
        return false;
    }
    ack.fragmentMask = GetU32(datagram + headerLength);
    ack.receiveCounter = GetU32(datagram + headerLength + 12);
    return true;
}

size_t BuildStreamAck(uint8_t* out, const ReplyHeader& header, uint16_t headerLength,
                      const StreamAck& ack) {
    const size_t length = BuildReply(out, header, headerLength, nullptr, kStreamAckPayloadLength);
    if (length == 0) {
        return 0;
    }
    PutU32(out + headerLength, ack.fragmentMask);
    PutU32(out + headerLength + 12, ack.receiveCounter);
    return length;
}

size_t BuildKeepAlive(uint8_t* out, uint8_t replyOption) {
    WriteCommonHeader(out, kKeepAlive, ReplyOptionFlags(replyOption));
    return kKeepAliveLength;
}

size_t BuildEchoTest(uint8_t* out, size_t length) {
    if (length < kCommonHeaderLength) {
        return 0;
    }
    WriteCommonHeader(out, kKeepAlive, kFlagReplyRequested);
    PutU16(out + 18, kEchoTestMarker);
    // The pattern follows the offset in the datagram, not in the payload: the first byte is 20,
    // and offset 256 starts again at 0.
    for (size_t i = kCommonHeaderLength; i < length; ++i) {
        out[i] = static_cast<uint8_t>(i);
    }
    return length;
}

size_t BuildEchoReply(uint8_t* out, const ReplyHeader& header, uint16_t headerLength,
                      const uint32_t counters[4], const uint8_t* request, size_t requestLength) {
    // The request must be at least 36 bytes long, so that the four counters fit inside the
    // mirrored payload and do not run past the reply's end.
    if (requestLength < kCommonHeaderLength + kEchoCounterBytes) {
        return 0;
    }
    const size_t payloadLength = requestLength - kCommonHeaderLength;
    const size_t length =
        BuildReply(out, header, headerLength, request + kCommonHeaderLength, payloadLength);
    if (length == 0) {
        return 0;
    }
    // The counters must be written after BuildReply has placed the mirrored payload, or it would
    // overwrite them. A 100-byte request gives 80 payload bytes: 16 of counters and 64 echoed.
    for (size_t i = 0; i < 4; ++i) {
        PutU32(out + headerLength + 4 * i, counters[i]);
    }
    return length;
}

bool ParseEchoReply(const uint8_t* datagram, size_t length, uint16_t headerLength,
                    uint32_t counters[4]) {
    if (length < headerLength + kEchoCounterBytes) {
        return false;
    }
    for (size_t i = 0; i < 4; ++i) {
        counters[i] = GetU32(datagram + headerLength + 4 * i);
    }
    return true;
}

}  // namespace vorix::wire
