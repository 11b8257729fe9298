/*
 * Checks how devsim arguments become a list of device configurations plus host settings. The first
 * test sets device keys to distinctive values and reads each back from the parsed result. The
 * second covers what is filled in when devices are only counted or not mentioned at all, and the
 * third feeds in arguments that must be refused with a message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devsim/CommandLine.h"
#include "platform/NetInterfaces.h"

namespace vorix::devsim {
namespace {

// Comparing dotted text keeps the expectations independent of how the address is stored as a
// number.
std::string Address(const SimDeviceConfig& config) {
    return FormatIpv4(config.address);
}

TEST(DevsimCommandLine, ReadsEveryDeviceKey) {
    CommandLine commandLine;
    std::string error;
    // The adjacent literals join into one argument, so the whole device description is a single
    // comma-separated value. The options after it cover both spellings, with the value behind an
    // equals sign and as the next argument.
    ASSERT_TRUE(ParseCommandLine(
        {"--device",
         "address=127.0.0.7,name=Stage-Left,identity=0A0B0C0D:11223344:55667788,state=dmx,"
         "flags=0x011,firmware=boot-loader,app-date=2016081100,boot-date=2012022600,"
         "hardware-kind=1,companion=300,hardware-id=-1,colours=6,ram-address=0x20002000,"
         "answer=short",
         "--discovery-address=127.0.0.1", "--play-log", "/tmp/plays.txt"},
        commandLine, error))
        << error;
    ASSERT_EQ(commandLine.devices.size(), 1u);
    const SimDeviceConfig& device = commandLine.devices[0];
    EXPECT_EQ(Address(device), "127.0.0.7");
    EXPECT_EQ(device.name, "Stage-Left");
    EXPECT_EQ(device.identity, (std::array<uint32_t, 3>{0x0A0B0C0Du, 0x11223344u, 0x55667788u}));
    // The state was given by name: dmx stands for the number 2.
    EXPECT_EQ(device.state, 2);
    EXPECT_EQ(device.deviceFlags, 0x011);
    EXPECT_EQ(device.firmware, RunningFirmware::BootLoader);
    EXPECT_EQ(device.applicationDate, 2016081100u);
    EXPECT_EQ(device.bootLoaderDate, 2012022600u);
    EXPECT_EQ(device.hardwareKind, 1);
    EXPECT_EQ(device.companionValue, 300);
    EXPECT_EQ(device.hardwareId, -1);
    EXPECT_EQ(device.colourChannels, 6);
    EXPECT_EQ(device.ramStagingAddress, 0x20002000u);
    EXPECT_EQ(device.answer, AnswerForm::Short);
    EXPECT_EQ(FormatIpv4(commandLine.host.discoveryAddress), "127.0.0.1");
    EXPECT_EQ(commandLine.playLog, "/tmp/plays.txt");
}

TEST(DevsimCommandLine, DefaultDevicesTakeFreeAddressesAndDistinctIdentities) {
    CommandLine commandLine;
    std::string error;
    ASSERT_TRUE(
        ParseCommandLine({"--count", "3", "--device", "address=127.0.0.3"}, commandLine, error))
        << error;
    ASSERT_EQ(commandLine.devices.size(), 4u);
    EXPECT_EQ(Address(commandLine.devices[0]), "127.0.0.3");
    EXPECT_EQ(Address(commandLine.devices[1]), "127.0.0.2");
    EXPECT_EQ(Address(commandLine.devices[2]), "127.0.0.4");
    EXPECT_EQ(Address(commandLine.devices[3]), "127.0.0.5");
    // The number in a default name is the position in the whole list, counted from 1, so the third
    // counted device is number 4.
    EXPECT_EQ(commandLine.devices[3].name, "VorixSim-4");
    for (size_t i = 0; i < 4; ++i) {
        for (size_t j = i + 1; j < 4; ++j) {
            EXPECT_NE(commandLine.devices[i].identity, commandLine.devices[j].identity);
        }
    }

    CommandLine none;
    // Without arguments there is still one default device, although an explicit count of 0 is
    // refused below.
    ASSERT_TRUE(ParseCommandLine({}, none, error));
    ASSERT_EQ(none.devices.size(), 1u);
    EXPECT_EQ(Address(none.devices[0]), "127.0.0.2");
    EXPECT_EQ(none.devices[0].name, "VorixSim-1");
    EXPECT_EQ(FormatIpv4(none.host.discoveryAddress), "0.0.0.0");
}

TEST(DevsimCommandLine, RejectsWhatItDoesNotUnderstand) {
    // Only failure and a non-empty message are checked, not which rule refused the row, so each
    // row should be wrong in just one way. In the last row, for example, both devices are valid
    // alone and only the shared address is at fault.
    const std::vector<std::vector<std::string>> bad = {
        {"--frobnicate"},
        {"--count"},
        {"--count", "-1"},
        {"--count", "254"},
        {"--count", "0"},
        {"--discovery-address", "localhost"},
        {"--play-log"},
        {"--device", ""},
        {"--device", "name"},
        {"--device", "colour=3"},
        {"--device", "address=127.0.0.256"},
        {"--device", "address=0.0.0.0"},
        {"--device", "identity=1:2"},
        {"--device", "identity=1:2:3:4"},
        {"--device", "identity=1:2:123456789"},
        {"--device", "identity=1:2:xyz"},
        {"--device", "state=16"},
        {"--device", "flags=0x1000"},
        {"--device", "firmware=app"},
        {"--device", "app-date=20181001"},
        {"--device", "boot-date=2018100100x"},
        {"--device", "hardware-kind=3"},
        {"--device", "companion=65536"},
        {"--device", "hardware-id=five"},
        {"--device", "colours=0"},
        {"--device", "answer=medium"},
        {"--device", "name=" + std::string(33, 'n')},
        {"--device", "address=127.0.0.2", "--device", "address=127.0.0.2"},
    };
    for (const std::vector<std::string>& arguments : bad) {
        // Fresh objects for each row, so a message left by an earlier row cannot satisfy the check
        // for a non-empty error.
        CommandLine commandLine;
        std::string error;
        // The last argument identifies the failing row in the output; back() needs every row to
        // hold at least one argument.
        EXPECT_FALSE(ParseCommandLine(arguments, commandLine, error)) << arguments.back();
        EXPECT_FALSE(error.empty()) << arguments.back();
    }
}

}  // namespace
}  // namespace vorix::devsim
