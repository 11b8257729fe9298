#pragma once
// The three Art-Net datagrams the program knows: ArtPoll (answered), ArtPollReply (its answer,
// announcing one node) and ArtDmx (recorded, and sent by the local player). Pure functions over
// bytes; they never allocate and never read past the length they are given.
#include <cstddef>
#include <cstdint>

namespace vorix::artnet {

inline constexpr uint16_t kArtNetPort = 6454;
inline constexpr uint16_t kOpPoll = 0x2000;
inline constexpr uint16_t kOpPollReply = 0x2100;
inline constexpr uint16_t kOpDmx = 0x5000;
inline constexpr uint16_t kProtocolVersion = 14;

// Build constants of the node announced in every ArtPollReply.
inline constexpr uint16_t kOemCode = 0x00FF;      // "unknown": no code of our own is registered
inline constexpr char kEstaCode[2] = {'V', 'X'};  // low byte first on the wire: 'X', then 'V'

inline constexpr size_t kPollMinLength = 14;
inline constexpr size_t kDmxHeaderLength = 18;
inline constexpr size_t kPollReplyLength = 239;
// The longest ArtDmx data a recording keeps, and the longest datagram the receiver reads.
inline constexpr size_t kMaxRecordedData = 1440;
inline constexpr size_t kReceiveCapacity = 1600;
// The longest data an ArtDmx of ours carries.
inline constexpr size_t kMaxDmxData = 512;

enum class DatagramKind { Other, Poll, Dmx };

// What a datagram says. For Dmx: the port-address (Net in bits 8-14, SubUni in 0-7), the data
// length the datagram claims and where its data starts; whole is false when the datagram holds
// fewer than 18 + length bytes.
struct ArtNetDatagram {
    DatagramKind kind = DatagramKind::Other;
    uint16_t portAddress = 0;
    uint16_t length = 0;
    const uint8_t* data = nullptr;
    bool whole = false;
};

// Reads an arriving datagram: Poll needs at least 14 bytes, Dmx at least 18, both the id
// "Art-Net" with its zero byte and protocol version 14; everything else is Other.
ArtNetDatagram ParseArtNet(const uint8_t* datagram, size_t length);

// Whether an ArtDmx goes into a recording: its data length is 1..1,440 and all of it arrived.
bool Recordable(const ArtNetDatagram& dmx);

// Writes the 239-byte ArtPollReply of this node into out; returns 239.
size_t BuildArtPollReply(uint8_t* out);

// Writes an ArtDmx for data (cut to 512 bytes, padded with one zero to an even length, at least
// 2) into out, which holds 18 + 512 bytes; returns the datagram's length.
size_t BuildArtDmx(uint8_t* out, uint8_t sequence, uint16_t portAddress, const uint8_t* data,
                   size_t length);

}  // namespace vorix::artnet
