/*
 * Pins the byte layout of the discovery exchange from both ends: the request as built and parsed,
 * and the answer as parsed by the host and built on the device side. HandBuiltAnswer writes an
 * answer without calling the code under test, so parser and builder are each held to an
 * independent layout and not just to each other. The answer comes in two lengths, 88 bytes without
 * and 152 bytes with hardware id and name.
 */
#include <gtest/gtest.h>

#include <vector>

#include "devicelink/DiscoveryPacket.h"
#include "devicelink/FirmwareConstants.h"

namespace vorix {
namespace {

void Put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    // Lowest byte first, whatever the byte order of the machine running the test: 0x11223344 is
    // stored as 44 33 22 11.
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// An answer written field by field from the layout table.
std::vector<uint8_t> HandBuiltAnswer(size_t length) {
    std::vector<uint8_t> bytes(length, 0xEE);  // unread bytes carry junk
    bytes[22] = 0x25;                          // status high: flags 0x025 ...
    bytes[23] = 0x10;                          // ... state 1
    // Version and identity words travel XORed with this mask. XOR undoes itself, so applying the
    // mask again gives the plain value.
    const uint32_t mask = firmware::kIdentityMask;
    Put32(bytes, 32, 2018100100u ^ mask);  // firmware date
    Put32(bytes, 36, 7u ^ mask);           // second version word
    Put32(bytes, 40, 0x11111111u ^ mask);  // identity words 1..3
    Put32(bytes, 44, 0x22222222u ^ mask);
    Put32(bytes, 48, 0x33333333u ^ mask);
    if (length >= 152) {
        Put32(bytes, 52, 5);  // HardwareId
        for (int i = 0; i < 8; ++i) {
            bytes[56 + 2 * i] = static_cast<uint8_t>(i + 1);
            bytes[57 + 2 * i] = 0;
        }
        const char name[32] = "Stage-Left";
        std::copy(name, name + 32, bytes.begin() + 72);
    }
    return bytes;
}

TEST(DiscoveryPacket, RequestIsThirtyBytesAsTheDevicesExpect) {
    const uint8_t expected[30] = {
        0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // offsets 0..11 zero
        141,  0,                                   // u16 141
        2,                                         // command 2
        0,                                         // 0
        0,    0,    0, 0,                          // two u16 zero
        0x80, 0xA3,                                // answer port 41856
        0,    0,    0, 0, 0, 0, 0, 0,              // 22..29 zero
    };
    uint8_t request[30];
    BuildDiscoveryRequest(request);
    EXPECT_EQ(0, memcmp(request, expected, sizeof expected));
    uint16_t port = 0;
    ASSERT_TRUE(ParseDiscoveryRequest(request, sizeof request, port));
    // 41856 is 0xA380, sent low byte first as 80 A3 at offsets 20 and 21.
    EXPECT_EQ(port, 41856);
    EXPECT_FALSE(ParseDiscoveryRequest(request, 29, port));
}

TEST(DiscoveryPacket, LongAnswerGivesUnmaskedIdentityHardwareIdAndName) {
    const std::vector<uint8_t> answer = HandBuiltAnswer(152);
    FoundDevice device;
    ASSERT_TRUE(ParseDiscoveryAnswer(answer.data(), answer.size(), 0x0200007F, device));
    EXPECT_EQ(device.address, 0x0200007Fu);
    EXPECT_EQ(device.deviceFlags, 0x025u);
    EXPECT_EQ(device.state, 1);
    EXPECT_EQ(device.available, 1);
    EXPECT_EQ(device.versionWords[0], 2018100100u);
    EXPECT_EQ(device.versionWords[1], 7u);
    EXPECT_EQ(device.identity[0], 0x11111111u);
    EXPECT_EQ(device.identity[1], 0x22222222u);
    EXPECT_EQ(device.identity[2], 0x33333333u);
    EXPECT_EQ(device.hardwareId, 5);
    EXPECT_EQ(device.spare[7], 8u);
    EXPECT_STREQ(device.name, "Stage-Left");
}

TEST(DiscoveryPacket, AnswerLengthDecidesWhatIsRead) {
    FoundDevice device;
    // 88 is the shortest accepted answer and 151 is one byte short of the long form. From offset
    // 52 both carry 0xEE junk, so a parser that read the hardware id anyway would not give -1.
    for (size_t length : {88u, 151u}) {
        const std::vector<uint8_t> answer = HandBuiltAnswer(length);
        ASSERT_TRUE(ParseDiscoveryAnswer(answer.data(), answer.size(), 1, device)) << length;
        EXPECT_EQ(device.hardwareId, -1) << length;
        EXPECT_EQ(device.name[0], 0) << length;
    }
    // A marker that shows a rejected answer leaves the caller's record as it was.
    device.address = 77;
    const std::vector<uint8_t> tooShort = HandBuiltAnswer(87);
    EXPECT_FALSE(ParseDiscoveryAnswer(tooShort.data(), tooShort.size(), 1, device));
    EXPECT_EQ(device.address, 77u);  // untouched
}

TEST(DiscoveryPacket, BusyPatternMakesANetworkDeviceUnavailable) {
    struct Case {
        uint8_t flagsLow;
        uint8_t stateHigh;
        uint16_t available;
    };
    const Case cases[] = {
        {0x11, 0x10, 0},  // bit 0 and bit 4 set, bit 5 clear: busy
        {0x31, 0x10, 1},  // bit 5 set: not the busy pattern
        {0x01, 0x10, 1},  // bit 4 clear
        {0x00, 0x20, 0},  // DMX state is never "available"
    };
    // The two bytes form one word: 0x11 and 0x10 make 0x1011, with state 1 in the top four bits
    // and flags 0x011 below, which is the busy pattern.
    for (const Case& c : cases) {
        std::vector<uint8_t> answer = HandBuiltAnswer(88);
        answer[22] = c.flagsLow;
        answer[23] = c.stateHigh;
        FoundDevice device;
        ASSERT_TRUE(ParseDiscoveryAnswer(answer.data(), answer.size(), 1, device));
        EXPECT_EQ(device.available, c.available) << int(c.flagsLow) << " " << int(c.stateHigh);
    }
}

TEST(DiscoveryPacket, DeviceSideAnswerMatchesTheLayout) {
    DiscoveryAnswerFields fields;
    fields.statusHigh = 0x1025;
    fields.versionWords[0] = 2018100100u;
    fields.versionWords[1] = 7u;
    fields.identity[0] = 0x11111111u;
    fields.identity[1] = 0x22222222u;
    fields.identity[2] = 0x33333333u;
    fields.hardwareId = 5;
    for (int i = 0; i < 8; ++i) {
        fields.spare[i] = static_cast<uint16_t>(i + 1);
    }
    std::snprintf(fields.name, sizeof fields.name, "Stage-Left");
    uint8_t built[152];
    ASSERT_EQ(BuildDiscoveryAnswer(built, fields, true), 152u);
    std::vector<uint8_t> expected = HandBuiltAnswer(152);
    // Bytes nobody reads are zero in what a device sends.
    for (size_t i = 0; i < expected.size(); ++i) {
        // What counts as read is the status word at 22 to 23 and the block from 32 to 103:
        // version, identity, hardware id, the eight spare words and the name. Junk elsewhere
        // becomes zero before the comparison.
        const bool read = (i >= 22 && i < 24) || (i >= 32 && i < 104);
        if (!read) {
            expected[i] = 0;
        }
    }
    EXPECT_EQ(0, memcmp(built, expected.data(), 152));
    EXPECT_EQ(BuildDiscoveryAnswer(built, fields, false), 88u);
}

}  // namespace
}  // namespace vorix
