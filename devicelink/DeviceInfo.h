#pragma once
#include <cstdint>

namespace vorix {

// A discovered device as ListDevices reports it (256 bytes, 64 words). A DeviceFilter has the
// same layout; a zero word or an empty name means "any".
struct DeviceInfo {
    uint32_t key;                // identity word 1 ^ word 3 ^ the firmware key constant
    uint32_t available;          // 0 or 1; in a filter: available flag + 1
    uint32_t address;            // IPv4, network byte order: all OpenDevice needs
    uint32_t maskedIdentity[3];  // identity words as they travel
    int32_t hardwareId;          // filled only when details were asked for
    uint32_t versionWords[2];    // unmasked; a filter asks for at least these
    char name[32];               // filled only when details were asked for; a filter's pattern
    uint32_t unused[47];
};
static_assert(sizeof(DeviceInfo) == 256);

using DeviceFilter = DeviceInfo;

}  // namespace vorix
