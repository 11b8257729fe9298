/*
 * Checks the bytes the packet builders write and what the parser makes of a datagram, on plain
 * buffers without a socket. The builder tests spell out the expected packet by hand and fill the
 * output with 0xEE beforehand, so that a byte written past the end shows. The parser test makes
 * its input with Datagram and Dmx, which can also build datagrams that are wrong on purpose, and
 * checks both the kind found and whether Recordable would keep it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "artnet/ArtNetPackets.h"

namespace vorix::artnet {
namespace {

using Bytes = std::vector<uint8_t>;

// Gives a fixed-width text field with zeros behind the text: "OK" in 64 bytes is two letters and
// 62 zeros. The text must not be longer than the field, because the copy goes by the text's
// length.
Bytes Text(const char* text, size_t field) {
    Bytes bytes(field, 0);
    std::memcpy(bytes.data(), text, std::strlen(text));
    return bytes;
}

void Append(Bytes& to, const Bytes& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

TEST(ArtNetPackets, PollReplyAnnouncesOneNodeByteForByte) {
    Bytes expected = {
        'A',  'r',  't',  '-',  'N', 'e', 't', 0x00,  // 0: id
        0x00, 0x21,                                   // 8: OpCode ArtPollReply, low byte first
        0x00, 0x00, 0x00, 0x00,                       // 10: IP address 0.0.0.0
        0x36, 0x19,                                   // 14: port 6454, low byte first
        0x00, 0x00,                                   // 16: version info
        0x00,                                         // 18: net switch
        0x00,                                         // 19: sub switch
        0x00, 0xFF,                                   // 20: OEM code, high byte first
        0x00,                                         // 22: UBEA version
        0x01,                                         // 23: status 1
        'X',  'V',                                    // 24: ESTA code "VX", low byte first
    };
    Append(expected, Text("VorixNET", 18));                 // 26: short name
    Append(expected, Text("VorixNET ILDA Interface", 64));  // 44: long name
    Append(expected, Text("OK", 64));                       // 108: node report
    Append(expected, {
                         0x00, 0x01,              // 172: one port
                         0x80, 0x40, 0x00, 0x00,  // 174: port types
                         0x00, 0x80, 0x00, 0x00,  // 178: good input
                         0x80, 0x00, 0x00, 0x00,  // 182: good output
                         0x00, 0x00, 0x00, 0x00,  // 186: switches in
                         0x00, 0x00, 0x00, 0x00,  // 190: switches out
                         0x00, 0x00, 0x00,        // 194: video, macro, remote
                         0x00, 0x00, 0x00,        // 197: spare
                         0x00,                    // 200: style
                     });
    Append(expected, Bytes(6, 0));   // 201: MAC
    Append(expected, Bytes(4, 0));   // 207: bind address
    Append(expected, {0x00, 0x00});  // 211: bind index, status 2
    Append(expected, Bytes(26, 0));  // 213: filler
    // Guards the hand-written table itself: the filler starts at 213 and is 26 bytes long, which
    // ends the packet at 239.
    ASSERT_EQ(expected.size(), 239u);

    Bytes out(300, 0xEE);
    ASSERT_EQ(BuildArtPollReply(out.data()), 239u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 239), expected);
    // The first byte behind the packet still holds the fill value, so the builder stopped at 239.
    EXPECT_EQ(out[239], 0xEE);
}

// The length sent is the data length, cut to 512 and rounded up to an even number: 3 bytes go out
// as 4, 511 as 512, and 1,440 as 512. The length field has to give the rounded number, not the
// original one.
TEST(ArtNetPackets, DmxIsCutTo512AndPaddedEven) {
    struct Case {
        size_t length;
        uint16_t sentLength;
    };
    for (const Case c :
         {Case{1, 2}, Case{3, 4}, Case{4, 4}, Case{511, 512}, Case{512, 512}, Case{1440, 512}}) {
        SCOPED_TRACE(c.length);
        Bytes data(c.length);
        for (size_t i = 0; i < data.size(); ++i) {
            // Counting from 1 keeps the last data byte of the odd lengths apart from the zero
            // padding: three bytes go out as 1, 2, 3, 0, and byte 511 is 0xFF before its padding
            // zero.
            data[i] = static_cast<uint8_t>(i + 1);
        }
        // The port-address passed in below is 0x9234. Without bit 15 it is 0x1234, which gives
        // 0x34 and then 0x12 here.
        Bytes expected = {
            'A',
            'r',
            't',
            '-',
            'N',
            'e',
            't',
            0x00,  // 0: id
            0x00,
            0x50,  // 8: OpCode ArtDmx, low byte first
            0x00,
            14,                                       // 10: protocol version 14
            0x00,                                     // 12: sequence off
            0x00,                                     // 13: physical
            0x34,                                     // 14: SubUni
            0x12,                                     // 15: Net (7 bits)
            static_cast<uint8_t>(c.sentLength >> 8),  // 16: length, high byte first
            static_cast<uint8_t>(c.sentLength),
        };
        for (size_t i = 0; i < c.sentLength; ++i) {
            expected.push_back(i < c.length ? data[i] : 0);
        }
        // Room for the longest packet, 18 + 512 bytes, and eight more, so that the check behind
        // the packet stays inside the buffer in every case.
        Bytes out(18 + 512 + 8, 0xEE);
        // Bit 15 is no part of a port-address and never goes out.
        ASSERT_EQ(BuildArtDmx(out.data(), 0, 0x9234, data.data(), data.size()), expected.size());
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(expected.size())), expected);
        EXPECT_EQ(out[expected.size()], 0xEE);
    }
}

// Starts a datagram with id, opcode (low byte first) and version (high byte first), then brings it
// to the given length. The resize can cut as well as pad: length 13 keeps the twelve bytes written
// here and one zero, a poll one byte too short.
Bytes Datagram(uint16_t opcode, uint16_t version, size_t length) {
    Bytes d = {'A', 'r', 't', '-', 'N', 'e', 't', 0x00};
    d.push_back(static_cast<uint8_t>(opcode));
    d.push_back(static_cast<uint8_t>(opcode >> 8));
    d.push_back(static_cast<uint8_t>(version >> 8));
    d.push_back(static_cast<uint8_t>(version));
    d.resize(length, 0);
    return d;
}

// The claimed length and the bytes really present are set apart, so a test can make them disagree:
// Dmx(1, 512, 511) is 529 bytes long and claims one channel more than it holds.
Bytes Dmx(uint16_t portAddress, uint16_t claimed, size_t dataBytes) {
    Bytes d = Datagram(kOpDmx, 14, 18 + dataBytes);
    d[14] = static_cast<uint8_t>(portAddress);
    d[15] = static_cast<uint8_t>(portAddress >> 8);
    d[16] = static_cast<uint8_t>(claimed >> 8);
    d[17] = static_cast<uint8_t>(claimed);
    return d;
}

// The kind depends on id, opcode, version and size. Recordable asks for more: DMX that claims 1 to
// 1,440 bytes and holds at least that many. Bytes beyond the claim do no harm, so 512 held with 2
// claimed is kept.
TEST(ArtNetPackets, ParsingAndWhatARecordingKeeps) {
    struct Case {
        const char* what;
        Bytes datagram;
        DatagramKind kind;
        bool recordable;
    };
    Bytes wrongId = Datagram(kOpPoll, 14, 14);
    // The zero at byte 7 is part of the id, so a letter or a space in its place makes the datagram
    // foreign.
    wrongId[7] = 'x';
    Bytes noZero = Datagram(kOpPoll, 14, 14);
    noZero[7] = ' ';
    const Case cases[] = {
        {"poll", Datagram(kOpPoll, 14, 14), DatagramKind::Poll, false},
        {"poll, longer", Datagram(kOpPoll, 14, 22), DatagramKind::Poll, false},
        {"poll, 13 bytes", Datagram(kOpPoll, 14, 13), DatagramKind::Other, false},
        {"poll, version 13", Datagram(kOpPoll, 13, 14), DatagramKind::Other, false},
        {"poll, version 14 in the wrong byte", Datagram(kOpPoll, 14 << 8, 14), DatagramKind::Other,
         false},
        {"poll, other id", wrongId, DatagramKind::Other, false},
        {"poll, id without its zero", noZero, DatagramKind::Other, false},
        {"poll reply of another node", Datagram(kOpPollReply, 14, 239), DatagramKind::Other, false},
        {"opcode high byte first", Datagram(0x0020, 14, 14), DatagramKind::Other, false},
        {"dmx, 17 bytes", Datagram(kOpDmx, 14, 17), DatagramKind::Other, false},
        {"dmx, length 0", Dmx(1, 0, 0), DatagramKind::Dmx, false},
        {"dmx, length 1", Dmx(1, 1, 1), DatagramKind::Dmx, true},
        {"dmx, length 512", Dmx(1, 512, 512), DatagramKind::Dmx, true},
        {"dmx, length 1,440", Dmx(1, 1440, 1440), DatagramKind::Dmx, true},
        {"dmx, length 1,441", Dmx(1, 1441, 1441), DatagramKind::Dmx, false},
        {"dmx, claims more than it holds", Dmx(1, 512, 511), DatagramKind::Dmx, false},
        {"dmx, holds more than it claims", Dmx(1, 2, 512), DatagramKind::Dmx, true},
        {"dmx, version 15",
         [] {
             Bytes d = Dmx(1, 2, 2);
             // Byte 11 is the low byte of the version; a higher version is turned away just as 13
             // is.
             d[11] = 15;
             return d;
         }(),
         DatagramKind::Other, false},
        {"empty", Bytes{}, DatagramKind::Other, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The empty case may pass a null pointer with size 0, so the parser has to look at the
        // size before it reads a byte.
        const ArtNetDatagram parsed = ParseArtNet(c.datagram.data(), c.datagram.size());
        EXPECT_EQ(parsed.kind, c.kind);
        EXPECT_EQ(Recordable(parsed), c.recordable);
    }

    // Port-address low byte first, length high byte first, data right behind the header.
    Bytes dmx = Dmx(0x7F05, 0x0102, 0x0102);
    dmx[18] = 0xAB;
    const ArtNetDatagram parsed = ParseArtNet(dmx.data(), dmx.size());
    EXPECT_EQ(parsed.portAddress, 0x7F05);
    // The two bytes differ so that the order shows: 0x0102 is 258, and read the other way round it
    // would be 513.
    EXPECT_EQ(parsed.length, 0x0102);
    // The result points into the datagram and holds no copy, so it is good only as long as the
    // datagram's buffer is.
    ASSERT_EQ(parsed.data, dmx.data() + 18);
    EXPECT_EQ(parsed.data[0], 0xAB);
}

}  // namespace
}  // namespace vorix::artnet
