/*
 * Checks the byte layout of device replies from both ends. Parsers are fed buffers laid out by
 * hand, and the bytes from the device-side builders are compared with such layouts or parsed back.
 * A reply is a 24- or 32-byte header followed by a payload, so nearly all calls take the header
 * length, and payload offsets count from the end of the header. The tests share no state; in each
 * one the order matters only where a buffer or struct filled by one call is used by the next.
 * Length limits are probed just inside and just outside the accepted range.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "devicelink/ByteOrder.h"
#include "devicelink/DmxPackets.h"
#include "devicelink/FilePackets.h"
#include "devicelink/InfoPackets.h"
#include "devicelink/ReplyHeader.h"
#include "devicelink/StreamPackets.h"
#include "devicelink/SystemPackets.h"

namespace vorix::wire {
namespace {

// An information reply written field by field at the payload offsets of the layout table.
std::vector<uint8_t> HandInfoReply(size_t length, size_t headerLength) {
    // The payload must hold at least 100 bytes, because the writes below reach offset 98
    // unconditionally. Bytes not written stay zero, and the builder test relies on that when it
    // compares whole payloads.
    std::vector<uint8_t> d(length, 0);
    uint8_t* p = d.data() + headerLength;
    PutU32(p + 0, 2012031000);   // boot loader date
    PutU32(p + 4, 2021030501);   // application date
    PutU32(p + 8, 22222);        // application running
    PutU32(p + 12, 0xC0C0C012);  // copied words
    PutU32(p + 20, 0xC0C0C020);
    PutU32(p + 24, 0x11111111);  // identity words (masked)
    PutU32(p + 28, 0x22222222);
    PutU32(p + 32, 0x33333333);
    PutU32(p + 36, 0x20005C90);  // RAM address
    PutU32(p + 40, 0xC0C0C040);
    PutU16(p + 44, 0xBEEF);  // connection key word
    PutU16(p + 46, 0xC046);
    PutU32(p + 68, 0x68686868);  // further value
    // Device value i sits at payload offset 72 + 2 * i, so value 9 is at 90 and value 15 at 102.
    PutU16(p + 72, 0x7272);      // device value 0
    PutU32(p + 90, 5);           // HardwareId (overlays device values 9, 10)
    p[94] = 0x36;                // colour channel count 6
    p[98] = 0x01;                // DMX port mode
    // These fields belong to the 200-byte payload. With 100 bytes, offset 102 would lie past the
    // end of the vector; the others would fit but are left zero to mark the short form.
    if (length - headerLength > 100) {
        PutU32(p + 52, 0x01000102);  // hardware kind 2, companion 256
        PutU32(p + 56, 0x2001F000);  // stream area
        PutU16(p + 60, 0x0ABC);      // raw temperature
        PutU16(p + 64, 0x0204);      // configuration bytes
        PutU16(p + 102, 0x0102);     // device value 15
    }
    return d;
}

TEST(InfoReply, LengthSelectsTheHeaderAndFieldsComeFromThePayload) {
    struct Case {
        size_t length;
        uint16_t headerLength;
    };
    // The total length alone tells the parser which layout it has: 124 = 24 + 100, 132 = 32 + 100
    // and 232 = 32 + 200. No header length is passed in, so the reported one must be derived.
    const Case cases[] = {{124, 24}, {132, 32}, {232, 32}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> d = HandInfoReply(c.length, c.headerLength);
        InfoReply reply;
        ASSERT_TRUE(ParseInfoReply(d.data(), d.size(), reply)) << c.length;
        EXPECT_EQ(reply.headerLength, c.headerLength);
        EXPECT_EQ(reply.replyLength, c.length);
        EXPECT_EQ(reply.bootLoaderDate, 2012031000u);
        EXPECT_EQ(reply.applicationDate, 2021030501u);
        EXPECT_EQ(reply.firmwareKind, kFirmwareKindApplication);
        EXPECT_EQ(reply.copied12, 0xC0C0C012u);
        EXPECT_EQ(reply.copied20, 0xC0C0C020u);
        EXPECT_EQ(reply.identity[0], 0x11111111u);
        EXPECT_EQ(reply.identity[2], 0x33333333u);
        EXPECT_EQ(reply.ramAddress, 0x20005C90u);
        EXPECT_EQ(reply.copied40, 0xC0C0C040u);
        EXPECT_EQ(reply.connectionKeyWord, 0xBEEF);
        EXPECT_EQ(reply.copied46, 0xC046);
        EXPECT_EQ(reply.extraValue, 0x68686868u);
        EXPECT_EQ(reply.deviceValues[0], 0x7272);
        EXPECT_EQ(reply.hardwareId, 5);
        // HardwareId 5 is stored low byte first, so its lower half at offset 90 reads as 5 and its
        // upper half, device value 10, as 0.
        EXPECT_EQ(reply.deviceValues[9], 5);  // the same bytes seen as a device value
        EXPECT_EQ(reply.colourChannelByte, 0x36);
        EXPECT_EQ(reply.dmxPortModeByte, 0x01);
        EXPECT_EQ(reply.extended(), c.length == 232);
        if (reply.extended()) {
            EXPECT_EQ(reply.hardwareKindWord, 0x01000102u);
            EXPECT_EQ(reply.streamAreaAddress, 0x2001F000u);
            EXPECT_EQ(reply.rawTemperature, 0x0ABC);
            EXPECT_EQ(reply.configBytes, 0x0204);
            EXPECT_EQ(reply.deviceValues[15], 0x0102);
        } else {
            // A 100-byte payload ends after device value 13 (72 + 2 * 14 = 100), so later values
            // keep the zero of a fresh InfoReply.
            EXPECT_EQ(reply.deviceValues[15], 0);  // beyond a 100-byte payload
        }
    }
}

TEST(InfoReply, OtherLengthsAreNoUsableAnswer) {
    // The buffer is as long as the largest length tried, so a parser that wrongly accepts a length
    // still reads inside it. The list includes both neighbours of each valid length, which rules
    // out a plain minimum check.
    std::vector<uint8_t> d(1600, 0x55);
    for (size_t length : {0, 20, 100, 123, 125, 131, 133, 231, 233, 1600}) {
        InfoReply reply;
        EXPECT_FALSE(ParseInfoReply(d.data(), length, reply)) << length;
    }
}

TEST(InfoReply, DeviceBuildsTheThreeLengths) {
    // Parsing the hand-made reply and building it again must give the same payload, so a field
    // that one side misplaces or drops shows up as a difference.
    const std::vector<uint8_t> hand = HandInfoReply(232, 32);
    InfoReply info;
    ASSERT_TRUE(ParseInfoReply(hand.data(), hand.size(), info));
    ReplyHeader header;
    header.counter = 1001;
    header.statusHigh = 0x1000;  // network mode

    uint8_t out[256];
    EXPECT_EQ(BuildInfoReply(out, header, 24, info, false), 124u);
    // The long payload exists only with the 32-byte header, so this combination yields 0, as does
    // the unknown header length 30 below.
    EXPECT_EQ(BuildInfoReply(out, header, 24, info, true), 0u);
    EXPECT_EQ(BuildInfoReply(out, header, 30, info, false), 0u);
    EXPECT_EQ(BuildInfoReply(out, header, 32, info, false), 132u);
    ASSERT_EQ(BuildInfoReply(out, header, 32, info, true), 232u);
    // The comparison starts behind the header, since the hand-made reply has a zero header while
    // this one carries a counter and a status. It also covers payload bytes without a named field,
    // which must come out as zero.
    EXPECT_EQ(std::vector<uint8_t>(out + 32, out + 232),
              std::vector<uint8_t>(hand.begin() + 32, hand.end()));
    EXPECT_EQ(GetU32(out), 1001u);
}

TEST(ReplyHeader, VariantsReadTheirFieldsAndDmxAttachedBit) {
    struct Case {
        uint16_t headerLength;
        uint16_t statusLow;
        uint16_t statusHigh;
        bool dmxAttached;
    };
    // Each status bit is tried with both header lengths, because the DMX mark moves between them:
    // the bit that counts in one variant must be ignored in the other.
    const Case cases[] = {
        {24, 0x0020, 0x0000, true},   // variant 0: status-low bit 5
        {24, 0x0000, 0x0002, false},  // device flag 1 means nothing in variant 0
        {32, 0x0020, 0x0000, false},
        {32, 0x0000, 0x0002, true},  // variant 1: device flag 1
    };
    for (const Case& c : cases) {
        uint8_t d[32] = {
            0x05, 0x00, 0x00, 0x80,  // 0: counter 5, bit 31 set
            1,    2,    3,    4,    5,  6,  7,  8,
            9,    10,   11,   12,   13, 14, 15, 16,  // 4: not interpreted
            0,    0,                                 // 20: status low
            0,    0,                                 // 22: status high
            0x34, 0x12,                              // 24: points remaining
            0x01,                                    // 26: frame repeated
            0xFF,                                    // 27: not interpreted
            0xA5, 0x05,                              // 28: playing buffer
            0xFF, 0xFF,                              // 30: not interpreted
        };
        // The extra bits give the other status fields known values without touching either DMX
        // bit. For status low 0x0020 the word becomes 0x2A33: nibble A is 3, nibble B is 3 and the
        // status byte is 0x2A.
        PutU16(d + 20, static_cast<uint16_t>(c.statusLow | 0x2A13));
        // The top four bits are the device state and the lower twelve the flags: 0x9400 with
        // 0x0002 gives state 9 and flags 0x402.
        PutU16(d + 22, static_cast<uint16_t>(c.statusHigh | 0x9400));
        ReplyHeader header;
        ASSERT_TRUE(ParseReplyHeader(d, c.headerLength, c.headerLength, header));
        // Bit 31 is set in the raw counter word but is not part of the counter, so 0x80000005
        // reads as 5.
        EXPECT_EQ(header.counter, 5u);
        EXPECT_EQ(header.nibbleA(), 3);
        EXPECT_EQ(header.nibbleB(), (c.statusLow | 0x13) >> 4 & 0xF);
        EXPECT_EQ(header.statusByte(), 0x2A);
        EXPECT_EQ(header.deviceState(), 9);
        EXPECT_EQ(header.deviceFlags(), 0x400 | c.statusHigh);
        EXPECT_EQ(header.dmxInputAttached(c.headerLength), c.dmxAttached)
            << c.headerLength << " " << c.statusLow << " " << c.statusHigh;
        if (c.headerLength == 32) {
            EXPECT_EQ(header.pointsRemaining, 0x1234);
            EXPECT_EQ(header.frameRepeated, 1);
            EXPECT_EQ(header.playingBufferId, 0x5A5);
        } else {
            // The buffer does hold 0x1234 at offset 24, but with a 24-byte header that is already
            // payload, so the fields must keep their defaults.
            EXPECT_EQ(header.pointsRemaining, 0);
            EXPECT_EQ(header.playingBufferId, 0);
        }
        EXPECT_FALSE(ParseReplyHeader(d, c.headerLength - 1u, c.headerLength, header));
    }
}

TEST(ReplyHeader, DeviceWritesBytesFourToNineteenAsZero) {
    ReplyHeader header;
    header.counter = 0x01020304;
    header.statusLow = 0x0A0B;
    header.statusHigh = 0x1002;
    header.pointsRemaining = 300;
    header.frameRepeated = 1;
    header.playingBufferId = 0x7FF;
    const uint8_t expected[] = {
        0x04, 0x03, 0x02, 0x01,                                      // 0: counter
        0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 4: not interpreted
        0x0B, 0x0A,                                                  // 20: status low
        0x02, 0x10,  // 22: status high (state 1, DMX attached)
        0x2C, 0x01,  // 24: points remaining
        0x01,        // 26: frame repeated
        0x00,        // 27
        0xFF, 0x07,  // 28: playing buffer
        0x00, 0x00,  // 30
    };
    uint8_t out[32];
    // The 0xEE fill exposes bytes the writer skips: the uninterpreted ones at 4 to 19, 27 and 30
    // to 31 must be actively cleared, not left as found.
    std::memset(out, 0xEE, sizeof out);
    WriteReplyHeader(out, 32, header);
    EXPECT_EQ(0, std::memcmp(out, expected, 32));
    std::memset(out, 0xEE, sizeof out);
    WriteReplyHeader(out, 24, header);
    EXPECT_EQ(0, std::memcmp(out, expected, 24));
    // The short header must stop at byte 24, because writing the 32-byte fields here would
    // overwrite the start of the payload.
    EXPECT_EQ(out[24], 0xEE);
}

TEST(DmxInputSection, TakesOnlyLengthsOneTo1024ThatFitTheReply) {
    struct Case {
        uint16_t declared;
        size_t replyLength;
        bool accepted;
    };
    // The sizes are written as header 32, then 22 payload bytes up to and including the length
    // field, then data. A declared length of 10 thus needs 64 bytes: 63 is refused, 94 is
    // accepted.
    const Case cases[] = {
        {0, 32 + 22 + 10, false},      {1, 32 + 22 + 1, true},   {1024, 32 + 22 + 1024, true},
        {1025, 32 + 22 + 1025, false}, {10, 32 + 22 + 9, false},  // one byte missing
        {10, 32 + 22 + 40, true},                                 // longer replies are fine
        {1, 32 + 21, false},                                      // no room for the length field
    };
    std::vector<uint8_t> d(1600);
    for (size_t i = 0; i < d.size(); ++i) {
        d[i] = static_cast<uint8_t>(i);
    }
    for (const Case& c : cases) {
        PutU16(d.data() + 32 + 20, c.declared);
        DmxInputSection section;
        EXPECT_EQ(ParseDmxInputSection(d.data(), c.replyLength, 32, section), c.accepted)
            << c.declared << " " << c.replyLength;
        if (c.accepted) {
            EXPECT_EQ(section.length, c.declared);
            // The section points into the caller's reply instead of holding a copy, so that buffer
            // must outlive it.
            EXPECT_EQ(section.data, d.data() + 32 + 22);
            // This is the reply's length without the section's data and its two-byte length field.
            // For 1 declared byte in 55 it is 52, the header plus 20 bytes; surplus bytes behind
            // the data stay counted.
            EXPECT_EQ(section.replyLength, c.replyLength - c.declared - 2);
        }
    }
}

// Option 1 expects the section whatever the status says, while option 2 depends on the attached
// mark. The same mark in status high fails with a 24-byte header, since that variant looks at a
// status-low bit instead.
TEST(DmxInputSection, ExpectedForOptionOneOrOptionTwoWithTheAttachedMark) {
    ReplyHeader attached;
    attached.statusHigh = 0x0002;
    const ReplyHeader plain;
    EXPECT_TRUE(DmxInputExpected(1, plain, 32));
    EXPECT_TRUE(DmxInputExpected(2, attached, 32));
    EXPECT_FALSE(DmxInputExpected(2, plain, 32));
    EXPECT_FALSE(DmxInputExpected(2, attached, 24));
    EXPECT_FALSE(DmxInputExpected(0, attached, 32));
}

TEST(DmxInputSection, DeviceAppendsBehindTheAcknowledgement) {
    ReplyHeader header;
    uint8_t out[1600];
    // The acknowledgement goes first: it fills 20 payload bytes (24 + 20 = 44), and the section
    // adds its length field at 44 and its data from 46, ending at 49.
    ASSERT_EQ(BuildStreamAck(out, header, 24, StreamAck{0xF, 77}), 44u);
    const uint8_t dmx[3] = {9, 8, 7};
    ASSERT_EQ(WriteDmxInputSection(out, 24, dmx, 3), 24u + 22 + 3);
    const uint8_t expected[] = {
        0x0F, 0x00, 0x00, 0x00,  // 0: fragment mask
        0x00, 0x00, 0x00, 0x00,  // 4
        0x00, 0x00, 0x00, 0x00,  // 8
        0x4D, 0x00, 0x00, 0x00,  // 12: receive counter 77
        0x00, 0x00, 0x00, 0x00,  // 16
        0x03, 0x00,              // 20: D
        9,    8,    7,           // 22: DMX input
    };
    EXPECT_EQ(0, std::memcmp(out + 24, expected, sizeof expected));
    // The writer refuses the same lengths as the parser, 0 and anything above 1024, by returning
    // 0.
    EXPECT_EQ(WriteDmxInputSection(out, 24, dmx, 0), 0u);
    EXPECT_EQ(WriteDmxInputSection(out, 24, dmx, 1025), 0u);
}

TEST(StreamAck, MaskAndReceiveCounter) {
    uint8_t d[48] = {};
    // Bit n stands for fragment n: 0x0B is binary 1011, so fragment 2 is the one not held.
    PutU32(d + 24, 0x0000000B);  // fragments 0, 1, 3 held
    PutU32(d + 24 + 12, 123456);
    StreamAck ack;
    // Sixteen payload bytes are enough to parse, since the receive counter ends there, although
    // the builder writes 20.
    ASSERT_TRUE(ParseStreamAck(d, 24 + 16, 24, ack));
    EXPECT_EQ(ack.fragmentMask, 0x0Bu);
    EXPECT_EQ(ack.receiveCounter, 123456u);
    EXPECT_FALSE(ParseStreamAck(d, 24 + 15, 24, ack));
}

TEST(FileReply, StillRunningCompleteOrMalformed) {
    std::vector<uint8_t> d(200, 0);
    uint8_t* p = d.data() + 32;
    p[2] = 3;              // result: no card
    PutU32(p + 4, 1000);   // free clusters
    PutU16(p + 8, 5);      // returned length
    PutU32(p + 20, 64);    // sectors per cluster
    PutU32(p + 24, 1002);  // cluster-table entries
    std::memcpy(p + 32, "hello", 5);

    struct Case {
        size_t length;
        FileReplyStatus status;
    };
    // A bare header, or one with fewer than 32 payload bytes, counts as still running. From 64
    // bytes on the declared data must fit as well: 32 + 32 + 5 = 69, so 68 is malformed.
    const Case cases[] = {
        {31, FileReplyStatus::kNoReply},
        {32, FileReplyStatus::kStillRunning},
        {63, FileReplyStatus::kStillRunning},
        {68, FileReplyStatus::kMalformed},  // 4 of 5 returned bytes present
        {69, FileReplyStatus::kComplete},
        {200, FileReplyStatus::kComplete},
    };
    for (const Case& c : cases) {
        FileReply reply;
        EXPECT_EQ(ParseFileReply(d.data(), c.length, 32, reply), c.status) << c.length;
    }
    FileReply reply;
    ASSERT_EQ(ParseFileReply(d.data(), 69, 32, reply), FileReplyStatus::kComplete);
    EXPECT_EQ(reply.result, kFileResultNoCard);
    EXPECT_EQ(reply.value4, 1000u);
    EXPECT_EQ(reply.dataLength, 5);
    EXPECT_EQ(reply.value20, 64u);
    EXPECT_EQ(reply.value24, 1002u);
    EXPECT_EQ(0, std::memcmp(reply.data, "hello", 5));

    uint8_t out[200];
    ASSERT_EQ(BuildFileReply(out, ReplyHeader{}, 32, reply), 69u);
    // The 37 bytes are the 32-byte result block plus the 5 returned bytes.
    EXPECT_EQ(0, std::memcmp(out + 32, d.data() + 32, 37));
}

TEST(SystemReply, ExactlyHeaderPlusTwentyBytes) {
    uint8_t d[64] = {};
    PutU32(d + 24, 0x08004400);
    PutU32(d + 28, 8);
    SystemReply reply;
    ASSERT_TRUE(ParseSystemReply(d, 44, 24, reply));
    EXPECT_EQ(reply.result, 0x08004400u);
    EXPECT_EQ(reply.secondResult, 8u);
    // Both neighbours of 44 fail, so trailing bytes are not tolerated here, unlike in the file
    // reply. With a 32-byte header the same 44 bytes fail too, as 52 would be needed.
    EXPECT_FALSE(ParseSystemReply(d, 43, 24, reply));
    EXPECT_FALSE(ParseSystemReply(d, 45, 24, reply));
    EXPECT_FALSE(ParseSystemReply(d, 44, 32, reply));
}

TEST(EchoReply, CountersReplaceTheFirstSixteenPayloadBytes) {
    uint8_t request[100];
    // The echo request carries its own byte index from offset 20 on, which lets the checks below
    // tell where a copied byte came from.
    ASSERT_EQ(BuildEchoTest(request, sizeof request), sizeof request);
    const uint32_t counters[4] = {1, 2, 3, 4};
    uint8_t out[128];
    // The request's 20-byte header is replaced by the 24-byte reply header, so 100 bytes become 24
    // + 80 = 104.
    ASSERT_EQ(BuildEchoReply(out, ReplyHeader{}, 24, counters, request, sizeof request), 104u);
    uint32_t parsed[4];
    ASSERT_TRUE(ParseEchoReply(out, 104, 24, parsed));
    EXPECT_EQ(parsed[3], 4u);
    // Request byte n lands at n + 4. Bytes 20 to 35 give way to the four counters, so 36 is the
    // first one that survives, at offset 40, and 99 ends up last at 103.
    EXPECT_EQ(out[24 + 16], 36);  // request byte 36
    EXPECT_EQ(out[103], 99);
}

}  // namespace
}  // namespace vorix::wire
