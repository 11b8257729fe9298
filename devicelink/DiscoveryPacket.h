#pragma once
#include <cstddef>
#include <cstdint>

#include "devicelink/FirmwareConstants.h"

namespace vorix {

inline constexpr size_t kDiscoveryRequestLength = 30;
inline constexpr size_t kDiscoveryAnswerShortLength = 88;
inline constexpr size_t kDiscoveryAnswerLongLength = 152;
inline constexpr uint8_t kDiscoveryCommand = 2;

// One device that answered a discovery request.
struct FoundDevice {
    uint32_t address = 0;  // source of the answer, network byte order; 0 = free entry
    uint32_t deviceFlags = 0;
    uint16_t state = 0;      // DeviceState
    uint16_t available = 0;  // 1 = network mode and not busy
    uint32_t versionWords[2] = {};
    uint32_t identity[3] = {};  // unmasked: the DeviceId
    int32_t hardwareId = -1;    // -1 when the answer was the short form
    uint32_t spare[8] = {};
    char name[32] = {};  // not necessarily terminated
};

// What a device puts into its answer (identity words unmasked; masking is done here).
struct DiscoveryAnswerFields {
    uint16_t statusHigh = 0;  // bits 0-11 device flags, bits 12-15 DeviceState
    uint32_t versionWords[2] = {};
    uint32_t identity[3] = {};
    int32_t hardwareId = -1;
    uint16_t spare[8] = {};
    char name[32] = {};
};

// Busy pattern of the device flags: bit 0 set, bit 4 set, bit 5 clear.
inline bool IsBusyPattern(uint32_t deviceFlags) {
    return (deviceFlags & 0x31u) == 0x11u;
}

// Writes the 30-byte request that asks devices to answer to answerPort.
void BuildDiscoveryRequest(uint8_t* out, uint16_t answerPort = firmware::kDiscoveryAnswerPort);

// Device side: true when the datagram is a discovery request; answerPort is where the answer
// must go (the discovery answer port when the request names none).
bool ParseDiscoveryRequest(const uint8_t* datagram, size_t length, uint16_t& answerPort);

// Fills device from an answer of at least 88 bytes that came from sourceAddress; false (device
// untouched) for a shorter datagram. Answers of 152 bytes or more carry HardwareId and name.
bool ParseDiscoveryAnswer(const uint8_t* datagram, size_t length, uint32_t sourceAddress,
                          FoundDevice& device);

// Device side: writes the short (88-byte) or long (152-byte) answer; returns its length.
size_t BuildDiscoveryAnswer(uint8_t* out, const DiscoveryAnswerFields& fields, bool longForm);

}  // namespace vorix
