/*
 * Pins the exact text shown for a device: its list entry, the name and sentence of its stand-alone
 * mode, the firmware information and the table of DMX input. The expected strings are written out
 * in full, so spacing, digit case and line ends count as much as the values. FirmwareInfoText ties
 * the parts together, since it puts the mode sentence in front of its lines when the state is a
 * stand-alone one. The DMX tests compare whole rows cut out by their fixed length.
 */
#include "shell/DeviceTexts.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "maintenance/DeviceInfoText.h"
#include "platform/NetInterfaces.h"

namespace vorix::shell {
namespace {

using maintenance::FirmwareInfoText;
using maintenance::StandAloneModeName;
using maintenance::StandAloneModeSentence;

// Gives an address in the numeric form that the slot and DeviceEntryText take, so the tests depend
// on ParseIpv4 for the byte order and do not fix it themselves.
uint32_t Ip(const char* dotted) {
    return ParseIpv4(dotted).value();
}

TEST(DeviceEntryText, NameWhenSetPositionAndAddressAlways) {
    // Bytes 0 to 31 hold 'A' with no terminator among them, and "XYZ" with its zero fills bytes 32
    // to 35. Code that ignored the 32-byte limit would show 35 characters, yet still stop inside
    // the buffer.
    char unterminated[40];
    std::memset(unterminated, 'A', 32);
    std::strcpy(unterminated + 32, "XYZ");  // must not show: the name field ends at 32 bytes
    struct Case {
        int position;
        const char* name;
        const char* address;
        std::string expected;
    };
    // Positions count from 0 and are shown from 1, so 15 gives "16". Without a name the colon and
    // the space before the @ go too: position 2 gives "3@", not "3: @".
    const Case cases[] = {
        {0, "Stage Left", "198.18.1.20", "1:Stage Left @198.18.1.20"},
        {15, "X", "198.19.0.7", "16:X @198.19.0.7"},
        {2, "", "198.19.0.7", "3@198.19.0.7"},
        // Erased flash: 0xFF in the first byte means no name, whatever follows.
        {1, "\xFF\xFF\xFF\xFF", "198.18.200.1", "2@198.18.200.1"},
        {1, "\xFFName", "198.18.200.1", "2@198.18.200.1"},
        {4, unterminated, "255.255.255.255", "5:" + std::string(32, 'A') + " @255.255.255.255"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceEntryText(c.position, c.name, Ip(c.address)), c.expected)
            << "position " << c.position << ", name " << c.name;
    }
}

TEST(StandAloneMode, NamesOfTheStandAloneStatesOnly) {
    const std::pair<int, const char*> named[] = {
        {2, "DMX"},
        {3, "Sound-to-Light"},
        {6, "Demo"},
        {8, "ILDA Bridge Transmitter"},
        {9, "ILDA Bridge Receiver"},
        {11, "ILDA THRU"},
        {13, "ILDA Bridge Transmitter (PC)"},
    };
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    // Running through every byte value also proves that the 249 states outside the table give no
    // name.
    for (int state = 0; state <= 255; ++state) {
        std::optional<std::string> expected;
        for (const auto& [namedState, name] : named) {
            if (namedState == state) {
                expected = name;
            }
        }
        EXPECT_EQ(StandAloneModeName(static_cast<uint8_t>(state)), expected) << "state " << state;
    }
    EXPECT_EQ(StandAloneModeSentence("Sound-to-Light"),
              "Actual operating mode: Sound-to-Light. Press button to switch to network mode for "
              "manual control.");
}

TEST(FirmwareInfoText, AllLinesLedByTheModeSentenceInStandAloneModes) {
    auto slot = std::make_unique<DeviceSlot>();
    slot->connection.ipAddress = Ip("198.18.1.20");
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0xC3, 0x0D, 0xFE};
    std::memcpy(slot->device.hardwareAddress, mac, sizeof mac);
    slot->device.info.bootLoaderDate = 2017050301;
    slot->device.info.applicationDate = 2019120501;
    // The identity words print as eight hex digits each, so the leading zeros of 0x0012ABCD and
    // 0x00000001 must survive.
    slot->device.info.identity[0] = 0x0012ABCD;
    slot->device.info.identity[1] = 0xDEADBEEF;
    slot->device.info.identity[2] = 0x00000001;
    // A negative value shows that the hardware ID is printed as a signed decimal: -1, not
    // 4294967295.
    slot->device.info.hardwareId = -1;

    slot->device.deviceState = 1;  // network mode: no sentence
    EXPECT_EQ(FirmwareInfoText(*slot),
              "IP Adress: 198.18.1.20\r\n"
              "MAC Adress: 00:1A:2B:C3:0D:FE\r\n"
              "Bootloader: 2017050301\r\n"
              "Firmware: 2019120501\r\n"
              "Interface ID: 0012ABCD:DEADBEEF:00000001\r\n"
              "Hardware-ID: -1\r\n");

    slot->device.deviceState = 8;
    slot->device.info.hardwareId = 5;
    // The sentence runs straight into the first line with no line break between them, and the
    // remaining lines keep the same form as in network mode.
    EXPECT_EQ(FirmwareInfoText(*slot),
              "Actual operating mode: ILDA Bridge Transmitter. Press button to switch to network "
              "mode for manual control."
              "IP Adress: 198.18.1.20\r\n"
              "MAC Adress: 00:1A:2B:C3:0D:FE\r\n"
              "Bootloader: 2017050301\r\n"
              "Firmware: 2019120501\r\n"
              "Interface ID: 0012ABCD:DEADBEEF:00000001\r\n"
              "Hardware-ID: 5\r\n");
}

// Every row: " NNN:  " (7) + 16 × "XX " (48) + "  " (2) + "\r\n" (2).
constexpr size_t kRowLength = 59;

TEST(DmxInputText, ThirtyTwoRowsOfChannelsOneTo512) {
    // One byte for the start code plus 512 channels, so the index into the buffer is the channel
    // number.
    std::vector<uint8_t> input(513);
    input[0] = 0xCC;  // start code, not a channel
    for (size_t channel = 1; channel <= 512; ++channel) {
        // The cast keeps the low byte: channel 256 holds 00, channel 497 holds F1 and channel 512
        // holds 00 again, which is why the last row ends in 00.
        input[channel] = static_cast<uint8_t>(channel);
    }
    const std::string text = DmxInputText(input.data(), input.size());
    ASSERT_EQ(text.size(), 32 * kRowLength);
    EXPECT_EQ(text.substr(0, kRowLength),
              " 001:  01 02 03 04 05 06 07 08   09 0A 0B 0C 0D 0E 0F 10 \r\n");
    // Row r, counted from 0, starts at channel 16 * r + 1: row 1 at 17 and row 31 at 497.
    EXPECT_EQ(text.substr(kRowLength, kRowLength),
              " 017:  11 12 13 14 15 16 17 18   19 1A 1B 1C 1D 1E 1F 20 \r\n");
    EXPECT_EQ(text.substr(31 * kRowLength),
              " 497:  F1 F2 F3 F4 F5 F6 F7 F8   F9 FA FB FC FD FE FF 00 \r\n");
}

TEST(DmxInputText, ChannelsBeyondTheLengthReadAsZero) {
    // length counts the bytes of input, start code included (as ReadDmxInput returns it).
    std::vector<uint8_t> input(1024, 0x77);
    input[0] = 0xCC;
    input[1] = 0x11;
    input[2] = 0x22;
    const std::string zeroRow = "00 00 00 00 00 00 00 00   00 00 00 00 00 00 00 00 \r\n";

    // Three bytes are the start code and channels 1 and 2. Channel 3 onwards must print 00
    // although the buffer holds 0x77 there, so a read past the length would show.
    std::string text = DmxInputText(input.data(), 3);
    ASSERT_EQ(text.size(), 32 * kRowLength);
    EXPECT_EQ(text.substr(0, kRowLength),
              " 001:  11 22 00 00 00 00 00 00   00 00 00 00 00 00 00 00 \r\n");
    EXPECT_EQ(text.substr(31 * kRowLength), " 497:  " + zeroRow);

    // With length 0 even channel 1 is beyond the input, so the 0x11 still in the buffer must not
    // appear.
    text = DmxInputText(input.data(), 0);
    ASSERT_EQ(text.size(), 32 * kRowLength);
    EXPECT_EQ(text.substr(0, kRowLength), " 001:  " + zeroRow);

    // More input than 512 channels: still 32 rows, ending with channel 512.
    text = DmxInputText(input.data(), input.size());
    ASSERT_EQ(text.size(), 32 * kRowLength);
    // substr without a count runs to the end of the text, so this also proves that nothing follows
    // channel 512.
    EXPECT_EQ(text.substr(31 * kRowLength),
              " 497:  77 77 77 77 77 77 77 77   77 77 77 77 77 77 77 77 \r\n");
}

}  // namespace
}  // namespace vorix::shell
