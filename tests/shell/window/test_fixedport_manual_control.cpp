// The Manual Control page against a simulated device: the point sliders, the DMX block, the DMX
// input memo and the operating-mode switch.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "WindowFixture.h"

namespace vorix::testing {
namespace {

using ManualControl = WindowTest;

// Sets the sliders first, waits for the simulated device to take in a buffer, then stops it and
// reads the last frame it played. The labels check the page's own arithmetic, the frame checks
// what was sent.
TEST_F(ManualControl, SliderMoveArrivesAsTheOnePoint) {
    devsim::SimDeviceConfig device = Device(50);
    device.hardwareId = 5;
    device.colourChannels = 6;
    Serve({device});
    StartWindow();
    control<QSlider>("TrackBar_X")->setValue(2048);
    // The label shows the slider value less 2048, so the middle of the travel reads 0 and Y at 100
    // reads 100 - 2048 = -1948.
    EXPECT_EQ(control<QLabel>("Label_X")->text(), "ScannerX: 0");
    control<QSlider>("TrackBar_Y")->setValue(100);
    control<QSlider>("TrackBar_R")->setValue(255);
    control<QSlider>("TrackBar_B")->setValue(16);
    control<QSlider>("TrackBar_I")->setValue(7);  // user colour 1 on this hardware
    EXPECT_EQ(control<QLabel>("Label_Y")->text(), "ScannerY: -1948");
    EXPECT_EQ(control<QLabel>("Label_I")->text(), "UserColor1: 7");
    // The count is taken after the last slider move, so the wait below needs a buffer completed
    // later than that and buffers from earlier positions don't satisfy it.
    const uint64_t before = host().device(0).counters().completeBuffers;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return host().device(0).counters().completeBuffers > before; }, 2000));
    // After the wait: grabbing the window takes long enough for the frame to arrive meanwhile.
    SaveScreenshot("manual-control");
    QTest::qWait(100);

    // The player state is read through stoppedDevice(), so the devices have to be stopped before
    // the frame is looked at.
    StopDevicesKeepingTheirState();
    const auto& frame = host().stoppedDevice(0).player().LastPlayedFrame();
    // An ASSERT, because points[0] below would be out of range on an empty frame.
    ASSERT_EQ(frame.points.size(), 1u);
    const LaserPoint& point = frame.points[0];
    // Positions travel with 16-bit precision here, colours as their high bytes.
    EXPECT_EQ(point.x, 32768);
    // Slider steps are scaled by 16: 100 * 16 = 1600, as 2048 * 16 = 32768 for X.
    EXPECT_EQ(point.y, 1600);
    EXPECT_EQ(point.red >> 8, 255);
    EXPECT_EQ(point.green >> 8, 0);
    EXPECT_EQ(point.blue >> 8, 16);
    EXPECT_EQ(point.channel[0] >> 8, 0);
    EXPECT_EQ(point.channel[1] >> 8, 7);
}

// Slider n drives channel base + n - 1, and its travel is upside down: the value is 255 less the
// slider position.
TEST_F(ManualControl, DmxSlidersSetTheChannelsFromTheBase) {
    Serve({Device(51)});
    StartWindow();
    auto* base = control<QSlider>("TrackBar_ManDmxBase");
    EXPECT_EQ(control<QLabel>("Label_ManDmxBase")->text(), "Base Channel: 1");
    base->setValue(503);
    EXPECT_EQ(control<QLabel>("Label_ManDmxBase")->text(), "Base Channel: 503");
    // Base 503 is where the tenth slider reaches the last channel: 503 + 9 = 512.
    EXPECT_EQ(control<QLabel>("Label_DMX_Channel10")->text(), "C512");
    EXPECT_EQ(host().device(0).counters().dmxOutputWrites, 0u) << "moving the base sends nothing";

    control<QSlider>("TrackBar_DMX10")->setValue(55);  // 55 from the top: value 200
    EXPECT_EQ(control<QLabel>("Label_DMX_Value10")->text(), "200");
    // Moving the base after channel 512 was set also checks that this value survives: output[512]
    // must still be 200 at the end.
    base->setValue(0);
    EXPECT_EQ(control<QLabel>("Label_DMX_Channel1")->text(), "C0");
    control<QSlider>("TrackBar_DMX2")->setValue(0);  // channel 1 to 255
    // Both changes may travel in one packet: updates within 20 ms are sent together.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return host().device(0).counters().dmxOutputWrites >= 1; }, 2000));
    // The wait above is already met by the first write, so this pause leaves time for a second
    // packet if the two changes travelled apart.
    QTest::qWait(100);

    StopDevicesKeepingTheirState();
    const auto& output = host().stoppedDevice(0).dmx().output();
    EXPECT_EQ(output[1], 255);
    EXPECT_EQ(output[512], 200);
    // Slot 0 belongs to slider 1 at base 0, which was not moved; slot 511 is the neighbour of the
    // channel set through slider 10. Both catch a channel number that is off by one.
    EXPECT_EQ(output[0], 0);
    EXPECT_EQ(output[511], 0);
}

TEST_F(ManualControl, DmxInputShowsInTheMemoWhileActive) {
    devsim::SimDeviceConfig device = Device(52);
    // 513 bytes are the start code and 512 channels, which the memo lays out as 32 rows of 16.
    device.dmxInput.resize(513);
    for (size_t i = 0; i < device.dmxInput.size(); ++i) {
        device.dmxInput[i] = static_cast<uint8_t>(i);  // start code 0, channel n = n mod 256
    }
    Serve({device});
    StartWindow();
    auto* memo = control<QPlainTextEdit>("Memo_DMX_in");
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo->toPlainText().contains("01 02"); }, 2000))
        << memo->toPlainText().left(80).toStdString();
    // Carriage returns and empty lines are dropped so that only rows with data are counted.
    const QStringList rows = memo->toPlainText().remove('\r').split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 32);
    EXPECT_EQ(rows[0], " 001:  01 02 03 04 05 06 07 08   09 0A 0B 0C 0D 0E 0F 10 ");
    // The last row starts at channel 1 + 31 * 16 = 497, and 497 mod 256 = 241 = F1; channel 512
    // wraps to 00.
    EXPECT_EQ(rows[31], " 497:  F1 F2 F3 F4 F5 F6 F7 F8   F9 FA FB FC FD FE FF 00 ");

    control<QCheckBox>("CheckBox2")->setChecked(false);
    EXPECT_FALSE(control<QTimer>("Timer_DMX")->isActive());
    control<QCheckBox>("CheckBox2")->setChecked(true);
    EXPECT_TRUE(control<QTimer>("Timer_DMX")->isActive());
}

// Follows the round trip: the mode panel appears and the Settings page goes while the device is in
// DMX mode, and both are reversed on return.
TEST_F(ManualControl, SetModeAndBackToNetworkControl) {
    Serve({Device(53)});
    StartWindow();
    auto* panel = control<QFrame>("Panel_DMX_Mode");
    // isHidden() reports the widget's own hidden flag, so the check doesn't depend on whether the
    // parent window is on screen.
    EXPECT_TRUE(panel->isHidden());
    control<QComboBox>("ComboBox_SwitchToMode")->setCurrentIndex(1);  // "DMX"
    QTest::mouseClick(control<QPushButton>("Button_SetMode"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isHidden(); }, 2000));
    EXPECT_TRUE(control<QPushButton>("Button_SwitchToNetwork")->text().contains("DMX"));
    EXPECT_FALSE(window().isPageShown(shell::Page::Settings));

    QTest::mouseClick(control<QPushButton>("Button_SwitchToNetwork"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isHidden(); }, 2000));
    // The mode list must have fallen back to its first entry by itself; the test doesn't reset it.
    EXPECT_EQ(control<QComboBox>("ComboBox_SwitchToMode")->currentIndex(), 0);
    EXPECT_TRUE(window().isPageShown(shell::Page::Settings));
}

TEST_F(ManualControl, ShutterIdentifyAndDipSwitchRequests) {
    Serve({Device(54)});
    StartWindow();
    // Shutter and identify are never offered on screen, but their handlers work.
    auto* shutter = control<QCheckBox>("CheckBox_Shutter");
    auto* identify = control<QPushButton>("Button_Identify");
    EXPECT_TRUE(shutter->isHidden());
    EXPECT_TRUE(identify->isHidden());
    // click() runs the button's handler directly, so it works on a hidden widget.
    shutter->click();  // ticked: shutter on
    identify->click();
    control<QComboBox>("ComboBox_SwitchToMode")->setCurrentIndex(0);  // "DIP-Switch"
    // The mode request is made last, so that lastRecord() holds it and not an earlier request.
    control<QPushButton>("Button_SetMode")->click();
    QTest::qWait(300);  // the selection is run again 200 ms after the switch

    StopDevicesKeepingTheirState();
    const devsim::ControlState& state = host().stoppedDevice(0).control();
    EXPECT_TRUE(state.shutterOn());
    EXPECT_EQ(state.identifyRequests(), 1u);
    // Members not named here keep their default values and form part of the expected record.
    const ControlRecord dipSwitch{.networkMode = 1, .targetState = 0xFFFF};
    EXPECT_EQ(state.lastRecord(), dipSwitch);
}

}  // namespace
}  // namespace vorix::testing
