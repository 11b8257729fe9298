/*
 * Converts slider positions into a laser point and its label texts, and builds the control records
 * for mode, shutter and identify requests. Nothing is sent here; each function only returns a
 * value. Fields that a function does not set keep the defaults of their type.
 */
#include "shell/ManualControl.h"

namespace vorix::shell {
namespace {

uint16_t Scaled(int value, int factor) {
    // The cast keeps the low 16 bits: 4095 * 16 = 65520 and 255 * 256 = 65280 fit, while 256 * 256
    // would become 0.
    return static_cast<uint16_t>(value * factor);
}

}  // namespace

LaserPoint ManualPoint(const ManualSliders& sliders, int32_t hardwareId) {
    LaserPoint point;
    point.x = Scaled(sliders.x, 16);
    point.y = Scaled(sliders.y, 16);
    point.red = Scaled(sliders.red, 256);
    point.green = Scaled(sliders.green, 256);
    point.blue = Scaled(sliders.blue, 256);
    // For hardware id 5 the three values go to channels 1 to 3 and channel[0] keeps its default;
    // otherwise they go to channels 0 to 2.
    const int first = hardwareId == 5 ? 1 : 0;
    point.channel[first] = Scaled(sliders.intensity, 256);
    point.channel[first + 1] = Scaled(sliders.userColour1, 256);
    point.channel[first + 2] = Scaled(sliders.userColour2, 256);
    return point;
}

std::array<std::string, 8> ManualLabels(const ManualSliders& sliders, int32_t hardwareId) {
    std::array<std::string, 8> labels{
        "ScannerX: " + std::to_string(sliders.x - 2048),
        "ScannerY: " + std::to_string(sliders.y - 2048),
        "Red: " + std::to_string(sliders.red),
        "Green: " + std::to_string(sliders.green),
        "Blue: " + std::to_string(sliders.blue),
    };
    // A name left null keeps its label empty, as for ids other than 1 and 5. With id 5 the
    // intensity slider is labelled UserColor1.
    const char* names[3] = {nullptr, nullptr, nullptr};
    if (hardwareId == 1) {
        names[0] = "Intensity: ";
        names[1] = "UserColor1: ";
        names[2] = "UserColor2: ";
    } else if (hardwareId == 5) {
        names[0] = "UserColor1: ";
        names[1] = "UserColor2: ";
        names[2] = "UserColor3: ";
    }
    const int values[3] = {sliders.intensity, sliders.userColour1, sliders.userColour2};
    for (int i = 0; i < 3; ++i) {
        if (names[i] != nullptr) {
            labels[5 + i] = names[i] + std::to_string(values[i]);
        }
    }
    return labels;
}

ControlRecord SwitchModeRecord(int modeValue) {
    ControlRecord record;
    record.targetState = static_cast<uint16_t>(modeValue);
    // -1 is stored as 0xFFFF in targetState, and it is the one value that also requests network
    // mode.
    if (modeValue == -1) {
        record.networkMode = control::kEnterNetworkMode;
    }
    return record;
}

ControlRecord NetworkControlRecord() {
    ControlRecord record;
    record.targetState = 1;
    record.networkMode = control::kEnterNetworkMode;
    return record;
}

ControlRecord ShutterRecord(bool open) {
    ControlRecord record;
    record.shutter = open ? control::kShutterOn : control::kShutterOff;
    return record;
}

ControlRecord IdentifyRecord() {
    ControlRecord record;
    record.identify = control::kIdentify;
    return record;
}

}  // namespace vorix::shell
