// Start-up of the window against none, one and several simulated interfaces, with the command
// line and the section "Global" of VorixNET.ini.
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

#include "WindowFixture.h"
#include "devicelink/DeviceTable.h"

namespace vorix::testing {
namespace {

using shell::Page;

// Copies the entries in list order, so that one comparison with an expected vector checks their
// number, order and text together. An empty selector gives an empty vector; a null one must not be
// passed in, as it is dereferenced at once.
std::vector<std::string> SelectorItems(QComboBox* selector) {
    std::vector<std::string> items;
    for (int i = 0; i < selector->count(); ++i) {
        items.push_back(selector->itemText(i).toStdString());
    }
    return items;
}

using WindowStartup = WindowTest;

// Nothing is served before StartWindow, so the device list stays empty. The window then falls back
// to the Firmware page and reports position -1, where a start with devices gives Manual Control
// and position 0.
TEST_F(WindowStartup, NoInterfaceShowsTheFirmwarePageWithItsPanel) {
    StartWindow();
    EXPECT_EQ(control<QLabel>("Label_Total_Devices")->text(), "0 device(s) found.");
    EXPECT_EQ(control<QComboBox>("ComboBox_SelectDevice")->count(), 0);
    EXPECT_FALSE(control<QFrame>("Panel_NoInterface")->isHidden());
    EXPECT_EQ(window().activePage(), Page::Firmware);
    EXPECT_EQ(window().selectedPosition(), -1) << "no device selection without devices";
    EXPECT_EQ(window().windowTitle(), "Tarvis Admin Tool   v1.38       (Dez  8 2020)");
    SaveScreenshot("no-interface");
}

TEST_F(WindowStartup, DevicesAreListedInDiscoveryOrderWithTheirNames) {
    devsim::SimDeviceConfig named = Device(3);
    named.name = "Stage-Left";
    devsim::SimDeviceConfig erased = Device(4);
    erased.name = "\xFF\xFF";
    devsim::SimDeviceConfig busy = Device(5);
    busy.deviceFlags = 0x11;  // the busy pattern: in use by another computer
    Serve({named, erased, busy});
    StartWindow();

    // Three devices are served but two are counted: the busy one is left out of the label, the
    // selector and the device list alike.
    EXPECT_EQ(control<QLabel>("Label_Total_Devices")->text(), "2 device(s) found.");
    // Discovery sorts by identity; the default identities follow the device numbers.
    EXPECT_EQ(SelectorItems(control<QComboBox>("ComboBox_SelectDevice")),
              (std::vector<std::string>{"1:Stage-Left @127.0.0.4", "2@127.0.0.5"}));
    EXPECT_TRUE(control<QFrame>("Panel_NoInterface")->isHidden());
    EXPECT_EQ(window().activePage(), Page::ManualControl);
    EXPECT_EQ(window().selectedPosition(), 0);
    // Asserted, not just expected, because the next check reads element 1. That check ties the two
    // lists together: a selector index and the same position in deviceList must name the same
    // device.
    ASSERT_EQ(window().deviceList().size(), 2u);
    EXPECT_EQ(DeviceOfListIndex(1), window().deviceList()[1].handle);
    // Start-up read each device's flash protection into its slot.
    EXPECT_EQ(window().selectedSlot()->device.readProtectionLevel, 1);
}

TEST_F(WindowStartup, FilterThatRemovesEveryDeviceIsLikeNoDevice) {
    Serve({Device(6)});
    // Written before StartWindow, because start-up reads the file. The served device's name does
    // not match the pattern, so the result must equal that of a start without any interface.
    WriteSettings("[Global]\nFilter_Friendly_Name=Nothing*\n");
    StartWindow();
    EXPECT_EQ(control<QLabel>("Label_Total_Devices")->text(), "0 device(s) found.");
    EXPECT_FALSE(control<QFrame>("Panel_NoInterface")->isHidden());
    EXPECT_EQ(window().activePage(), Page::Firmware);
}

// The device plays samples, so the Sampler page shows too.
TEST_F(WindowStartup, PagesAndTimersAsDesigned) {
    Serve({Device(7)});
    StartWindow();
    const std::pair<Page, bool> tabs[] = {
        {Page::ManualControl, true}, {Page::Player, false},  {Page::Debug, false},
        {Page::Ilda, false},         {Page::Firmware, true}, {Page::Audio, false},
        {Page::AutoProgram, false},  {Page::Sampler, true},  {Page::ColorCorrection, false},
        {Page::Safety, false},       {Page::ArtNet, false},  {Page::About, true},
        {Page::Settings, true},      {Page::Geometry, true}, {Page::ColorMapping, true},
    };
    // The table leaves out two of the 17 tabs, SD Card and Setup Mode; their visibility is not
    // checked here.
    for (const auto& [page, shown] : tabs) {
        EXPECT_EQ(window().isPageShown(page), shown) << static_cast<int>(page);
    }
    auto* pages = control<QTabWidget>("PageControl");
    const char* captions[] = {
        "Manual Control",   "Player",      "Debug",    "ILDA",       "Firmware", "Audio",
        "SD Card",          "AutoProgram", "Settings", "Sampler",    "Geometry", "Color Mapping",
        "Color Correction", "Safety",      "ArtNet",   "Setup Mode", "About"};
    // Hidden pages keep their tab, so the count is 17 whatever is shown and an index always means
    // the same page. The loop below and the page switches at the end of the test rely on this
    // order.
    ASSERT_EQ(pages->count(), 17);
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(pages->tabText(i).toStdString(), captions[i]);
    }
    auto* settingsPages = control<QTabWidget>("PageControl_Settings");
    EXPECT_EQ(settingsPages->tabText(settingsPages->currentIndex()), "DMX / ArtNet");
    EXPECT_FALSE(settingsPages->isTabVisible(1));  // Ethernet
    EXPECT_FALSE(settingsPages->isTabVisible(2));  // USB

    // Each row holds the timer's name, its interval in milliseconds and whether it runs after
    // start-up. A stopped timer still reports its interval, so the idle ones are checked for both
    // values too.
    const std::tuple<const char*, int, bool> timers[] = {{"Timer_Player", 100, false},
                                                         {"Timer_ILDA_Preview", 1000, true},
                                                         {"Timer_DMX", 50, true},
                                                         {"Timer_Network_Stats", 200, true},
                                                         // Its page is not the one shown.
                                                         {"Timer1", 20, false},
                                                         {"Timer_AutoProgram", 1000, false},
                                                         {"Timer_ADC_Sampler", 40, false},
                                                         {"Timer_ArtNet_Recorder", 500, false}};
    for (const auto& [name, interval, active] : timers) {
        QTimer* timer = control<QTimer>(name);
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->interval(), interval) << name;
        EXPECT_EQ(timer->isActive(), active) << name;
    }
    // Timer1 draws only on the "Audio" page: it runs while that page is shown.
    pages->setCurrentIndex(5);
    // Index 5 is "Audio" in the captions above. No events are handled between the switch and this
    // check, so the timer has to start within setCurrentIndex itself.
    EXPECT_TRUE(control<QTimer>("Timer1")->isActive());
    pages->setCurrentIndex(0);
    EXPECT_FALSE(control<QTimer>("Timer1")->isActive());
    EXPECT_EQ(window().size(), QSize(698, 513));
    // Equal minimum and maximum sizes are what pins the window to the 698 by 513 checked above.
    EXPECT_EQ(window().minimumSize(), window().maximumSize()) << "the window does not resize";
}

// Both sources name a start page: the file says Sampler_Player, the command line Firmware, and the
// file's value is taken. Options that the file does not set, here the firmware file and the delay,
// still apply from the command line. No device is served, yet the Sampler page opens instead of
// the Firmware page.
TEST_F(WindowStartup, SettingsFileWinsOverTheCommandLine) {
    WriteSettings("[Global]\nDefault_Tab=Sampler_Player\nShow_Folder=/nowhere/shows/\n");
    StartWindow({"-DEFAULT_TAB", "Firmware", "-AUTO_PROGRAM_FILE", "/fw/v2.lff", "-delay", "3"});
    EXPECT_EQ(window().activePage(), Page::Sampler);
    EXPECT_EQ(control<QTabWidget>("PageControl_ADC_RecPlay")->currentIndex(), 0);
    EXPECT_EQ(window().settings().playerShowFolder, "/nowhere/shows/");
    EXPECT_EQ(control<QLineEdit>("Edit_AP_Firmware_File")->text(), "/fw/v2.lff");
    EXPECT_EQ(pauses_, std::vector<int>{3});
    // The selector holds its prompt as the single entry: the folder named in the settings
    // contributes no show.
    auto* shows = control<QComboBox>("ComboBox_VorixFrames");
    ASSERT_EQ(shows->count(), 1);
    EXPECT_EQ(shows->itemText(0), "--- select a show file to be loaded ---");
}

// The pages hidden in normal use open by their caption; other values change nothing. No device
// is served, so that the windows made one after the other open nothing.
TEST_F(WindowStartup, HiddenPagesOpenByTheirCaption) {
    // An empty opened means that the value is ignored and the window starts as it would without
    // the option.
    struct Case {
        const char* value;
        std::optional<Page> opened;
    };
    // The last two rows are the ignored values: "debug" differs from the caption only in case, so
    // the match is case-sensitive, and "About" is a page already shown in normal use.
    const Case cases[] = {{"Player", Page::Player},
                          {"ILDA", Page::Ilda},
                          {"Debug", Page::Debug},
                          {"ArtNet", Page::ArtNet},
                          {"Color Correction", Page::ColorCorrection},
                          {"Safety", Page::Safety},
                          {"debug", std::nullopt},
                          {"About", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        StartWindow({"-DEFAULT_TAB", c.value});
        if (c.opened) {
            EXPECT_TRUE(window().isPageShown(*c.opened));
            EXPECT_EQ(window().activePage(), *c.opened);
        } else {
            EXPECT_EQ(window().activePage(), Page::Firmware) << "as without the value";
            EXPECT_FALSE(window().isPageShown(Page::Debug));
        }
    }
}

// The switch is written in lower case here and still selects batch mode, unlike the case-sensitive
// page captions.
TEST_F(WindowStartup, BatchModeSkipsDiscovery) {
    Serve({Device(8)});
    StartWindow({"-auto_program", "-HTTPD"});
    EXPECT_EQ(window().windowTitle(), "Tarvis Programer   v1.38       (Dez  8 2020)");
    EXPECT_TRUE(window().deviceList().empty());
    EXPECT_EQ(window().activePage(), Page::AutoProgram);
    EXPECT_TRUE(window().isPageShown(Page::AutoProgram));
    EXPECT_FALSE(window().isPageShown(Page::ManualControl));
    EXPECT_FALSE(window().isPageShown(Page::Firmware));
    EXPECT_FALSE(control<QComboBox>("ComboBox_SelectDevice")->isEnabled());
    // The empty device list alone could also come from a filter or a busy device. The simulated
    // device's own counter shows that it never answered a discovery.
    EXPECT_EQ(host().device(0).counters().discoveryAnswers, 0u);
}

}  // namespace
}  // namespace vorix::testing
