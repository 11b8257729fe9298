/*
 * Checks the functions that turn manual slider settings into a laser point and into captions, and
 * a mode or button into a ControlRecord. The HardwareId decides where the three sliders after blue
 * land in the point and how they are labelled. Records are compared with a default one in which
 * just the expected fields are set.
 */
#include "shell/ManualControl.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace vorix::shell {
namespace {

// The point as its ten 16-bit words in memory order: x, y, red, green, blue, the four words at
// offsets 10..16, spare. Compares placement by offset, not by member name.
std::array<uint16_t, 10> Words(const LaserPoint& point) {
    // The array stays uninitialised until the copy fills it. The length comes from the point, so a
    // LaserPoint must fill exactly these 20 bytes: a longer one would overrun the array.
    std::array<uint16_t, 10> words;
    std::memcpy(words.data(), &point, sizeof point);
    return words;
}

TEST(ManualPoint, SlidersScaledIntoThePoint) {
    // Default sliders give 32768 for x and y, which at the axis factor of 16 is slider value 2048.
    const ManualSliders centre{};
    // The axes are multiplied by 16, so 4095 gives 65520 and not 65535. The other sliders are
    // multiplied by 256: 255 gives 65280 and 128 gives 32768.
    const ManualSliders full{.x = 4095,
                             .y = 0,
                             .red = 255,
                             .green = 1,
                             .blue = 128,
                             .intensity = 255,
                             .userColour1 = 2,
                             .userColour2 = 3};
    struct Case {
        ManualSliders sliders;
        int32_t hardwareId;
        std::array<uint16_t, 10> expected;
    };
    const Case cases[] = {
        {centre, 1, {32768, 32768, 0, 0, 0, 0, 0, 0, 0, 0}},
        {full, 1, {65520, 0, 65280, 256, 32768, 65280, 512, 768, 0, 0}},
        {full, 0, {65520, 0, 65280, 256, 32768, 65280, 512, 768, 0, 0}},
        {full, -1, {65520, 0, 65280, 256, 32768, 65280, 512, 768, 0, 0}},
        // HardwareId 5: the three further sliders one place later (offsets 12, 14, 16).
        {full, 5, {65520, 0, 65280, 256, 32768, 0, 65280, 512, 768, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Words(ManualPoint(c.sliders, c.hardwareId)), c.expected)
            << "HardwareId " << c.hardwareId;
    }
}

TEST(ManualLabels, TextsByHardwareId) {
    // Scanner captions count from the centre, the slider minus 2048: 2048 shows 0 and 0 shows
    // -2048. Colours appear unscaled.
    const ManualSliders sliders{.x = 2048,
                                .y = 0,
                                .red = 255,
                                .green = 0,
                                .blue = 17,
                                .intensity = 200,
                                .userColour1 = 1,
                                .userColour2 = 0};
    const ManualSliders right{.x = 4095, .y = 2048};
    using Labels = std::array<std::string, 8>;
    struct Case {
        ManualSliders sliders;
        int32_t hardwareId;
        Labels expected;
    };
    // HardwareId 5 shows the same three values as 1 (200, 1, 0) but names them UserColor1 to
    // UserColor3. With 0 and 2 these captions are empty, although ManualPoint still places the
    // values for id 0.
    const Case cases[] = {
        {sliders,
         1,
         {"ScannerX: 0", "ScannerY: -2048", "Red: 255", "Green: 0", "Blue: 17", "Intensity: 200",
          "UserColor1: 1", "UserColor2: 0"}},
        {sliders,
         5,
         {"ScannerX: 0", "ScannerY: -2048", "Red: 255", "Green: 0", "Blue: 17", "UserColor1: 200",
          "UserColor2: 1", "UserColor3: 0"}},
        {sliders,
         0,
         {"ScannerX: 0", "ScannerY: -2048", "Red: 255", "Green: 0", "Blue: 17", "", "", ""}},
        {right, 2, {"ScannerX: 2047", "ScannerY: 0", "Red: 0", "Green: 0", "Blue: 0", "", "", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ManualLabels(c.sliders, c.hardwareId), c.expected)
            << "HardwareId " << c.hardwareId;
    }
}

TEST(ManualModeRequests, SelectorItemsAndTheirRecords) {
    const std::pair<std::string, int> items[] = {{"DIP-Switch", -1},
                                                 {"DMX", 2},
                                                 {"ILDA Bridge Transmitter", 8},
                                                 {"ILDA Bridge Receiver", 9},
                                                 {"Expert", 14},
                                                 {"Sound-to-Light", 3},
                                                 {"Demo", 6},
                                                 {"ILDA THRU", 11}};
    // A size mismatch has to end the test here, because the loop indexes items by the size of
    // kModeItems.
    ASSERT_EQ(kModeItems.size(), std::size(items));
    for (size_t i = 0; i < kModeItems.size(); ++i) {
        EXPECT_EQ(kModeItems[i].caption, items[i].first) << "item " << i;
        EXPECT_EQ(kModeItems[i].value, items[i].second) << "item " << i;
    }

    for (int value : {2, 3, 6, 8, 9, 11, 14}) {
        ControlRecord expected;
        expected.targetState = static_cast<uint16_t>(value);
        EXPECT_EQ(SwitchModeRecord(value), expected) << "mode " << value;
    }
    // Item value -1 becomes 0xFFFF, its 16-bit two's complement, and unlike the modes above it
    // also sets networkMode.
    ControlRecord dipSwitch;
    dipSwitch.targetState = 0xFFFF;
    dipSwitch.networkMode = 1;
    EXPECT_EQ(SwitchModeRecord(-1), dipSwitch);
}

TEST(ManualModeRequests, ButtonRecords) {
    ControlRecord network;
    // Differs from the DIP-switch record in targetState alone: 1 instead of 0xFFFF.
    network.targetState = 1;
    network.networkMode = 1;
    EXPECT_EQ(NetworkControlRecord(), network);

    ControlRecord open;
    // Open is 2 and closed is 1, so the bool cannot be copied into the field as it is.
    open.shutter = 2;
    EXPECT_EQ(ShutterRecord(true), open);
    ControlRecord closed;
    closed.shutter = 1;
    EXPECT_EQ(ShutterRecord(false), closed);

    ControlRecord identify;
    identify.identify = 40;
    EXPECT_EQ(IdentifyRecord(), identify);
}

}  // namespace
}  // namespace vorix::shell
