/*
 * Turns raw bytes into a small description of an Art-Net datagram and builds the outgoing ones.
 * Parsing copies no payload: the result points into the caller's buffer and is good only as long
 * as those bytes stay put. The builders write to fixed offsets without a capacity argument, so the
 * caller has to supply a buffer of the full size. Byte order changes from field to field, which is
 * why every 16-bit value is split by hand.
 */
#include "artnet/ArtNetPackets.h"

#include <algorithm>
#include <cstring>

namespace vorix::artnet {
namespace {

constexpr uint8_t kId[8] = {'A', 'r', 't', '-', 'N', 'e', 't', 0};

// The opcode travels low byte first, the version high byte first: bytes 00 50 read as 0x5000.
uint16_t Opcode(const uint8_t* d) {
    return static_cast<uint16_t>(d[8] | (d[9] << 8));
}
uint16_t Version(const uint8_t* d) {
    return static_cast<uint16_t>((d[10] << 8) | d[11]);
}

// Copies no terminating zero; the reply buffer must be zeroed beforehand, and the text must be
// shorter than its field.
void PutText(uint8_t* out, const char* text) {
    std::memcpy(out, text, std::strlen(text));
}

}  // namespace

ArtNetDatagram ParseArtNet(const uint8_t* datagram, size_t length) {
    ArtNetDatagram result;
    // The length test has to come first: 14 bytes cover the id, opcode and version read after it.
    if (datagram == nullptr || length < kPollMinLength ||
        std::memcmp(datagram, kId, sizeof kId) != 0 || Version(datagram) != kProtocolVersion) {
        return result;
    }
    const uint16_t opcode = Opcode(datagram);
    if (opcode == kOpPoll) {
        result.kind = DatagramKind::Poll;
    } else if (opcode == kOpDmx && length >= kDmxHeaderLength) {
        result.kind = DatagramKind::Dmx;
        result.portAddress = static_cast<uint16_t>(datagram[14] | (datagram[15] << 8));
        result.length = static_cast<uint16_t>((datagram[16] << 8) | datagram[17]);
        result.data = datagram + kDmxHeaderLength;
        // Cannot underflow, since this branch requires at least 18 bytes. A claimed length of 512
        // needs a datagram of 530 bytes or more.
        result.whole = length - kDmxHeaderLength >= result.length;
    }
    return result;
}

bool Recordable(const ArtNetDatagram& dmx) {
    return dmx.kind == DatagramKind::Dmx && dmx.whole && dmx.length > 0 &&
           dmx.length <= kMaxRecordedData;
}

size_t BuildArtPollReply(uint8_t* out) {
    // Zeroing first fills every field not written below and ends the texts.
    std::memset(out, 0, kPollReplyLength);
    std::memcpy(out, kId, sizeof kId);
    out[8] = kOpPollReply & 0xFF;
    out[9] = kOpPollReply >> 8;
    // 10-13: IP address 0.0.0.0
    out[14] = kArtNetPort & 0xFF;  // port, low byte first
    out[15] = kArtNetPort >> 8;
    // 16-17 version info, 18 net switch, 19 sub switch: 0
    out[20] = kOemCode >> 8;  // OEM code, high byte first
    out[21] = kOemCode & 0xFF;
    // 22 UBEA version: 0
    out[23] = 1;                                   // status 1
    out[24] = static_cast<uint8_t>(kEstaCode[1]);  // ESTA code, low byte first
    out[25] = static_cast<uint8_t>(kEstaCode[0]);
    PutText(out + 26, "VorixNET");                 // short name, 18 bytes
    PutText(out + 44, "VorixNET ILDA Interface");  // long name, 64 bytes
    PutText(out + 108, "OK");                      // node report, 64 bytes
    out[173] = 1;                                  // number of ports (172-173)
    out[174] = 0x80;                               // port types
    out[175] = 0x40;
    out[179] = 0x80;  // good input 0, 0x80, 0, 0 (178-181)
    out[182] = 0x80;  // good output 0x80, 0, 0, 0 (182-185)
    // switches, style, MAC, bind address and index, status 2, filler: 0
    return kPollReplyLength;
}

size_t BuildArtDmx(uint8_t* out, uint8_t sequence, uint16_t portAddress, const uint8_t* data,
                   size_t length) {
    const size_t taken = std::min(length, kMaxDmxData);
    // Rounds up to an even count: 0 gives 2, 3 gives 4, 512 stays 512. As taken is at most 512,
    // sent never exceeds the buffer's data area.
    const size_t sent = std::max<size_t>(2, taken + (taken & 1));
    std::memcpy(out, kId, sizeof kId);
    out[8] = kOpDmx & 0xFF;
    out[9] = kOpDmx >> 8;
    out[10] = 0;
    out[11] = kProtocolVersion;
    out[12] = sequence;
    out[13] = 0;  // physical port
    out[14] = static_cast<uint8_t>(portAddress & 0xFF);
    // The mask keeps the port-address to 15 bits: 0x0123 goes out as 23 01, while the length below
    // goes high byte first.
    out[15] = static_cast<uint8_t>((portAddress >> 8) & 0x7F);
    out[16] = static_cast<uint8_t>(sent >> 8);
    out[17] = static_cast<uint8_t>(sent & 0xFF);
    if (taken > 0) {
        std::memcpy(out + kDmxHeaderLength, data, taken);
    }
    // Clears the padding, which would otherwise send whatever the buffer held before.
    std::memset(out + kDmxHeaderLength + taken, 0, sent - taken);
    return kDmxHeaderLength + sent;
}

}  // namespace vorix::artnet
