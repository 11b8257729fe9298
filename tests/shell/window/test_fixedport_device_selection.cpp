// Selecting a device: the mode panel, the information text, and the pages that suit the device.
#include <QComboBox>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "WindowFixture.h"

namespace vorix::testing {
namespace {

using shell::Page;

using DeviceSelection = WindowTest;

TEST_F(DeviceSelection, DeviceInDmxModeIsCoveredByTheModePanel) {
    devsim::SimDeviceConfig dmx = Device(10);
    // This state is what makes the page report DMX below; the rest of the configuration is that of
    // an ordinary device.
    dmx.state = 2;
    Serve({dmx});
    StartWindow();
    const std::string sentence =
        "Actual operating mode: DMX. Press button to switch to network mode for manual control.";
    // isHidden tells whether the panel itself was hidden. isVisible would also be false while the
    // window around it is not shown.
    EXPECT_FALSE(control<QFrame>("Panel_DMX_Mode")->isHidden());
    EXPECT_EQ(control<QPushButton>("Button_SwitchToNetwork")->text().toStdString(), sentence);
    EXPECT_EQ(window().activePage(), Page::ManualControl);
    EXPECT_FALSE(window().isPageShown(Page::SdCard));
    EXPECT_FALSE(window().isPageShown(Page::Settings));
    const std::string memo = control<QPlainTextEdit>("Memo_Firmware")->toPlainText().toStdString();
    // rfind from position 0 can match only at the very start, so this is a starts-with test. The
    // sentence and "IP Adress" follow each other without a line break. Device 10 has the address
    // ending in 11, one more than its number.
    EXPECT_EQ(memo.rfind(sentence + "IP Adress: 127.0.0.11", 0), 0u) << memo;
    SaveScreenshot("dmx-mode-panel");
}

TEST_F(DeviceSelection, InformationTextOfANetworkDevice) {
    devsim::SimDeviceConfig device = Device(11);
    // Words 1 and 3 give the MAC bytes: 11^66 = 77, 22^77 = 55, 33^88 = BB, 44^99 = DD. Word 2
    // takes no part in it, but shows in the interface ID, padded to eight digits.
    device.identity = {0x11223344, 0x00000055, 0x66778899};
    device.bootLoaderDate = 2012031000;
    device.applicationDate = 2019112902;
    device.hardwareId = 5;
    Serve({device});
    StartWindow();
    // The MAC address is 02:02 and identity word 1 XOR word 3, most significant byte first.
    const QString expected =
        "IP Adress: 127.0.0.12\n"
        "MAC Adress: 02:02:77:55:BB:DD\n"
        "Bootloader: 2012031000\n"
        "Firmware: 2019112902\n"
        "Interface ID: 11223344:00000055:66778899\n"
        "Hardware-ID: 5\n";
    // The memo shows the "\r\n" line ends as plain line breaks.
    EXPECT_EQ(control<QPlainTextEdit>("Memo_Firmware")->toPlainText().remove('\r'), expected);
    EXPECT_TRUE(control<QFrame>("Panel_DMX_Mode")->isHidden());
    window().ActivatePage(shell::Page::Firmware);
    SaveScreenshot("firmware-page");
}

// The device answers everything but the control record for network mode: it is listed under
// its usual entry, and its information text says why nothing can be done with it.
TEST_F(DeviceSelection, DeviceThatDidNotConfirmNetworkModeSaysSo) {
    devsim::SimDeviceConfig device = Device(13);
    device.unansweredCommand = 18;  // the control record
    Serve({device});
    StartWindow();
    // Fatal, because the first entry of the selector is read next. The device is listed although
    // one of its commands stays without an answer.
    ASSERT_EQ(window().deviceList().size(), 1u);
    EXPECT_EQ(control<QComboBox>("ComboBox_SelectDevice")->itemText(0).toStdString(),
              "1:" + device.name + " @127.0.0.14");
    const std::string memo =
        control<QPlainTextEdit>("Memo_Firmware")->toPlainText().remove('\r').toStdString();
    EXPECT_EQ(memo.rfind("The device did not confirm network mode.\nIP Adress: 127.0.0.14", 0), 0u)
        << memo;
    window().ActivatePage(shell::Page::Firmware);
    SaveScreenshot("not-confirmed");
}

TEST_F(DeviceSelection, FirmwareVersionsDecideSdCardAndSetupMode) {
    struct Case {
        uint32_t firmware;
        bool sdCard, setupMode;
    };
    // Each limit is tried from both sides: the SD card page comes with 2018100102 and not with
    // 2018100101, the setup page with 2019112902 and not with 2019112901.
    const Case cases[] = {{2018100101, false, false},
                          {2018100102, true, false},
                          {2019112901, true, false},
                          {2019112902, true, true}};
    std::vector<devsim::SimDeviceConfig> devices;
    for (unsigned i = 0; i < 4; ++i) {
        // Devices 20 to 23 take the cases in order, so entry i of the selector belongs to cases[i]
        // in the loop below.
        devices.push_back(Device(20 + i));
        devices.back().applicationDate = cases[i].firmware;
    }
    Serve(devices);
    StartWindow();
    ASSERT_EQ(window().deviceList().size(), 4u);
    auto* selector = control<QComboBox>("ComboBox_SelectDevice");
    for (int i = 3; i >= 0; --i) {  // from the newest: every page is hidden again when it must be
        selector->setCurrentIndex(i);
        EXPECT_EQ(window().isPageShown(Page::SdCard), cases[i].sdCard) << cases[i].firmware;
        EXPECT_EQ(window().isPageShown(Page::SetupMode), cases[i].setupMode) << cases[i].firmware;
        // The Settings page doesn't depend on the firmware version, unlike the two pages above.
        EXPECT_TRUE(window().isPageShown(Page::Settings));
    }
}

TEST_F(DeviceSelection, SetupModeFollowsThePageAndTheSelectedDevice) {
    devsim::SimDeviceConfig first = Device(30);
    devsim::SimDeviceConfig second = Device(31);
    // Later than 2019112902, so both devices have the setup page.
    first.applicationDate = second.applicationDate = 2020010101;
    Serve({first, second});
    StartWindow();
    // The tab bar must be shown and laid out before tabRect gives a usable place for the mouse
    // click.
    window().show();
    QTabBar* tabs = control<QTabWidget>("PageControl")->tabBar();
    // A real mouse click runs the page's handlers, which ActivatePage doesn't. The Page value
    // serves as the tab index, so the enumeration and the tabs must keep the same order.
    const auto clickTab = [tabs](Page page) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(static_cast<int>(page)).center());
    };
    clickTab(Page::SetupMode);
    ASSERT_EQ(window().activePage(), Page::SetupMode);
    // The two lists record the device position of each entry and each leaving, oldest first.
    EXPECT_EQ(setupEntered_, std::vector<int>{0});
    // Changing the device while the setup page is open leaves setup mode on device 0 and enters it
    // on device 1.
    control<QComboBox>("ComboBox_SelectDevice")->setCurrentIndex(1);
    EXPECT_EQ(setupLeft_, std::vector<int>{0});
    EXPECT_EQ(setupEntered_, (std::vector<int>{0, 1}));
    // Leaving the page takes device 1 out of setup mode; coming back enters it again, hence the
    // second 1 in the entered list.
    clickTab(Page::About);
    clickTab(Page::SetupMode);
    EXPECT_EQ(setupLeft_, (std::vector<int>{0, 1}));
    EXPECT_EQ(setupEntered_, (std::vector<int>{0, 1, 1}));
    // A page the program activates runs no handler.
    window().ActivatePage(Page::About);
    // The setup page was left once more, yet the list has no third element.
    EXPECT_EQ(setupLeft_, (std::vector<int>{0, 1}));
}

TEST_F(DeviceSelection, ThreeColourDevicesHideTheFurtherColourSliders) {
    devsim::SimDeviceConfig three = Device(40);
    three.colourChannels = 3;
    devsim::SimDeviceConfig six = Device(41);
    six.colourChannels = 6;
    Serve({three, six});
    StartWindow();
    auto* selector = control<QComboBox>("ComboBox_SelectDevice");
    // First the device with 3 channels, then the one with 6: the sliders must be hidden and also
    // come back.
    for (int position : {0, 1}) {
        selector->setCurrentIndex(position);
        for (const char* name : {"TrackBar_I", "TrackBar_U1", "TrackBar_U2"}) {
            EXPECT_EQ(control<QSlider>(name)->isHidden(), position == 0) << name;
        }
    }
}

TEST_F(DeviceSelection, LockedSettingsHideModeSwitchingAndCorrectionPages) {
    devsim::SimDeviceConfig locked = Device(42);
    locked.lockFlags = 0x01;
    Serve({locked, Device(43)});
    StartWindow();
    auto* selector = control<QComboBox>("ComboBox_SelectDevice");
    auto* settingsPages = control<QTabWidget>("PageControl_Settings");
    // The locked device is selected twice, so that hiding is also checked after the unlocked
    // device has shown everything.
    for (int position : {0, 1, 0}) {
        selector->setCurrentIndex(position);
        const bool shown = position == 1;
        EXPECT_EQ(control<QPushButton>("Button_SetMode")->isHidden(), !shown) << position;
        EXPECT_EQ(control<QComboBox>("ComboBox_SwitchToMode")->isHidden(), !shown);
        EXPECT_EQ(window().isPageShown(Page::Geometry), shown);
        EXPECT_EQ(window().isPageShown(Page::ColorMapping), shown);
        // Tab 0 of the inner tab widget, separate from the pages of the main window checked above.
        EXPECT_EQ(settingsPages->isTabVisible(0), shown) << "General";
    }
}

}  // namespace
}  // namespace vorix::testing
