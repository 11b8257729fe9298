/*
 * Derives the values that follow from the running firmware and its date, and builds default
 * settings that differ by device number.
 */
#include "devsim/SimDeviceConfig.h"

#include <arpa/inet.h>

#include <cstdio>

#include "devicelink/DeviceState.h"

namespace vorix::devsim {

uint32_t RunningFirmwareDate(const SimDeviceConfig& config) {
    return config.firmware == RunningFirmware::BootLoader ? config.bootLoaderDate
                                                          : config.applicationDate;
}

uint32_t FirmwareKindValue(RunningFirmware firmware) {
    return firmware == RunningFirmware::BootLoader ? kFirmwareBootLoader : kFirmwareApplication;
}

// Besides the two exact dates, everything later than 2012060999 gets 32 bytes: 2012031000 gives
// 32, 2012031200 gives 24 and 2012061000 gives 32.
uint16_t ReplyHeaderLengthForDate(uint32_t firmwareDate) {
    if (firmwareDate == 2012031000u || firmwareDate == 2012031100u || firmwareDate > 2012060999u) {
        return 32;
    }
    return 24;
}

SimDeviceConfig DefaultDeviceConfig(unsigned index) {
    SimDeviceConfig config;
    config.address = htonl(0x7F000000u | ((index + 1) & 0xFFu));  // 127.0.0.(index + 1)
    // The index enters the second and third words, so devices with different indexes do not share
    // an identity.
    config.identity = {0x56534D00u, 0x20240000u + index, index};
    config.name = "VorixSim-" + std::to_string(index);
    config.connectionKeyWord = static_cast<uint16_t>(0x5A00u + index);
    return config;
}

std::string FormatIdentity(const std::array<uint32_t, 3>& identity) {
    char text[32];
    // Three groups of eight digits, two colons and the terminator need 27 of the 32 bytes.
    std::snprintf(text, sizeof text, "%08X:%08X:%08X", identity[0], identity[1], identity[2]);
    return text;
}

}  // namespace vorix::devsim
