/*
 * Checks what ViewOfDevice decides to show for one device, given its state, firmware number,
 * colour channel count, lock byte and DMX port mode. Each table row is written field by field into
 * a new DeviceSlot, and the view computed from that slot is compared flag by flag. A separate test
 * fixes the caption text for one stand-alone state. The slots are filled by hand, so no connected
 * device is needed.
 */
#include "shell/DeviceSelectionView.h"

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

namespace vorix::shell {
namespace {

struct Device {
    uint8_t state = 1;  // network mode
    uint32_t firmware = 2020010101;
    uint8_t colourChannels = 6;
    uint8_t lockFlags = 0;
    uint8_t dmxPortMode = 0;
};

// These defaults are the view of a default Device, so a table row names only what its change
// brings about, and the row {{}, {}} checks the defaults themselves.
struct Expected {
    bool standAlone = false;
    bool sdCard = true;
    bool setupMode = true;
    bool extraColours = true;
    bool locked = false;
    bool dmxPortMode = true;
};

TEST(DeviceSelectionView, WhatIsShownForADevice) {
    struct Case {
        Device device;
        Expected expected;
    };
    // The firmware rows sit on both sides of two limits: the SD card shows from 2018100102 and
    // setup mode from 2019112902, each still hidden one number below. In the lock byte only bit 0
    // counts: 0xFE has the other seven set and is still unlocked.
    const Case cases[] = {
        {{}, {}},
        {{.firmware = 2018100101}, {.sdCard = false, .setupMode = false}},
        {{.firmware = 2018100102}, {.setupMode = false}},
        {{.firmware = 2019112901}, {.setupMode = false}},
        {{.firmware = 2019112902}, {}},
        {{.state = 14}, {}},  // expert mode is driven by the computer
        {{.colourChannels = 3}, {.extraColours = false}},
        {{.lockFlags = 0x01}, {.locked = true}},
        {{.lockFlags = 0xFF}, {.locked = true}},
        {{.lockFlags = 0xFE}, {}},
        {{.dmxPortMode = 1}, {.dmxPortMode = false}},
        // Stand-alone: the panel instead of SD Card and Setup Mode, new firmware or not.
        {{.state = 2}, {.standAlone = true, .sdCard = false, .setupMode = false}},
        {{.state = 13}, {.standAlone = true, .sdCard = false, .setupMode = false}},
        {{.state = 6, .colourChannels = 3, .lockFlags = 1, .dmxPortMode = 1},
         {.standAlone = true,
          .sdCard = false,
          .setupMode = false,
          .extraColours = false,
          .locked = true,
          .dmxPortMode = false}},
    };
    for (const Case& c : cases) {
        auto slot = std::make_unique<DeviceSlot>();
        slot->device.deviceState = c.device.state;
        slot->device.info.applicationDate = c.device.firmware;
        slot->correction.colourChannelCount = c.device.colourChannels;
        // The lock byte is entry 354 of the settings data set, not a field of device.info like the
        // firmware number and port mode.
        slot->settings.dataSet[354] = c.device.lockFlags;
        slot->device.info.dmxPortMode = c.device.dmxPortMode;

        const DeviceSelectionView view = ViewOfDevice(*slot);
        // The uint8_t fields are cast to int because a stream would print them as characters.
        SCOPED_TRACE(testing::Message()
                     << "state " << int{c.device.state} << ", firmware " << c.device.firmware
                     << ", channels " << int{c.device.colourChannels} << ", lock "
                     << int{c.device.lockFlags} << ", port mode " << int{c.device.dmxPortMode});
        EXPECT_EQ(view.standAlone, c.expected.standAlone);
        EXPECT_EQ(view.showSdCard, c.expected.sdCard);
        EXPECT_EQ(view.showSetupMode, c.expected.setupMode);
        EXPECT_EQ(view.showExtraColourControls, c.expected.extraColours);
        EXPECT_EQ(view.modeFunctionsLocked, c.expected.locked);
        EXPECT_EQ(view.showDmxPortMode, c.expected.dmxPortMode);
    }
}

TEST(DeviceSelectionView, ModePanelCaptionNamesTheStandAloneMode) {
    auto slot = std::make_unique<DeviceSlot>();
    slot->device.deviceState = 9;
    EXPECT_EQ(ViewOfDevice(*slot).modePanelCaption,
              "Actual operating mode: ILDA Bridge Receiver. Press button to switch to network mode "
              "for manual control.");
}

}  // namespace
}  // namespace vorix::shell
