// The Setup Mode page against simulated devices: entering reads the block and switches setup
// mode on, every track bar move writes the block, leaving (by page, device change or close)
// writes the saved block back and switches it off, "Save" makes the device store it; a device
// whose block cannot be read is written nothing; the DMX sliders and "Enable Output".
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <array>
#include <vector>

#include "WindowFixture.h"
#include "devicelink/CommandResults.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/SetupBlockCommands.h"
#include "maintenance/SetupGeometry.h"

namespace vorix::testing {
namespace {

using Block = std::array<uint8_t, 64>;

Block Sample() {
    Block block{};
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<uint8_t>(i * 3 + 1);
    }
    return block;
}

class SetupModePageTest : public WindowTest {
  protected:
    static devsim::SimDeviceConfig SetupDevice(unsigned number) {
        devsim::SimDeviceConfig config = Device(number);
        config.applicationDate = 2020010101;
        return config;
    }
    void Start(size_t devices) {
        std::vector<devsim::SimDeviceConfig> configs;
        for (size_t i = 0; i < devices; ++i) {
            configs.push_back(SetupDevice(static_cast<unsigned>(50 + i)));
        }
        Serve(configs);
        StartWindow();
        window().show();
    }
    int slot(size_t position) { return SlotOfDevice(window().deviceList()[position].handle); }
    void clickTab(shell::Page page) {
        QTabBar* tabs = control<QTabWidget>("PageControl")->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(static_cast<int>(page)).center());
    }
    Block DeviceBlock(size_t position) {
        Block block{};
        EXPECT_EQ(ReadSetupBlock(slot(position), block.data()), kCommandOk);
        return block;
    }
    void PutDeviceBlock(size_t position, const Block& block) {
        ASSERT_EQ(WriteSetupBlock(slot(position), block.data()), kCommandOk);
    }
    QSlider* bar(const char* name) { return control<QSlider>(name); }
    QString label(const char* name) { return control<QLabel>(name)->text(); }
};

TEST_F(SetupModePageTest, EditsGoOutAtOnceAndLeavingRestoresTheReadBlock) {
    Start(1);
    const Block original = Sample();
    PutDeviceBlock(0, original);
    clickTab(shell::Page::SetupMode);
    control<QTabWidget>("PageControl_SM")->setCurrentIndex(1);

    // The read block is shown, and showing it writes nothing new.
    EXPECT_EQ(bar("TrackBar_SM_ShiftX")->value(), original[2]);
    EXPECT_EQ(label("Label_SM_ShiftX"), QString("%1").arg(original[2], 3, 10, QChar('0')));
    EXPECT_EQ(label("Label_SM_Rotation"), "001");
    EXPECT_EQ(DeviceBlock(0), original);
    EXPECT_TRUE(bar("TrackBar_SM_ShiftX")->isEnabled());

    bar("TrackBar_SM_ShiftX")->setValue(200);
    Block edited = original;
    edited[2] = 200;
    EXPECT_EQ(DeviceBlock(0), edited) << "every move writes the block, bytes 16..63 unchanged";
    EXPECT_EQ(label("Label_SM_ShiftX"), "200");

    // Double-clicking a label resets that byte alone; Reset all sixteen.
    QTest::mouseDClick(control<QLabel>("Label_SM_ShiftY"), Qt::LeftButton);
    edited[3] = 128;
    EXPECT_EQ(DeviceBlock(0), edited);
    SaveScreenshot("setup_mode_setup_values");
    control<QPushButton>("Button34")->click();
    Block neutral = original;
    std::copy(maintenance::kNeutralSetupValues.begin(), maintenance::kNeutralSetupValues.end(),
              neutral.begin());
    EXPECT_EQ(DeviceBlock(0), neutral);

    clickTab(shell::Page::About);
    EXPECT_EQ(DeviceBlock(0), original) << "leaving without Save restores the block read";
    StopDevicesKeepingTheirState();
    EXPECT_FALSE(host().stoppedDevice(0).control().setupMode());
    EXPECT_EQ(host().stoppedDevice(0).setupBlock().stores(), 0u);
}

TEST_F(SetupModePageTest, SaveMovesTheFallBackPoint) {
    Start(1);
    clickTab(shell::Page::SetupMode);
    bar("TrackBar_SM_SafetyZone")->setValue(32);
    control<QPushButton>("Button31")->click();
    bar("TrackBar_SM_SafetyZone")->setValue(40);
    clickTab(shell::Page::About);
    EXPECT_EQ(DeviceBlock(0)[13], 32) << "the saved block is written back on leaving";
    StopDevicesKeepingTheirState();
    EXPECT_EQ(host().stoppedDevice(0).setupBlock().stores(), 1u);
    EXPECT_EQ(host().stoppedDevice(0).setupBlock().stored()[13], 32);
}

// The old device gets its block back and leaves setup mode; the new one shows its own block.
TEST_F(SetupModePageTest, DeviceChangeMovesSetupModeToTheNewDevice) {
    Start(2);
    const Block second = Sample();
    PutDeviceBlock(1, second);
    const Block first = DeviceBlock(0);
    clickTab(shell::Page::SetupMode);
    bar("TrackBar_SM_Rotation")->setValue(77);
    ASSERT_EQ(DeviceBlock(0)[0], 77);

    control<QComboBox>("ComboBox_SelectDevice")->setCurrentIndex(1);
    EXPECT_EQ(DeviceBlock(0), first);
    EXPECT_EQ(bar("TrackBar_SM_Rotation")->value(), second[0]);
    EXPECT_EQ(DeviceBlock(1), second);
    StopDevicesKeepingTheirState();
    EXPECT_FALSE(host().stoppedDevice(0).control().setupMode());
    EXPECT_TRUE(host().stoppedDevice(1).control().setupMode());
}

// After a failed read the page holds another device's values: nothing is written until a read
// succeeds, though setup mode itself is entered and left.
TEST_F(SetupModePageTest, UnreadBlockIsNeverWritten) {
    Start(2);
    const Block own = Sample();
    PutDeviceBlock(1, own);
    clickTab(shell::Page::SetupMode);  // device 1's block is read
    host().SetSilentSetupReads(1, true);
    control<QComboBox>("ComboBox_SelectDevice")->setCurrentIndex(1);

    EXPECT_FALSE(bar("TrackBar_SM_ShiftX")->isEnabled());
    EXPECT_FALSE(control<QPushButton>("Button31")->isEnabled());
    EXPECT_FALSE(label("Label_SM_ReadStatus").isEmpty());
    bar("TrackBar_SM_ShiftX")->setValue(3);
    control<QPushButton>("Button34")->click();
    control<QPushButton>("Button31")->click();
    clickTab(shell::Page::About);
    host().SetSilentSetupReads(1, false);
    EXPECT_EQ(DeviceBlock(1), own);

    // Entering again retries the read.
    clickTab(shell::Page::SetupMode);
    EXPECT_TRUE(bar("TrackBar_SM_ShiftX")->isEnabled());
    EXPECT_TRUE(label("Label_SM_ReadStatus").isEmpty());
    EXPECT_EQ(bar("TrackBar_SM_ShiftX")->value(), own[2]);
    StopDevicesKeepingTheirState();
    EXPECT_TRUE(host().stoppedDevice(1).control().setupMode());
    EXPECT_EQ(host().stoppedDevice(1).setupBlock().stores(), 0u);
}

TEST_F(SetupModePageTest, ClosingTheWindowLeavesSetupMode) {
    Start(1);
    clickTab(shell::Page::SetupMode);
    bar("TrackBar_SM_SizeX")->setValue(9);
    window().close();
    StopDevicesKeepingTheirState();
    EXPECT_FALSE(host().stoppedDevice(0).control().setupMode());
    EXPECT_EQ(host().stoppedDevice(0).setupBlock().current()[4], 0);
}

TEST_F(SetupModePageTest, EnableOutputSendsTheManualFrame) {
    Start(1);
    clickTab(shell::Page::SetupMode);
    bar("TrackBar_PM_BalanceB")->setValue(23);
    control<QPushButton>("Button40")->click();
    EXPECT_EQ(label("Label_PM_Brightness"), "255");
    EXPECT_EQ(label("Label_PM_ShiftX"), "128");
    EXPECT_EQ(label("Label_PM_Animation"), "001");
    SaveScreenshot("setup_mode_manual_dmx");
    QTest::qWait(100);  // the worker sends DMX output within 20 ms
    StopDevicesKeepingTheirState();
    const auto& output = host().stoppedDevice(0).dmx().output();
    const std::vector<uint8_t> expected = {0, 255, 1, 0, 128, 0, 128};
    EXPECT_EQ(std::vector<uint8_t>(output.begin(), output.begin() + 7), expected);
    EXPECT_EQ(output[23], 23);
    EXPECT_EQ(output[24], 0);
}

// The preview shows the device's picture with the safety zone outlined in grey.
TEST_F(SetupModePageTest, PreviewOutlinesTheSafetyZone) {
    Start(1);
    clickTab(shell::Page::SetupMode);
    control<QTabWidget>("PageControl_SM")->setCurrentIndex(1);
    bar("TrackBar_SM_SafetyZone")->setValue(32);  // the lower edge at Y = 0
    const QImage image = control<QLabel>("Image2")->pixmap().toImage();
    ASSERT_EQ(image.width(), 256);
    // Rows 128 (Y = 0) and 253 (Y = 1), columns 3 and 253 between them.
    EXPECT_EQ(image.pixel(60, 128) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(image.pixel(60, 253) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(image.pixel(3, 200) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(image.pixel(3, 100) & 0xFFFFFF, 0u) << "above the zone: not outlined";
    SaveScreenshot("setup_mode_safety_zone");
}

}  // namespace
}  // namespace vorix::testing
