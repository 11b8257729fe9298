#pragma once
// The Manual Control page's logic: the one-point frame built from the sliders, the slider
// labels, and the control records of its buttons.
#include <array>
#include <cstdint>
#include <string>

#include "devicelink/ControlRecord.h"
#include "devicelink/LaserPoint.h"

namespace vorix::shell {

// Slider positions: x, y 0..4095 (centre 2048); colours and the three further channels 0..255.
struct ManualSliders {
    int x = 2048, y = 2048;
    int red = 0, green = 0, blue = 0;
    int intensity = 0, userColour1 = 0, userColour2 = 0;
};

// The one point: X, Y × 16; colours × 256. The further three go to channels 4..6 (intensity,
// user colours 1 and 2), or on HardwareId 5 devices to user colours 1..3 one place later.
LaserPoint ManualPoint(const ManualSliders& sliders, int32_t hardwareId);

inline constexpr uint32_t kManualPointRate = 1000;

// Label texts in the order X, Y, red, green, blue, then the further three. The further three
// are empty (leave the label as it is) unless the HardwareId is 1 or 5.
std::array<std::string, 8> ManualLabels(const ManualSliders& sliders, int32_t hardwareId);

// Items of the "Set Mode:" selector and the operating mode each sends (-1: follow the DIP
// switches).
struct ModeItem {
    const char* caption;
    int value;
};
inline constexpr std::array<ModeItem, 8> kModeItems{{{"DIP-Switch", -1},
                                                     {"DMX", 2},
                                                     {"ILDA Bridge Transmitter", 8},
                                                     {"ILDA Bridge Receiver", 9},
                                                     {"Expert", 14},
                                                     {"Sound-to-Light", 3},
                                                     {"Demo", 6},
                                                     {"ILDA THRU", 11}}};

ControlRecord SwitchModeRecord(int modeValue);  // -1 also asks to leave network control
ControlRecord NetworkControlRecord();
ControlRecord ShutterRecord(bool open);
ControlRecord IdentifyRecord();

}  // namespace vorix::shell
