/*
 * Checks how a device's information reply is turned into the settings used for talking to it. The
 * first tests probe single rules, most of which depend on the firmware date, at the dates where
 * their answer changes. The later ones run the whole path: HandReply lays out raw bytes,
 * wire::ParseInfoReply splits them into fields, and InterpretInfoReply applies the rules and fills
 * an InfoProfile. Parsing has to succeed first, so those tests stop at once if it does not.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "devicelink/ByteOrder.h"
#include "devicelink/CommandResults.h"
#include "devicelink/DeviceInfoRules.h"
#include "devicelink/FirmwareConstants.h"
#include "devicelink/InfoPackets.h"

namespace vorix {
namespace {

// Spelled out as numbers and also written into the replies below, so these tests fail if the rules
// start to compare with other values.
constexpr uint32_t kBootLoader = 11111;
constexpr uint32_t kApplication = 22222;

TEST(CommandsInfoRules, SupportedFirmwareByKindAndDate) {
    struct Case {
        uint32_t kind;
        uint32_t date;
        bool supported;
    };
    const Case cases[] = {
        {kBootLoader, 2012031000, true},   // listed boot loader
        {kBootLoader, 2018100100, true},   // last listed date
        {kApplication, 2016081100, true},  // listed application
        {kApplication, 2021030501, true},  // unlisted application ending in 01
        {kApplication, 2021030502, true},  // ... and in 02
        {kApplication, 2021030503, false},
        {kApplication, 2021030500, false},
        {kBootLoader, 2021030501, false},  // the 01/02 rule is for applications only
        {33333, 2018100100, false},        // unknown FirmwareKind, listed date
        {0, 2012031000, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSupportedFirmware(c.kind, c.date), c.supported) << c.kind << " " << c.date;
    }
    EXPECT_EQ(DecisiveFirmwareDate(kBootLoader, 1, 2), 1u);
    EXPECT_EQ(DecisiveFirmwareDate(kApplication, 1, 2), 2u);
    // A kind that is neither boot loader nor application is judged by the application date.
    EXPECT_EQ(DecisiveFirmwareDate(0, 1, 2), 2u);
}

TEST(CommandsInfoRules, ReplyHeaderFormatFollowsTheDateOrKeepsTheCurrentOne) {
    const ReplyHeaderFormat shortHeader{24, 0};
    const ReplyHeaderFormat longHeader{32, 1};
    struct Case {
        uint32_t date;
        ReplyHeaderFormat current;
        ReplyHeaderFormat expected;
    };
    // The rows for dates with a rule start from the opposite format, so keeping the current one
    // would fail them. The dates without a rule include close neighbours: 2012060999 lies just
    // below 2012061000, and 2011011101 just above 2011011100, which shows that the short header
    // belongs to that exact date and not to a range around it.
    const Case cases[] = {
        {2011011100, longHeader, shortHeader},  {2012022600, longHeader, shortHeader},
        {2012031000, shortHeader, longHeader},  {2012031100, shortHeader, longHeader},
        {2012061000, shortHeader, longHeader},  {2018100100, shortHeader, longHeader},
        {2012060999, shortHeader, shortHeader},  // no rule: keep
        {2012060999, longHeader, longHeader},   {2012030000, longHeader, longHeader},
        {2011011101, shortHeader, shortHeader},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplyHeaderFormatForDate(c.date, c.current), c.expected) << c.date;
    }
}

TEST(CommandsInfoRules, CpuTemperatureInTenthsOfADegree) {
    struct Case {
        uint16_t raw;
        int16_t tenths;
    };
    // ((raw * 33000 >> 12) - 7600) * 10 / 25 + 250, worked by hand.
    const Case cases[] = {
        {1024, 510},    // 8250 -> 650 -> 260 -> 51.0 degrees
        {0, -2790},     // -7600 -> -3040
        {4095, 10406},  // 32991 -> 25391 -> 10156
        {943, 249},     // 7597 -> -3 -> -30 / 25 truncates to -1
    };
    for (const Case& c : cases) {
        // The subtraction has to be signed, as raw values below about 943 give a negative
        // difference. Division truncates toward zero, so raw 943 gives 250 - 1 = 249, where
        // rounding down would give 248. The product needs 32 bits: 4095 * 33000 is 135135000.
        EXPECT_EQ(CpuTemperatureTenths(c.raw), c.tenths) << c.raw;
    }
}

TEST(CommandsInfoRules, HardwareIdAndColourChannelsDependOnTheDate) {
    EXPECT_EQ(HardwareIdForDate(2014082200, 7), -1);
    EXPECT_EQ(HardwareIdForDate(2014082201, 7), 7);
    struct Case {
        uint32_t date;
        int32_t hardwareId;
        uint8_t channelByte;
        uint8_t channels;
    };
    // The first and fourth rows differ only in the date, by one, and the answer moves from 3 to 6:
    // first HardwareId 4 decides, then the low half of 0x36. In 0xF3 the high half is ignored,
    // which leaves 3.
    const Case cases[] = {
        {2018091701, 4, 0x36, 3},   // before the byte exists: HardwareId 4 means 3 channels
        {2018091701, 5, 0x33, 6},   // any other HardwareId: 6
        {2014082200, -1, 0x33, 6},  // not reported
        {2018091702, 4, 0x36, 6},   // from then the low 4 bits count
        {2020010101, 1, 0xF3, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColourChannelCount(c.date, c.hardwareId, c.channelByte), c.channels) << c.date;
    }
}

TEST(CommandsInfoRules, HardwareAddressAndConnectionKey) {
    uint8_t address[6];
    HardwareAddressFromIdentity(0x11223344, 0x01020304, address);
    // The last four bytes are the second word shifted left by four bits, high byte first:
    // 0x01020304 becomes 0x10203040.
    const uint8_t expected[6] = {0x02, 0x02, 0x10, 0x20, 0x30, 0x40};
    EXPECT_EQ(std::vector<uint8_t>(address, address + 6),
              std::vector<uint8_t>(expected, expected + 6));

    const XteaKey packetKey{0xA1A1A1A1, 2, 3, 4};
    // Only the first word of the packet key survives; 2, 3 and 4 are replaced by the other
    // arguments in order. The 16-bit word is widened with zeros to 0x0000BEEF.
    const XteaKey key = AssembleConnectionKey(packetKey, 0xCAFEF00D, 0x12345678, 0xBEEF);
    EXPECT_EQ(key, (XteaKey{0xA1A1A1A1, 0xCAFEF00D, 0x12345678, 0x0000BEEF}));
}

// An information reply written field by field at the payload offsets of the layout.
std::vector<uint8_t> HandReply(size_t length, size_t headerLength, uint32_t kind, uint32_t bootDate,
                               uint32_t appDate) {
    std::vector<uint8_t> d(length, 0);
    // Offsets count from the end of the header, so the same writes serve both header lengths. The
    // short replies, 124 - 24 and 132 - 32, leave 100 payload bytes, and the last write, at offset
    // 98, still fits.
    uint8_t* p = d.data() + headerLength;
    PutU32(p + 0, bootDate);
    PutU32(p + 4, appDate);
    PutU32(p + 8, kind);
    // XOR with the same mask undoes itself, so the tests expect the plain values back in the
    // profile's identity.
    PutU32(p + 24, 0x11223344 ^ firmware::kIdentityMask);  // identity word 1
    PutU32(p + 28, 0x55667788 ^ firmware::kIdentityMask);
    PutU32(p + 32, 0x01020304 ^ firmware::kIdentityMask);  // identity word 3
    PutU32(p + 36, 0x20000000);                            // RAM address
    PutU16(p + 44, 0xBEEF);                                // connection key word
    PutU32(p + 68, 0x68686868);                            // further value
    PutU16(p + 72, 0x7272);                                // device value 0
    PutU32(p + 90, 4);                                     // HardwareId
    p[94] = 0x35;                                          // 5 colour channels
    p[98] = 0x01;                                          // DMX port mode
    // These offsets also exist in the short replies, where they stay zero. The tests expect
    // defaults there, such as hardware kind 1, so the reply's length must decide whether the
    // fields are read, not their content.
    if (length == 232) {
        PutU32(p + 52, 0x01230002);  // hardware kind 2, companion 0x0123
        PutU32(p + 56, 0x2001F000);  // stream area
        PutU16(p + 60, 1024);        // raw temperature
        PutU16(p + 64, 0x0709);      // configuration bytes 9, 7
    }
    return d;
}

TEST(CommandsInfoRules, ExtendedReplyOfNewFirmwareFillsEveryField) {
    const std::vector<uint8_t> d = HandReply(232, 32, kApplication, 2012031000, 2021030501);
    wire::InfoReply reply;
    ASSERT_TRUE(wire::ParseInfoReply(d.data(), d.size(), reply));
    const XteaKey packetKey = firmware::kPacketKeyWords;
    // The current format passed in is the short one; the application date has to replace it with
    // {32, 1}.
    const InfoProfile p = InterpretInfoReply(reply, {24, 0}, 0x00ABCDEF, packetKey);

    EXPECT_EQ(p.result, kInfoSupported);
    EXPECT_EQ(p.firmwareDate, 2021030501u);
    EXPECT_EQ(p.header, (ReplyHeaderFormat{32, 1}));
    EXPECT_EQ(p.hardwareKind, 2);
    EXPECT_EQ(p.companionValue, 0x0123);
    EXPECT_EQ(p.deviceClockHz, 28000000u);
    EXPECT_EQ(p.streamAreaAddress, 0x2001F000u);
    EXPECT_TRUE(p.temperatureReported);
    EXPECT_EQ(p.cpuTemperature, 510);
    EXPECT_EQ(p.configurationBytes[0], 9);
    EXPECT_EQ(p.configurationBytes[1], 7);
    EXPECT_EQ(p.identity[0], 0x11223344u);
    EXPECT_EQ(p.identity[2], 0x01020304u);
    EXPECT_EQ(p.hardwareId, 4);
    EXPECT_EQ(p.colourChannelCount, 5);
    EXPECT_TRUE(p.extraValueReported);
    EXPECT_TRUE(p.bufferedStreaming);
    EXPECT_EQ(p.dmxPortMode, 1);
    const uint8_t address[6] = {0x02, 0x02, 0x10, 0x20, 0x30, 0x40};
    EXPECT_EQ(std::vector<uint8_t>(p.hardwareAddress, p.hardwareAddress + 6),
              std::vector<uint8_t>(address, address + 6));
    // Identity word 3 enters the key as it travelled, masked.
    EXPECT_EQ(p.connectionKey,
              (XteaKey{packetKey[0], 0x01020304 ^ firmware::kIdentityMask, 0x00ABCDEF, 0xBEEF}));
}

TEST(CommandsInfoRules, ShortReplyOfOldFirmwareKeepsTheDefaults) {
    // Boot loader 2012091600 running: listed, but too old for every optional field.
    const std::vector<uint8_t> d = HandReply(124, 24, kBootLoader, 2012091600, 2021030503);
    wire::InfoReply reply;
    ASSERT_TRUE(wire::ParseInfoReply(d.data(), d.size(), reply));
    const InfoProfile p = InterpretInfoReply(reply, {24, 0}, 1, firmware::kPacketKeyWords);

    // The application date 2021030503 would be refused, but the boot loader is running, so its own
    // listed date decides.
    EXPECT_EQ(p.result, kInfoSupported);
    EXPECT_EQ(p.firmwareDate, 2012091600u);
    // The format follows from the date 2012091600, although this reply itself was laid out with a
    // 24-byte header.
    EXPECT_EQ(p.header, (ReplyHeaderFormat{32, 1}));
    EXPECT_EQ(p.hardwareKind, 1);
    EXPECT_EQ(p.companionValue, 256);
    EXPECT_EQ(p.deviceClockHz, 24000000u);
    EXPECT_EQ(p.streamAreaAddress, 0x20005C90u);
    EXPECT_FALSE(p.temperatureReported);
    EXPECT_EQ(p.configurationBytes[0], 4);
    EXPECT_EQ(p.configurationBytes[1], 2);
    // HandReply did write HardwareId 4, channel byte 0x35 and port mode 1 into this reply. The
    // date is older than those fields, so they must be ignored: HardwareId becomes -1, which in
    // turn gives 6 channels, and the port mode stays at 2.
    EXPECT_EQ(p.hardwareId, -1);
    EXPECT_EQ(p.colourChannelCount, 6);
    EXPECT_FALSE(p.extraValueReported);
    EXPECT_FALSE(p.bufferedStreaming);
    EXPECT_EQ(p.dmxPortMode, 2);
}

TEST(CommandsInfoRules, UnsupportedApplicationIsStillInterpreted) {
    const std::vector<uint8_t> d = HandReply(132, 32, kApplication, 2012031000, 2021030503);
    wire::InfoReply reply;
    ASSERT_TRUE(wire::ParseInfoReply(d.data(), d.size(), reply));
    const InfoProfile p = InterpretInfoReply(reply, {24, 0}, 1, firmware::kPacketKeyWords);
    // Refusal is reported only through the result; the other fields are still filled by date. This
    // date is late enough for the channel byte, so 0x35 gives 5 channels.
    EXPECT_EQ(p.result, kInfoUnsupportedFirmware);
    EXPECT_EQ(p.header, (ReplyHeaderFormat{32, 1}));
    EXPECT_EQ(p.hardwareKind, 1);  // no extended fields in 132 bytes
    EXPECT_EQ(p.colourChannelCount, 5);
}

}  // namespace
}  // namespace vorix
