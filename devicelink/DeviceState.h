#pragma once
#include <cstdint>

namespace vorix {

// Operating state a device reports in every reply header and discovery answer (4 bits).
enum DeviceState : uint8_t {
    kStateNone = 0,
    kStateNetwork = 1,
    kStateDmx = 2,
    kStateSoundToLight = 3,
    kStateDemo = 6,
    kStateIldaBridgeTransmitter = 8,
    kStateIldaBridgeReceiver = 9,
    kStateIldaThru = 11,
    kStateSampler = 13,
    kStateExpert = 14,
};

// FirmwareKind of the information reply.
inline constexpr uint32_t kFirmwareBootLoader = 11111;
inline constexpr uint32_t kFirmwareApplication = 22222;

// States in which a device runs on its own and is usable without the ready flag.
inline bool IsStandAloneState(uint32_t state) {
    switch (state) {
        case kStateDmx:
        case kStateSoundToLight:
        case kStateDemo:
        case kStateIldaBridgeTransmitter:
        case kStateIldaBridgeReceiver:
        case kStateIldaThru:
            return true;
        default:
            return false;
    }
}

}  // namespace vorix
