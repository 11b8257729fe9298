#include "shell/window/MainWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <cstdio>

#include "correction/OutputTransform.h"
#include "correction/ProjectorConfigFile.h"
#include "devicelink/DeviceLink.h"
#include "devicelink/DeviceOpen.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/OutputCorrectionHook.h"
#include "devicelink/SystemCommands.h"
#include "maintenance/pages/AutoProgramPage.h"
#include "pagekit/MessageBoxes.h"
#include "platform/Clock.h"
#include "sampler/pages/SamplerPage.h"
#include "shell/CloseBlanking.h"
#include "shell/DeviceSelectionView.h"
#include "shell/WindowPlacement.h"
#include "shell/WindowTitle.h"
#include "shell/window/WebControl.h"
#include "webcontrol/HttpServer.h"

namespace vorix::shell {

constexpr const char* kCloseWhileFlashing =
    "A device is being programmed. Closing now leaves it half-flashed. Close anyway?";
namespace {

constexpr int kClientWidth = 698;
constexpr int kClientHeight = 513;
// Design position of the window; moved to the corner when it does not fit the screen.
constexpr int kDesignLeft = 192;
constexpr int kDesignTop = 114;

const QColor kHighlightedTab(0, 0, 192);

}  // namespace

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
    if (!pause) {
        pause = [](int seconds) { SleepMs(static_cast<uint32_t>(seconds) * 1000); };
    }
    ReadCommandLine(environment_.arguments, settings_, pause);
    ReadGlobalSettings(environment_.settingsPath, settings_);
    BuildPages();  // the pages take what the settings give them
    // Every sample block a device receives passes through its projector's correction.
    SetOutputCorrection(&correction::ApplyOutputCorrection);
    InitDeviceLink();
    ApplyInitialState();
    // The programming station finds no devices and runs none of what follows.
    if (settings_.batchMode) {
        EnterBatchMode();
        return;
    }
    setWindowTitle(QString::fromStdString(WindowTitle(false)));
    devices_ = DiscoverAndOpenDevices(settings_);
    PublishSelectorTable(devices_);  // the pages' Start reads the devices by list position
    totalDevices_->setText(QStringLiteral("%1 device(s) found.").arg(devices_.size()));
    for (int i = 0; i < kPageCount; ++i) {
        pagekit::Page* each = pages_[static_cast<size_t>(i)];
        each->Start();
        if (const std::optional<bool> shown = each->ShownForDevices()) {
            ShowPage(static_cast<Page>(i), *shown);
        }
    }
    if (devices_.empty()) {
        ActivatePage(Page::Firmware);  // its panel tells that no interface was found
    }
    pageControl_->tabBar()->setTabTextColor(pageControl_->currentIndex(), kHighlightedTab);
    FillDeviceSelector();
    // Each listed projector's corrections, bound by identity or name, before a device is shown.
    correction::LoadProjectorConfig(
        environment_.settingsPath,
        correction::ListedProjectorsOfDeviceTable(static_cast<int>(devices_.size())),
        Devices().globalMasterLevel);
    ApplyDefaultPage();
    {
        const QSignalBlocker quiet(deviceSelector_);
        deviceSelector_->setCurrentIndex(devices_.empty() ? -1 : 0);
    }
    if (!devices_.empty()) {
        SelectDevice(0);
    }
    if (settings_.webServerEnabled) {
        StartWebControl();
    }
}

TForm1::~TForm1() {
    StopWebControl();
    // The pages go with the page control, after this object's members: no handler may run then.
    disconnect(pageControl_, nullptr, this, nullptr);
    disconnect(deviceSelector_, nullptr, this, nullptr);
}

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
}

void TForm1::BuildPages() {
    const PageEnvironment pageEnvironment{environment_.setupMode};
    for (int i = 0; i < kPageCount; ++i) {
        const PageRow& row = kPageTable[static_cast<size_t>(i)];
        Q_ASSERT(static_cast<int>(row.page) == i);
        pagekit::Page* sheet = row.make(*this, pageEnvironment);
        sheet->SetDesign(row.designName, row.caption);
        pageControl_->addTab(sheet, sheet->caption());
        pages_[static_cast<size_t>(i)] = sheet;
    }
    connect(pageControl_, &QTabWidget::currentChanged, this, &TForm1::PageChange);
}

void TForm1::ApplyInitialState() {
    for (const PageRow& row : kPageTable) {
        ShowPage(row.page, row.shownAtStart);
    }
    ActivatePage(Page::ManualControl);
}

void TForm1::EnterBatchMode() {
    setWindowTitle(QString::fromStdString(WindowTitle(true)));
    ShowPage(Page::AutoProgram, true);
    ActivatePage(Page::AutoProgram);
    ShowPage(Page::ManualControl, false);
    ShowPage(Page::Firmware, false);
    deviceSelector_->setEnabled(false);
}

void TForm1::FillDeviceSelector() {
    const QSignalBlocker quiet(deviceSelector_);
    deviceSelector_->clear();
    PublishSelectorTable(devices_);
    for (int position = 0; position < static_cast<int>(devices_.size()); ++position) {
        const int slot = SlotOfDevice(devices_[static_cast<size_t>(position)].handle);
        if (slot != kNoDevice) {
            int32_t level = 0;
            uint32_t writeProtection = 0;
            QueryFlashProtection(slot, level, writeProtection);
        }
        deviceSelector_->addItem(QString::fromStdString(EntryTextOf(devices_, position)));
    }
}

void TForm1::ApplyDefaultPage() {
    for (const PageRow& row : kPageTable) {
        if (page(row.page)->OpensAsDefaultPage(settings_.defaultPage)) {
            ShowPage(row.page, true);
            ActivatePage(row.page);
            return;
        }
    }
    // The pages hidden in normal use are reached by their caption.
    if (const std::optional<Page> hidden = HiddenPageCaptioned(settings_.defaultPage)) {
        ShowPage(*hidden, true);
        ActivatePage(*hidden);
    }
}

DeviceHandle TForm1::SelectedDevice() const {
    return DeviceOfListIndex(deviceSelector_->currentIndex());
}

pagekit::StatusSink& TForm1::status() {
    return environment_.status != nullptr ? *environment_.status : silentStatus_;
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

void TForm1::ActivatePage(Page which) {
    activatingByCode_ = true;
    pageControl_->setCurrentIndex(static_cast<int>(which));
    activatingByCode_ = false;
}

void TForm1::PageChange(int entered) {
    const int left = currentPageIndex_;
    currentPageIndex_ = entered;
    pageControl_->tabBar()->setTabTextColor(left, QColor());
    pageControl_->tabBar()->setTabTextColor(entered, kHighlightedTab);
    // Only the operator's page changes run the handlers; a page the program activates
    // (start-up, device selection) does not, so setup mode is never entered by accident.
    if (!activatingByCode_) {
        pages_[static_cast<size_t>(left)]->Leaving();
        pages_[static_cast<size_t>(entered)]->Entered();
    }
}

void TForm1::SelectDevice(int position) {
    // What the active page holds on a device (setup mode) belongs to one device at a time.
    if (selectedPosition_ != -1) {
        page(activePage())->Leaving();
    }
    selectedPosition_ = position;
    const DeviceHandle handle = DeviceOfListIndex(position);
    DeviceSlot* slot = SlotOf(handle);
    if (slot == nullptr) {
        // Open but not usable: nothing can be done with it, but the operator learns why.
        if (StartUpOf(handle) == StartUp::kNotConfirmed) {
            for (pagekit::Page* each : pages_) {
                each->DeviceNotConfirmed(Devices().slots[handle - 1]);
            }
        }
        return;
    }
    selectedSlot_ = slot;
    // A device in a stand-alone mode is offered only the switch back to network control.
    const DeviceSelectionView view = ViewOfDevice(*slot);
    if (view.standAlone) {
        ActivatePage(Page::ManualControl);
        ShowPage(Page::SdCard, false);
        ShowPage(Page::Settings, false);
    } else {
        ShowPage(Page::SdCard, view.showSdCard);
        ShowPage(Page::SetupMode, view.showSetupMode);
        ShowPage(Page::Settings, true);
    }
    // Settings can lock the operating-mode and correction functions.
    ShowPage(Page::Geometry, !view.modeFunctionsLocked);
    ShowPage(Page::ColorMapping, !view.modeFunctionsLocked);
    // Each page shows what suits the device; nothing is sent.
    for (pagekit::Page* each : pages_) {
        each->DeviceSelected(*slot, view);
    }
    page(activePage())->Entered();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The programming station asks before it leaves a device half-flashed.
    if (settings_.batchMode && !stopped_ &&
        static_cast<maintenance::AutoProgramPage*>(page(Page::AutoProgram))->Flashing() &&
        pagekit::Messages().Show(this, QStringLiteral("Confirm"),
                                 QString::fromLatin1(kCloseWhileFlashing),
                                 pagekit::MessageButtons::YesNo) != pagekit::MessageAnswer::Yes) {
        event->ignore();
        return;
    }
    StopAndDarken();
    QWidget::closeEvent(event);
}

void TForm1::StopAndDarken() {
    if (stopped_) {
        return;
    }
    stopped_ = true;
    StopWebControl();  // no command may reach a page that has stopped
    for (pagekit::Page* each : pages_) {
        each->Stop();
    }
    DarkenLitDevices();
}

void TForm1::StartWebControl() {
    auto* sampler = static_cast<sampler::SamplerPage*>(page(Page::Sampler));
    webBridge_ = std::make_unique<WebControlBridge>(sampler->player());
    webcontrol::ServerOptions options;
    options.address = settings_.webServerAddress;
    options.port = settings_.webServerPort;
    webServer_ = std::make_unique<webcontrol::TVorixHttpThread>(*webBridge_, options);
    const std::string failure = webServer_->Start();
    if (!failure.empty()) {
        std::fprintf(stderr, "VorixNET: web control not running: %s\n", failure.c_str());
        webServer_.reset();
        webBridge_.reset();
        return;
    }
    const std::string host =
        options.address.empty() ? "<any address of this computer>" : options.address;
    std::fprintf(stderr, "VorixNET: web control on http://%s:%u/index.html\n", host.c_str(),
                 static_cast<unsigned>(webServer_->port()));
}

void TForm1::StopWebControl() {
    if (webBridge_) {
        webBridge_->Close();  // a command waiting for this thread gives up
    }
    webServer_.reset();  // joins the server thread
    webBridge_.reset();
}

}  // namespace vorix::shell
