#pragma once
#include <cstdint>

namespace vorix {

// Caller-side record of the control command (mode switches, shutter, identify, DMX input,
// sampler modes). Fields are named after their record offsets' meaning; fieldNN are sent as
// given without meaning on this side. Zero means "not asked for".
struct ControlRecord {
    uint16_t networkMode = 0;       // 0: 1 enter network mode, 0xFFFF at close
    uint32_t dmxAuxAddress = 0;     // 4
    uint32_t dmxOutputAddress = 0;  // 8
    uint16_t dmxAuxSize = 0;        // 12: 516 at start-up, 513 for DMX input, 0xFFFF at close
    uint16_t dmxOutputSize = 0;     // 14: 513, 0xFFFF at close
    uint16_t field16 = 0;           // 16: 254 on hardware kind 2 at start-up
    uint16_t targetState = 0;       // 18: DeviceState to switch to, 0xFFFF follow DIP switches
    uint16_t field20 = 0;           // 20
    uint16_t shutter = 0;           // 22: 2 on, 1 off, 0x102 start-up, 0x200 close
    uint16_t field24 = 0;           // 24: 468 at start-up
    uint16_t field26 = 0;           // 26
    uint32_t field28 = 0;           // 28
    uint16_t field32 = 0;           // 32
    uint16_t sampleMode = 0;        // 34: 2 output, 1 monitoring, 0 off
    uint16_t dmxInput = 0;          // 36: 14 starts DMX input
    uint16_t field38 = 0;           // 38, 40, 42: 1 when sample output stops
    uint16_t field40 = 0;
    uint16_t field42 = 0;
    uint16_t identify = 0;   // 44: 40 = make the device recognisable
    uint16_t setupMode = 0;  // 46: 3 enter, 65 leave

    bool operator==(const ControlRecord&) const = default;
};

namespace control {
inline constexpr uint16_t kEnterNetworkMode = 1;
inline constexpr uint16_t kClose = 0xFFFF;
inline constexpr uint16_t kFollowDipSwitches = 0xFFFF;
inline constexpr uint16_t kShutterOn = 2;
inline constexpr uint16_t kShutterOff = 1;
inline constexpr uint16_t kShutterStartUp = 0x102;
inline constexpr uint16_t kShutterClose = 0x200;
inline constexpr uint16_t kSampleOff = 0;
inline constexpr uint16_t kSampleMonitoring = 1;
inline constexpr uint16_t kSampleOutput = 2;
inline constexpr uint16_t kStartDmxInput = 14;
inline constexpr uint16_t kIdentify = 40;
inline constexpr uint16_t kSetupModeEnter = 3;
inline constexpr uint16_t kSetupModeLeave = 65;
}  // namespace control

}  // namespace vorix
