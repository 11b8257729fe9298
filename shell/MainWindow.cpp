/*
 * Builds the window's widgets in code, runs the start-up from the TForm1 constructor and
 * afterwards reacts to page and device changes. The constructor reads the settings, starts the
 * device link, opens the devices and fills the selector before it selects position 0. A new
 * selection goes through SelectDevice, which finds the slot, derives a view from it and applies
 * that view to pages, memo and labels. Tab changes made through ActivatePage are marked with
 * activatingByCode_, which keeps the tab handler from running the setup-mode hooks.
 */
#include "shell/MainWindow.h"

#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include "devicelink/DeviceLink.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/SystemCommands.h"
#include "platform/Clock.h"
#include "shell/AboutText.h"
#include "shell/DeviceSelectionView.h"
#include "shell/DeviceTexts.h"
#include "shell/ManualControlPage.h"
#include "shell/PlayerShowList.h"
#include "shell/WindowPlacement.h"
#include "shell/WindowTitle.h"

namespace vorix::shell {
namespace {

constexpr int kClientWidth = 698;
constexpr int kClientHeight = 513;
// Design position of the window; moved to the corner when it does not fit the screen.
constexpr int kDesignLeft = 192;
constexpr int kDesignTop = 114;

// The caption is what the operator sees, the name becomes the object name. A page with
// shownAtStart false is still created and keeps its tab index; ApplyInitialState only hides its
// tab, so ShowPage can bring it back later.
struct PageDesign {
    const char* caption;
    const char* name;
    bool shownAtStart;
};
// In tab order; the enum Page follows this table.
constexpr PageDesign kPages[kPageCount] = {
    {"Manual Control", "TabSheet_ManualControl", true},
    {"Player", "TabSheet_Player", false},
    {"Debug", "TabSheet_Debug", false},
    {"ILDA", "TabSheet_ILDA", false},
    {"Firmware", "TabSheet_Firmware", true},
    {"Audio", "TabSheet_Audio", false},
    {"SD Card", "TabSheet_SD_Card", false},
    {"AutoProgram", "TabSheet_AutoProgram", false},
    {"Settings", "TabSheet_Settings", false},
    {"Sampler", "TabSheet_Sampler", false},
    {"Geometry", "TabSheet_Geometry", false},
    {"Color Mapping", "TabSheet_ColorMapping", false},
    {"Color Correction", "TabSheet_ColorCorrection", false},
    {"Safety", "TabSheet_Safety", false},
    {"ArtNet", "TabSheet_ArtNet", false},
    {"Setup Mode", "TabSheet_SetupMode", true},
    {"About", "TabSheet_About", true},
};

// BuildTimers creates one timer per row. The name is more than a label there: it is how the DMX
// timer is picked out.
struct TimerDesign {
    const char* name;
    int intervalMs;
    bool enabledAtStart;
};
constexpr TimerDesign kTimers[] = {
    {"Timer_Player", 100, false},
    {"Timer_ILDA_Preview", 1000, true},
    {"Timer_DMX", 50, true},
    {"Timer_Network_Stats", 200, true},
    {"Timer1", 20, true},
    {"Timer_AutoProgram", 1000, false},
    {"Timer_ADC_Sampler", 40, false},
    {"Timer_ArtNet_Recorder", 500, false},
};

const QColor kHighlightedTab(0, 0, 192);

}  // namespace

// The order of the steps matters. The widgets must exist before the settings are written into
// them, InitDeviceLink comes before discovery, and the selector must be filled before position 0
// is selected.
TForm1::TForm1(StartupEnvironment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)) {
    BuildWindow();
    // Keep the window on the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const WindowRect placed =
            OnScreen({kDesignLeft, kDesignTop, frameSize().width(), frameSize().height()},
                     screen->geometry().width(), screen->geometry().height());
        move(placed.left, placed.top);
    }
    // The command line, then the section "Global" of the settings file, which wins.
    StartupPause pause = environment_.pause;
    // A caller can supply its own pause. The fallback blocks the thread, for example 3 seconds
    // become SleepMs(3000).
    if (!pause) {
        pause = [](int seconds) { SleepMs(static_cast<uint32_t>(seconds) * 1000); };
    }
    ReadCommandLine(environment_.arguments, settings_, pause);
    ReadGlobalSettings(environment_.settingsPath, settings_);
    // Tested only after both sources have been read, so the edit field receives the final value;
    // without a given file it stays empty.
    if (settings_.autoProgramFileGiven) {
        autoProgramFile_->setText(QString::fromStdString(settings_.autoProgramFile));
    }
    InitDeviceLink();
    ApplyInitialState();
    // The programming station finds no devices and runs none of what follows.
    if (settings_.batchMode) {
        // Leaves the constructor early, so devices_ and the selector stay empty and
        // selectedPosition_ stays -1 in batch mode.
        EnterBatchMode();
        return;
    }
    setWindowTitle(QString::fromStdString(WindowTitle(false)));
    OpenDevices();
    totalDevices_->setText(QStringLiteral("%1 device(s) found.").arg(devices_.size()));
    // This makes Firmware the active page, but ApplyDefaultPage runs later and can still move on
    // to the sampler.
    if (devices_.empty()) {
        ShowNoInterfacePanel();
    }
    manualControl_->ShowDmxChannels();
    // The tab handler colours a tab only when the page changes. Manual Control is already current
    // when ApplyInitialState activates it, so no signal arrives and the first highlight has to be
    // set here.
    pageControl_->tabBar()->setTabTextColor(pageControl_->currentIndex(), kHighlightedTab);
    FillDeviceSelector();
    ApplyDefaultPage();
    {
        // Set silently so that SelectDevice does not run from the signal; it runs from the
        // explicit call below, once the show and ArtNet lists are filled.
        const QSignalBlocker quiet(deviceSelector_);
        deviceSelector_->setCurrentIndex(devices_.empty() ? -1 : 0);
    }
    FillPlayerShowList();
    FillArtNetAutoStartList();
    if (!devices_.empty()) {
        SelectDevice(0);
    }
}

// The page-change signal is connected after BuildPages, so the index change caused by adding the
// first tab does not reach the handler. BuildTimers comes last because it connects to
// manualControl_, which BuildPages creates.
void TForm1::BuildWindow() {
    setObjectName("Form1");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kClientHeight);

    deviceSelector_ = new QComboBox(this);
    deviceSelector_->setObjectName("ComboBox_SelectDevice");
    deviceSelector_->setEditable(false);
    deviceSelector_->setMaxVisibleItems(25);
    deviceSelector_->setGeometry(4, 4, 330, 24);
    connect(deviceSelector_, &QComboBox::currentIndexChanged, this,
            [this](int position) { SelectDevice(position); });

    totalDevices_ = new QLabel(this);
    totalDevices_->setObjectName("Label_Total_Devices");
    totalDevices_->setGeometry(344, 8, 300, 18);

    pageControl_ = new QTabWidget(this);
    pageControl_->setObjectName("PageControl");
    pageControl_->setGeometry(0, 32, kClientWidth, kClientHeight - 32);
    pageControl_->setUsesScrollButtons(false);  // every tab visible, in rows when needed
    pageControl_->tabBar()->setExpanding(false);
    BuildPages();
    connect(pageControl_, &QTabWidget::currentChanged, this, [this](int entered) {
        // The signal carries only the new index, so currentPageIndex_ remembers the old one. It is
        // updated for changes made by code as well; otherwise the next operator change would name
        // the wrong page as the one left.
        const int left = currentPageIndex_;
        currentPageIndex_ = entered;
        // An invalid QColor makes the tab bar return to its normal text colour.
        pageControl_->tabBar()->setTabTextColor(left, QColor());
        pageControl_->tabBar()->setTabTextColor(entered, kHighlightedTab);
        // Only the operator's page changes run the handlers; a page the program activates
        // (start-up, device selection) does not, so setup mode is never entered by accident.
        if (!activatingByCode_) {
            PageChanging(left);
            PageChanged(entered);
        }
    });
    BuildTimers();
}

// Ownership stays with Qt: the tab widget is a child of page, and addTab takes over each sub-page
// created without a parent. The returned pointer is therefore only borrowed. The order of the
// pairs is the sub-page index that other methods use, such as 3 for DMX / ArtNet.
QTabWidget* TForm1::AddSubPages(
    QWidget* page, const char* name,
    std::initializer_list<std::pair<const char*, const char*>> subPages) {
    auto* tabs = new QTabWidget(page);
    tabs->setObjectName(name);
    tabs->setGeometry(4, 4, kClientWidth - 14, kClientHeight - 80);
    for (const auto& [caption, pageName] : subPages) {
        auto* subPage = new QWidget;
        subPage->setObjectName(pageName);
        tabs->addTab(subPage, QString::fromLatin1(caption));
    }
    return tabs;
}

void TForm1::BuildPages() {
    for (int i = 0; i < kPageCount; ++i) {
        QWidget* sheet = nullptr;
        if (static_cast<Page>(i) == Page::ManualControl) {
            // The page gets two callbacks instead of a pointer to the window. One reads the
            // selected handle, the other runs SelectDevice again for the same position to refresh
            // the view. Both look up the selection when called, so they follow later changes.
            manualControl_ = new ManualControlPage([this] { return SelectedDevice(); },
                                                   [this] { SelectDevice(selectedPosition_); });
            sheet = manualControl_;
        } else {
            sheet = new QWidget;
        }
        sheet->setObjectName(kPages[i].name);
        pageControl_->addTab(sheet, QString::fromLatin1(kPages[i].caption));
        // Recorded by enum value, which is why the loop has to finish before page() is used for
        // the widgets below.
        pages_[static_cast<size_t>(i)] = sheet;
    }

    QWidget* firmware = page(Page::Firmware);
    firmwareMemo_ = new QPlainTextEdit(firmware);
    firmwareMemo_->setObjectName("Memo_Firmware");
    firmwareMemo_->setReadOnly(true);
    firmwareMemo_->setGeometry(8, 8, 400, 150);
    noInterfacePanel_ = new QFrame(firmware);
    noInterfacePanel_->setObjectName("Panel_NoInterface");
    // Gives the panel a filled background, so the memo beneath does not show through when the
    // panel is raised over it.
    noInterfacePanel_->setAutoFillBackground(true);
    auto* noInterface1 = new QLabel("No ILDA interface detected. Please check", noInterfacePanel_);
    auto* noInterface2 = new QLabel("network connection and firewall status.", noInterfacePanel_);
    for (QLabel* label : {noInterface1, noInterface2}) {
        QFont font = label->font();
        font.setPointSize(14);
        label->setFont(font);
    }
    noInterface1->setGeometry(40, 150, 600, 30);
    noInterface2->setGeometry(40, 184, 600, 30);
    noInterfacePanel_->hide();

    autoProgramFile_ = new QLineEdit(page(Page::AutoProgram));
    autoProgramFile_->setObjectName("Edit_AP_Firmware_File");
    autoProgramFile_->setGeometry(8, 8, 500, 24);

    playerShows_ = new QComboBox(page(Page::Player));
    playerShows_->setObjectName("ComboBox_VorixFrames");
    playerShows_->setGeometry(8, 8, 500, 24);

    artNetAutoStart_ = new QComboBox(page(Page::ArtNet));
    artNetAutoStart_->setObjectName("ComboBox_ArtNet_AutoStartIndex");
    artNetAutoStart_->setGeometry(8, 8, 100, 24);

    auto* about = new QPlainTextEdit(QString::fromUtf8(kAboutText), page(Page::About));
    about->setObjectName("Memo_About");
    about->setReadOnly(true);
    about->setGeometry(0, 0, kClientWidth - 6, kClientHeight - 62);

    settingsPages_ = AddSubPages(page(Page::Settings), "PageControl_Settings",
                                 {{"General", "TabSheet_DS_General"},
                                  {"Ethernet", "TabSheet_DS_Ethernet"},
                                  {"USB", "TabSheet_DS_USB"},
                                  {"DMX / ArtNet", "TabSheet_DS_DmxArtNet"}});
    samplerPages_ =
        AddSubPages(page(Page::Sampler), "PageControl_ADC_RecPlay",
                    {{"Player", "TabSheet_ADC_Player"}, {"Recorder", "TabSheet_ADC_Recorder"}});
    colorMappingPages_ = AddSubPages(page(Page::ColorMapping), "PageControl_ColorCor",
                                     {{"Standard Mapping", "TabSheet_StandardMapping"},
                                      {"HSV Transformation", "TabSheet_HSV"},
                                      {"Characteristic Curve", "TabSheet_CharacteristicCurve"}});
    setupModePages_ = AddSubPages(
        page(Page::SetupMode), "PageControl_SM",
        {{"Manual DMX Control", "TabSheet_DmxModeSetup"}, {"Setup Values", "TabSheet_DmxModePro"}});
}

void TForm1::BuildTimers() {
    for (const TimerDesign& design : kTimers) {
        auto* timer = new QTimer(this);
        timer->setObjectName(design.name);
        timer->setInterval(design.intervalMs);
        if (design.enabledAtStart) {
            timer->start();
        }
        // Matched by name: if the Timer_DMX row were renamed, dmxTimer_ would stay null and the
        // connections below would have no timer to work on.
        if (QString::fromLatin1(design.name) == QLatin1String("Timer_DMX")) {
            dmxTimer_ = timer;
        }
    }
    connect(dmxTimer_, &QTimer::timeout, this, [this] { manualControl_->ShowDmxInput(); });
    // Stops the polling of DMX input while the page reports it inactive. Starting again begins a
    // full interval, so the first refresh comes 50 ms after the switch.
    connect(manualControl_, &ManualControlPage::dmxActiveToggled, this, [this](bool active) {
        if (active) {
            dmxTimer_->start();
        } else {
            dmxTimer_->stop();
        }
    });
}

void TForm1::ApplyInitialState() {
    colorMappingPages_->setCurrentIndex(0);
    setupModePages_->setCurrentIndex(0);
    samplerPages_->setCurrentIndex(0);
    // Index 3 is DMX / ArtNet, the only settings sub-page not hidden below. General can come back
    // later through SelectDevice.
    settingsPages_->setCurrentIndex(3);
    for (int i = 0; i < kPageCount; ++i) {
        pageControl_->setTabVisible(i, kPages[i].shownAtStart);
    }
    for (int subPage = 0; subPage < 3; ++subPage) {  // General, Ethernet, USB
        settingsPages_->setTabVisible(subPage, false);
    }
    ActivatePage(Page::ManualControl);
}

void TForm1::EnterBatchMode() {
    setWindowTitle(QString::fromStdString(WindowTitle(true)));
    // AutoProgram is shown and made current before Manual Control is hidden. Hiding the current
    // tab first would make Qt choose another page by itself.
    ShowPage(Page::AutoProgram, true);
    ActivatePage(Page::AutoProgram);
    ShowPage(Page::ManualControl, false);
    ShowPage(Page::Firmware, false);
    deviceSelector_->setEnabled(false);
}

void TForm1::OpenDevices() {
    devices_ = DiscoverAndOpenDevices(settings_);
}

// Covers the other widgets of the Firmware page with the notice and brings that page to the front.
// The panel then stays, as devices are looked for only once, in the constructor.
void TForm1::ShowNoInterfacePanel() {
    noInterfacePanel_->setGeometry(page(Page::Firmware)->rect());
    noInterfacePanel_->raise();
    noInterfacePanel_->show();
    ActivatePage(Page::Firmware);
}

void TForm1::FillDeviceSelector() {
    // Clearing the box and adding its first item both can change the current index, which would
    // run SelectDevice on a half-filled list.
    const QSignalBlocker quiet(deviceSelector_);
    deviceSelector_->clear();
    PublishSelectorTable(devices_);
    for (int position = 0; position < static_cast<int>(devices_.size()); ++position) {
        // A device without a slot skips the query but still gets its item below, so selector items
        // and list positions stay equal.
        const int slot = SlotOfDevice(devices_[static_cast<size_t>(position)].handle);
        if (slot != kNoDevice) {
            int32_t level = 0;
            uint32_t writeProtection = 0;
            QueryFlashProtection(slot, level, writeProtection);
        }
        deviceSelector_->addItem(QString::fromStdString(EntryTextOf(devices_, position)));
    }
}

// Sampler is hidden at start and must be shown before it is activated, while Firmware is visible
// from the start. The sampler name also picks the sub-page, 0 for the player and 1 for the
// recorder. Other names, an empty one included, leave the active page as it is.
void TForm1::ApplyDefaultPage() {
    const std::string& name = settings_.defaultPage;
    if (name == kDefaultPageSamplerPlayer || name == kDefaultPageSamplerRecorder) {
        ShowPage(Page::Sampler, true);
        ActivatePage(Page::Sampler);
        samplerPages_->setCurrentIndex(name == kDefaultPageSamplerPlayer ? 0 : 1);
    } else if (name == kDefaultPageFirmware) {
        ActivatePage(Page::Firmware);
    }
}

void TForm1::FillPlayerShowList() {
    playerShows_->clear();
    // The entry for no show takes item 0, so the first file found is item 1.
    playerShows_->addItem(QString::fromLatin1(kNoShowSelected));
    for (const std::string& path : ShowFilesWithPrefix(settings_.playerShowFolder)) {
        playerShows_->addItem(QString::fromStdString(path));
    }
    playerShows_->setCurrentIndex(0);
}

void TForm1::FillArtNetAutoStartList() {
    artNetAutoStart_->clear();
    // With OFF at item 0 the item index equals the universe number, up to 32.
    artNetAutoStart_->addItem(QStringLiteral("OFF"));
    for (int universe = 1; universe <= 32; ++universe) {
        artNetAutoStart_->addItem(QString::number(universe));
    }
}

// Reads the table that FillDeviceSelector publishes, not devices_, so the table and the selector
// items have to be kept in step.
DeviceHandle TForm1::SelectedDevice() const {
    return DeviceOfListIndex(deviceSelector_->currentIndex());
}

bool TForm1::isPageShown(Page which) const {
    return pageControl_->isTabVisible(static_cast<int>(which));
}

Page TForm1::activePage() const {
    return static_cast<Page>(pageControl_->currentIndex());
}

void TForm1::ShowPage(Page which, bool shown) {
    pageControl_->setTabVisible(static_cast<int>(which), shown);
}

// This works because setCurrentIndex emits currentChanged before it returns, so the handler sees
// the flag while it is set. Activating the page that is already current emits nothing.
void TForm1::ActivatePage(Page which) {
    activatingByCode_ = true;
    pageControl_->setCurrentIndex(static_cast<int>(which));
    activatingByCode_ = false;
}

// Runs when the tab has already switched, so activePage() names the new page here. The page being
// left has to come in as an argument.
void TForm1::PageChanging(int leaving) {
    if (leaving == static_cast<int>(Page::SetupMode)) {
        environment_.setupMode.leave(selectedPosition_);
    }
}

// Covers only the operator opening the tab. A change of device while Setup Mode is open is handled
// by SelectDevice.
void TForm1::PageChanged(int entered) {
    if (entered == static_cast<int>(Page::SetupMode)) {
        environment_.setupMode.enter(selectedPosition_);
    }
}

// The order is: leave setup mode on the old position, store the new one, apply the new device's
// view, then enter setup mode again. The manual page's callback also calls this with an unchanged
// position to refresh the display.
void TForm1::SelectDevice(int position) {
    // Setup mode belongs to one device at a time.
    if (activePage() == Page::SetupMode && selectedPosition_ != -1) {
        environment_.setupMode.leave(selectedPosition_);
    }
    selectedPosition_ = position;
    DeviceSlot* slot = SlotOf(DeviceOfListIndex(position));
    if (slot == nullptr) {
        return;
    }
    selectedSlot_ = slot;
    // A device in a stand-alone mode is offered only the switch back to network control.
    const DeviceSelectionView view = ViewOfDevice(*slot);
    manualControl_->ApplyDeviceView(view);
    if (view.standAlone) {
        // Manual Control becomes current before the other pages are hidden, so Qt does not have to
        // pick a replacement for a hidden current tab.
        ActivatePage(Page::ManualControl);
        ShowPage(Page::SdCard, false);
        ShowPage(Page::Settings, false);
    } else {
        ShowPage(Page::SdCard, view.showSdCard);
        ShowPage(Page::SetupMode, view.showSetupMode);
        ShowPage(Page::Settings, true);
        manualControl_->ResetModeSelector();
    }
    firmwareMemo_->setPlainText(QString::fromStdString(FirmwareInfoText(*slot)));
    // Settings can lock the operating-mode and correction functions.
    settingsPages_->setTabVisible(0, !view.modeFunctionsLocked);
    ShowPage(Page::Geometry, !view.modeFunctionsLocked);
    ShowPage(Page::ColorMapping, !view.modeFunctionsLocked);
    // Refresh what shows the device; nothing is sent.
    manualControl_->UpdateManualLabels();
    // The active page is read again because the steps above can have moved away from Setup Mode,
    // as the stand-alone branch does. In that case nothing is entered.
    if (activePage() == Page::SetupMode) {
        environment_.setupMode.enter(position);
    }
}

}  // namespace vorix::shell
