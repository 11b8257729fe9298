#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "devicelink/ByteOrder.h"
#include "devicelink/ControlPackets.h"
#include "devicelink/DmxPackets.h"
#include "devicelink/FilePackets.h"
#include "devicelink/FirmwareConstants.h"
#include "devicelink/InfoPackets.h"
#include "devicelink/MemoryPackets.h"
#include "devicelink/SamplePackets.h"
#include "devicelink/StreamPackets.h"
#include "devicelink/SystemPackets.h"

namespace vorix::wire {
namespace {

template <size_t N>
std::vector<uint8_t> Bytes(const uint8_t (&array)[N]) {
    return std::vector<uint8_t>(array, array + N);
}

std::vector<uint8_t> Built(const uint8_t* out, size_t length) {
    return std::vector<uint8_t>(out, out + length);
}

constexpr uint8_t B(uint32_t value, int byte) {
    return static_cast<uint8_t>(value >> (8 * byte));
}

TEST(WireRequests, InfoRequest) {
    const uint8_t expected[] = {
        0x00, 0x00, 0x00, 0x00,  // 0: descriptor, filled by the worker
        0x00, 0x00, 0x00, 0x00,  // 4: reply request, filled by the worker
        0x00, 0x00, 0x00, 0x00,  // 8: counter, filled by the worker
        0x01, 0x00,              // flags: reply requested
        0x04,                    // command: device information
        0x00, 0x00, 0x00,        // 15, 16
        0x00, 0x00,              // 18
        0x00, 0x00,              // 20: 0
        0x78, 0x56, 0x34, 0x12,  // 22: client random
        0x0A,                    // 26: information option 10
        0x00,                    // 27
        0x00, 0x00, 0x00, 0x00,  // 28..31
    };
    uint8_t out[64];
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(BuildInfoRequest(out, 0x12345678, kInfoOptionDefault), sizeof expected);
    EXPECT_EQ(Built(out, sizeof expected), Bytes(expected));

    InfoRequest request;
    ASSERT_TRUE(ParseInfoRequest(out, kInfoRequestLength, request));
    EXPECT_EQ(request.clientRandom, 0x12345678u);
    EXPECT_EQ(request.infoOption, 10);
    EXPECT_FALSE(ParseInfoRequest(out, 31, request));
}

TEST(WireRequests, MemoryReadAndWrite) {
    const uint8_t read[] = {
        0x00, 0x00, 0x00, 0x00,  // 0: descriptor, filled by the worker
        0x00, 0x00, 0x00, 0x00,  // 4: reply request, filled by the worker
        0x00, 0x00, 0x00, 0x00,  // 8: counter, filled by the worker
        0x01, 0x00,              // flags: reply requested
        0x0C,                    // command: memory read
        0x00, 0x00, 0x00,        // 15, 16
        0x00, 0x00,              // 18
        0x90, 0x5C, 0x00, 0x20,  // 20: address 0x20005C90
        0x00, 0x04,              // 24: 1,024 bytes
        0x00, 0x00,              // 26
    };
    uint8_t out[1100];
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(BuildMemoryReadRequest(out, 0x20005C90, 1024), sizeof read);
    EXPECT_EQ(Built(out, sizeof read), Bytes(read));
    EXPECT_EQ(BuildMemoryReadRequest(out, 0, 0), 0u);
    EXPECT_EQ(BuildMemoryReadRequest(out, 0, 1025), 0u);

    const uint8_t data[3] = {0xAA, 0xBB, 0xCC};
    const uint8_t write[] = {
        0x00, 0x00, 0x00, 0x00,  // 0: descriptor, filled by the worker
        0x00, 0x00, 0x00, 0x00,  // 4: reply request, filled by the worker
        0x00, 0x00, 0x00, 0x00,  // 8: counter, filled by the worker
        0x01, 0x00,              // flags: reply requested
        0x0A,                    // command: memory write
        0x00, 0x00, 0x00,        // 15, 16
        0x00, 0x00,              // 18
        0x04, 0x03, 0x02, 0x01,  // 20: address
        0xAA, 0xBB, 0xCC,        // 24: data
    };
    ASSERT_EQ(BuildMemoryWriteRequest(out, 0x01020304, data, 3), sizeof write);
    EXPECT_EQ(Built(out, sizeof write), Bytes(write));

    MemoryWriteRequest parsed;
    ASSERT_TRUE(ParseMemoryWriteRequest(out, sizeof write, parsed));
    EXPECT_EQ(parsed.address, 0x01020304u);
    EXPECT_EQ(parsed.count, 3u);
    EXPECT_EQ(parsed.data, out + 24);
}

TEST(WireRequests, SetupBlockSubCommands) {
    const uint8_t readByte[] = {
        0x00, 0x00, 0x00, 0x00,  // 0: descriptor, filled by the worker
        0x00, 0x00, 0x00, 0x00,  // 4: reply request, filled by the worker
        0x00, 0x00, 0x00, 0x00,  // 8: counter, filled by the worker
        0x01, 0x00,              // flags: reply requested
        0x24,                    // command: setup block
        0x00, 0x00, 0x00,        // 15, 16
        0x00, 0x00,              // 18
        0x01, 0x00, 0x00, 0x00,  // 20: sub 1, read one byte
        0x2A,                    // 24: index
        0x00,                    // 25
    };
    uint8_t out[128];
    ASSERT_EQ(BuildSetupReadByteRequest(out, 42), sizeof readByte);
    EXPECT_EQ(Built(out, sizeof readByte), Bytes(readByte));

    uint8_t block[64];
    for (int i = 0; i < 64; ++i) {
        block[i] = static_cast<uint8_t>(100 + i);
    }
    ASSERT_EQ(BuildSetupWriteBlockRequest(out, block), 88u);
    EXPECT_EQ(GetU32(out + 20), 3u);
    EXPECT_EQ(0, std::memcmp(out + 24, block, 64));
    SetupRequest request;
    ASSERT_TRUE(ParseSetupRequest(out, 88, request));
    EXPECT_EQ(request.sub, kSetupWriteBlock);
    EXPECT_EQ(request.block, out + 24);
    EXPECT_FALSE(ParseSetupRequest(out, 87, request));

    ASSERT_EQ(BuildSetupReadBlockRequest(out), 24u);
    ASSERT_TRUE(ParseSetupRequest(out, 24, request));
    EXPECT_EQ(request.sub, kSetupReadBlock);
}

TEST(WireRequests, ControlRecordPlacesEveryField) {
    ControlRecord record;
    record.networkMode = 0x0001;
    record.dmxAuxAddress = 0x20016E50;
    record.dmxOutputAddress = 0x20016C4C;
    record.dmxAuxSize = 516;
    record.dmxOutputSize = 513;
    record.field16 = 254;
    record.targetState = 0xFFFF;
    record.field20 = 0x1415;
    record.shutter = 0x102;
    record.field24 = 468;
    record.field26 = 0x1A1B;
    record.field28 = 0x1C1D1E1F;
    record.field32 = 0x2021;
    record.sampleMode = 2;
    record.dmxInput = 14;
    record.field38 = 1;
    record.field40 = 0x2829;
    record.field42 = 0x2A2B;
    record.identify = 40;
    record.setupMode = 65;

    const uint8_t expected[] = {
        0x00, 0x00, 0x00, 0x00,  // 0: descriptor, filled by the worker
        0x00, 0x00, 0x00, 0x00,  // 4: reply request, filled by the worker
        0x00, 0x00, 0x00, 0x00,  // 8: counter, filled by the worker
        0x01, 0x00,              // flags: reply requested
        0x12,                    // command: control record
        0x00, 0x00, 0x00,        // 15, 16
        0x00, 0x00,              // 18
        0x00, 0x00,              // 20: 0
        0x01, 0x00,              // 22: field 0, network mode
        0x50, 0x6E, 0x01, 0x20,  // 24: field 4, DMX auxiliary address
        0x4C, 0x6C, 0x01, 0x20,  // 28: field 8, DMX output address
        0x04, 0x02,              // 32: field 12, 516
        0x01, 0x02,              // 34: field 14, 513
        0xFE, 0x00,              // 36: field 16, 254
        0xFF, 0xFF,              // 38: field 18, follow the DIP switches
        0x15, 0x14,              // 40: field 20
        0x02, 0x01,              // 42: field 22, shutter 0x102
        0xD4, 0x01,              // 44: field 24, 468
        0x1B, 0x1A,              // 46: field 26
        0x1F, 0x1E, 0x1D, 0x1C,  // 48: field 28
        0x8A, 0x00, 0x00, 0x00,  // 52: constant 138
        0x00, 0x00,              // 56: 0
        0x21, 0x20,              // 58: field 32
        0x02, 0x00,              // 60: field 34, sample output
        0x0E, 0x00,              // 62: field 36, start DMX input
        0x01, 0x00,              // 64: field 38
        0x29, 0x28,              // 66: field 40
        0x2B, 0x2A,              // 68: field 42
        0x28, 0x00,              // 70: field 44, identify
        0x41, 0x00,              // 72: field 46, leave setup mode
    };
    uint8_t out[kControlRequestLength];
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(BuildControlRequest(out, record), 500u);
    EXPECT_EQ(Built(out, sizeof expected), Bytes(expected));
    for (size_t i = sizeof expected; i < 500; ++i) {
        ASSERT_EQ(out[i], 0) << i;
    }

    ControlRecord parsed;
    ASSERT_TRUE(ParseControlRequest(out, 500, parsed));
    EXPECT_EQ(parsed, record);
    EXPECT_FALSE(ParseControlRequest(out, 499, parsed));
}

TEST(WireRequests, SystemRequestAndProgramFlashWithGuard) {
    const uint32_t guard = firmware::kProgramGuard;
    const uint8_t expected[] = {
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                  // words 0-2: descriptor, reply
                                                             // request, counter (worker)
        0x01, 0x00,                                          // flags: reply requested
        0x10,                                                // command: system
        0x00, 0x00, 0x00,                                    // 15, 16
        0x00, 0x00,                                          // 18
        0x03, 0x00,                                          // 20: sub 3, program flash
        0x60, 0x64, 0x00, 0x20,                              // 22: p1, RAM source
        0x00, 0x40, 0x00, 0x08,                              // 26: p2, flash destination
        0x00, 0x01,                                          // 30: p3, 256 words
        B(guard, 0), B(guard, 1), B(guard, 2), B(guard, 3),  // 32: programming guard
        0x04, 0x00, 0x00, 0x00,                              // 36: 4
    };
    uint8_t out[64];
    ASSERT_EQ(BuildProgramFlashRequest(out, 0x20006460, 0x08004000, 256), sizeof expected);
    EXPECT_EQ(Built(out, sizeof expected), Bytes(expected));

    SystemRequest request;
    ASSERT_TRUE(ParseSystemRequest(out, 40, request));
    EXPECT_EQ(request.guard, guard);
    EXPECT_EQ(request.word36, 4u);
    EXPECT_FALSE(ParseSystemRequest(out, 32, request));  // sub 3 needs its guard

    ASSERT_EQ(BuildSystemRequest(out, kPageErase, 4, 0x08020000, 1), 32u);
    ASSERT_TRUE(ParseSystemRequest(out, 32, request));
    EXPECT_EQ(request.sub, kPageErase);
    EXPECT_EQ(request.p1, 4u);
    EXPECT_EQ(request.p2, 0x08020000u);
    EXPECT_EQ(request.p3, 1u);
}

TEST(WireRequests, FileCommandBlockAndData) {
    FileCommand command;
    command.sequence = 0x1234;
    command.sub = kFileOpen;
    command.argument1 = 0x01020304;
    command.argument2 = 10;
    command.recordFlag = kRecordSent;
    command.byteCount = 552;
    const uint8_t data[] = {'A', '/', 0};
    const uint8_t expected[] = {
        0,    0,    0,    0, 0, 0, 0,
        0,    0,    0,    0, 0,  // words 0-2: descriptor, reply request, counter (worker)
        0x01,
        0x00,  // flags: reply requested
        0x14,  // command: file system
        0x00, 0x00,
        0x00,  // 15, 16
        0x00,
        0x00,  // 18
        0x34,
        0x12,  // 20: sequence number
        0x02,
        0x00,  // 22: sub 2, open file
        0x04, 0x03, 0x02,
        0x01,  // 24: argument 1
        0x0A, 0x00, 0x00,
        0x00,  // 28: argument 2, write and create
        0x01,
        0x00,  // 32: file record sent
        0x28,
        0x02,  // 34: byte count 552
        0x00,
        0x00,  // 36: 0
        0,    0,    0,    0, 0, 0, 0,
        0,  // 38..51: rest of the block
        0,    0,    0,    0, 0,
        0,  //
        'A',  '/',
        0x00,  // 52: data
    };
    uint8_t out[128];
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(BuildFileCommand(out, command, data, sizeof data), sizeof expected);
    EXPECT_EQ(Built(out, sizeof expected), Bytes(expected));

    FileCommand parsed;
    const uint8_t* parsedData = nullptr;
    size_t parsedLength = 0;
    ASSERT_TRUE(ParseFileCommand(out, sizeof expected, parsed, parsedData, parsedLength));
    EXPECT_EQ(parsed.sequence, 0x1234);
    EXPECT_EQ(parsed.byteCount, 552);
    EXPECT_EQ(parsedData, out + 52);
    EXPECT_EQ(parsedLength, 3u);
}

TEST(WireRequests, StreamFragment) {
    FragmentHeader fragment;
    fragment.bufferId = 0x5A5;
    fragment.fragmentIndex = 3;
    fragment.fragmentCount = 4;
    fragment.byteOffset = 4308;
    fragment.fragmentLength = 5;
    const uint8_t data[] = {1, 2, 3, 4, 5};
    const uint8_t expected[] = {
        0x00, 0x00, 0x00, 0x00,  // 0: descriptor, filled by the worker
        0x00, 0x00, 0x00, 0x00,  // 4: reply request, filled by the worker
        0x00, 0x00, 0x00, 0x00,  // 8: counter, filled by the worker
        0x09,
        0x00,  // flags: reply option 2 << 2, reply requested
        0x1A,  // command: point-stream fragment
        0x00, 0x00,
        0x00,  // 15, 16
        0x00,
        0x00,  // 18
        0xA5, 0x1D, 0x04,
        0x00,  // 20: buffer 0x5A5, fragment 3, 4 fragments
        0xD4, 0x10, 0x50,
        0x00,  // 24: offset 4,308, length 5
        0x00, 0x00, 0x00,
        0x00,  // 28
        0x00, 0x00, 0x00,
        0x00,  // 32
        1,    2,    3,    4,
        5,  // 36: fragment bytes
    };
    uint8_t out[64];
    ASSERT_EQ(BuildStreamFragment(out, 2, fragment, data), sizeof expected);
    EXPECT_EQ(Built(out, sizeof expected), Bytes(expected));

    StreamPacket packet;
    ASSERT_TRUE(ParseStreamPacket(out, sizeof expected, packet));
    EXPECT_FALSE(packet.empty);
    EXPECT_EQ(packet.replyOption, 2);
    EXPECT_EQ(packet.fragment.bufferId, 0x5A5);
    EXPECT_EQ(packet.fragment.fragmentIndex, 3);
    EXPECT_EQ(packet.fragment.byteOffset, 4308u);
    EXPECT_EQ(packet.data, out + 36);
    EXPECT_FALSE(ParseStreamPacket(out, sizeof expected - 1, packet));
}

TEST(WireRequests, EmptyStreamPacket) {
    const uint8_t expected[] = {
        0x00, 0x00, 0x00, 0x00,  // 0: descriptor, filled by the worker
        0x00, 0x00, 0x00, 0x00,  // 4: reply request, filled by the worker
        0x00, 0x00, 0x00, 0x00,  // 8: counter, filled by the worker
        0x00, 0x00,              // flags: no reply (recording keep-alive)
        0x1A,                    // command: point-stream fragment
        0x00, 0x00, 0x00,        // 15, 16
        0x00, 0x00,              // 18
        0x07, 0xF8, 0x02, 0x00,  // 20: buffer 7, fragment index 31, 2 fragments
        0x00, 0x00, 0x00, 0x00,  // 24: no fragment
        0x00, 0x00, 0x00, 0x00,  // 28
        0x00, 0x00, 0x00, 0x00,  // 32
    };
    uint8_t out[64];
    ASSERT_EQ(BuildEmptyStreamPacket(out, 0, 7, 2), sizeof expected);
    EXPECT_EQ(Built(out, sizeof expected), Bytes(expected));

    StreamPacket packet;
    ASSERT_TRUE(ParseStreamPacket(out, 36, packet));
    EXPECT_TRUE(packet.empty);
    EXPECT_FALSE(packet.replyRequested);
}

TEST(WireRequests, StreamBufferWrapperIsPaddedToFourBytes) {
    StreamBufferHeader header;
    header.form = kDeltaForm;
    header.bufferId = 0x7FF;
    header.pointPeriod = 2400;
    header.pointCount = 3;
    const uint8_t data[] = {0xD1, 0xD2, 0xD3, 0xD4, 0xD5};
    const uint8_t expected[] = {
        0x10, 0xFF, 0x07, 0x00,        // form 1 in bits 4-7, buffer 0x7FF in bits 8-18
        0x60, 0x09,                    // point period 2,400 ticks
        0x03, 0x00,                    // 3 points
        0xD1, 0xD2, 0xD3, 0xD4, 0xD5,  // packed points
        0x00, 0x00, 0x00,              // padding to a multiple of 4
    };
    uint8_t out[32];
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(WriteStreamBuffer(out, header, data, sizeof data), sizeof expected);
    EXPECT_EQ(Built(out, sizeof expected), Bytes(expected));
    EXPECT_EQ(FragmentCount(1436, 1472), 1u);
    EXPECT_EQ(FragmentCount(1437, 1472), 2u);
    EXPECT_EQ(FragmentCount(32 * 1436 + 1, 1472), 0u);
}

TEST(WireRequests, KeepAliveAndEchoTest) {
    const uint8_t keepAlive[] = {
        0x00, 0x00, 0x00, 0x00,  // 0: descriptor, filled by the worker
        0x00, 0x00, 0x00, 0x00,  // 4: reply request, filled by the worker
        0x00, 0x00, 0x00, 0x00,  // 8: counter, filled by the worker
        0x09, 0x00,              // flags: reply option 2 << 2, reply requested
        0x00,                    // command: keep-alive
        0x00, 0x00, 0x00,        // 15, 16
        0x00, 0x00,              // 18
    };
    uint8_t out[1472];
    ASSERT_EQ(BuildKeepAlive(out, 2), sizeof keepAlive);
    EXPECT_EQ(Built(out, sizeof keepAlive), Bytes(keepAlive));

    ASSERT_EQ(BuildEchoTest(out, 1472), 1472u);
    EXPECT_EQ(out[12], 0x01);  // flags: reply requested
    EXPECT_EQ(out[14], 0x00);  // command 0
    EXPECT_EQ(out[18], 0x20);  // 20,000
    EXPECT_EQ(out[19], 0x4E);
    EXPECT_EQ(out[20], 20);
    EXPECT_EQ(out[255], 255);
    EXPECT_EQ(out[256], 0);
    EXPECT_EQ(out[1471], 1471 % 256);
}

TEST(WireRequests, DmxOutputPacket) {
    uint8_t values[kDmxOutputValues];
    for (size_t i = 0; i < sizeof values; ++i) {
        values[i] = static_cast<uint8_t>(i + 0x40);
    }
    const uint8_t head[] = {
        0x00, 0x00, 0x00, 0x00,  // 0: descriptor, filled by the worker
        0x00, 0x00, 0x00, 0x00,  // 4: reply request, filled by the worker
        0x00, 0x00, 0x00, 0x00,  // 8: counter, filled by the worker
        0x05, 0x00,              // flags: reply option 1 << 2, reply requested
        0x0A,                    // command: memory write
        0x00, 0x00, 0x00,        // 15, 16
        0x00, 0x00,              // 18
        0x4C, 0x6C, 0x01, 0x20,  // 20: DMX output area
        0x40, 0x41, 0x42,        // 24: start code, channels 1, 2
    };
    uint8_t out[600];
    ASSERT_EQ(BuildDmxOutputPacket(out, 1, 0x20016C4C, values), 537u);
    EXPECT_EQ(Built(out, sizeof head), Bytes(head));
    EXPECT_EQ(out[536], values[512]);

    MemoryWriteRequest parsed;
    ASSERT_TRUE(ParseMemoryWriteRequest(out, 537, parsed));
    EXPECT_EQ(parsed.count, 513u);
}

TEST(WireRequests, SampleBlockHeadAndScrambledSamples) {
    PackedSample ring[200];
    for (int i = 0; i < 200; ++i) {
        ring[i] =
            PackSample(static_cast<uint16_t>(i), kSampleCentre, 0, 0, static_cast<uint8_t>(i));
    }
    ring[150] = PackSample(0xABC, 0x123, 0x10, 0x20, 0x30);
    SampleBlockHeader header;
    header.blockCounter = 7;
    header.timeMs = 0x01020304;
    header.samplesBefore = 1400;

    const auto& s = firmware::kSampleScramble;
    const uint8_t head[] = {
        0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0,  // no descriptor, reply request or counter
        0x00, 0x00,                                      // flags: no reply
        0x1E,                                            // command: sample block
        0x00, 0x00, 0x00,                                // 15, 16
        0x00, 0x00,                                      // 18
        0x07, 0x00, 0x00, 0x00,                          // 20: block counter
        0x04, 0x03, 0x02, 0x01,                          // 24: time
        0x78, 0x05, 0x00, 0x00,                          // 28: 1,400 samples sent before
        0x00, 0x00, 0x00, 0x00,                          // 32
        0xC8, 0x80, 0x1A, 0x06,                          // 36: 200 samples, 25,000 << 12
        0x00, 0x00, 0x00, 0x00,                          // 40
    };
    const uint8_t sample150[] = {
        static_cast<uint8_t>(0xBC ^ s[0]),  // X bits 0-7
        static_cast<uint8_t>(0x23 ^ s[1]),  // Y bits 0-7
        static_cast<uint8_t>(0x1A ^ s[2]),  // X bits 8-11, Y bits 8-11
        static_cast<uint8_t>(0x10 ^ s[3]),  // red
        static_cast<uint8_t>(0x20 ^ s[4]),  // green
        static_cast<uint8_t>(0x30 ^ s[5]),  // blue
    };
    // The ring wraps after sample 150: two spans, in order.
    uint8_t out[kSampleBlockLength];
    ASSERT_EQ(BuildSampleBlock(out, header, std::span(ring + 150, 50), std::span(ring, 150)),
              1244u);
    EXPECT_EQ(Built(out, sizeof head), Bytes(head));
    EXPECT_EQ(Built(out + 44, 6), Bytes(sample150));
    EXPECT_EQ(out[44 + 6 * 50 + 5], static_cast<uint8_t>(0 ^ s[5]));  // ring[0] follows ring[199]
    EXPECT_EQ(BuildSampleBlock(out, header, std::span(ring, 199), {}), 0u);

    PackedSample parsed[kSamplesPerBlock];
    SampleBlockHeader parsedHeader;
    ASSERT_TRUE(ParseSampleBlock(out, 1244, parsedHeader, parsed));
    EXPECT_EQ(parsedHeader.sampleCount, 200);
    EXPECT_EQ(SampleX(parsed[0]), 0xABC);
    EXPECT_EQ(SampleY(parsed[0]), 0x123);
    EXPECT_EQ(SampleBlue(parsed[199]), 149);
}

TEST(PackedSample, PacksTwelveBitCoordinatesAndColours) {
    const PackedSample sample = PackSample(0xABC, 0x123, 0x10, 0x20, 0x30);
    const uint8_t expected[6] = {0xBC, 0x23, 0x1A, 0x10, 0x20, 0x30};
    EXPECT_EQ(0, std::memcmp(sample.bytes, expected, 6));
    EXPECT_EQ(SampleX(sample), 0xABC);
    EXPECT_EQ(SampleY(sample), 0x123);
    EXPECT_EQ(SampleRed(sample), 0x10);
    EXPECT_EQ(SampleGreen(sample), 0x20);
}

}  // namespace
}  // namespace vorix::wire
