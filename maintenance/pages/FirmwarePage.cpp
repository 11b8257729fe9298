/*
 * Builds the firmware page and carries a chosen .lff file from the dialog to the flash run. Start
 * prepares the file key and covers the page if there are no devices, and selecting a device puts
 * its description in the memo. A click on the flash button goes through a chain of checks: device,
 * file name, load result, then boot loader. Each of these can end it before Vorix_Flash_Firmware
 * is called. The memo is shared, so a message about a bad file replaces the device text until the
 * next selection.
 */
#include "maintenance/pages/FirmwarePage.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "devicelink/DeviceTable.h"
#include "maintenance/DeviceInfoText.h"
#include "maintenance/FirmwareFlash.h"
#include "maintenance/LoadedFirmware.h"
#include "maintenance/pages/WindowFlashPorts.h"
#include "pagekit/FileDialogs.h"
#include "pagekit/MessageBoxes.h"
#include "pagekit/StartupSettings.h"
#include "pagekit/WebLinks.h"

namespace vorix::maintenance {
namespace {

// Both are item indexes of the list, which are the levels themselves.
constexpr int kRopLevelAtStart = 1;
constexpr int kRopLevelWarned = 2;

}  // namespace

FirmwarePage::FirmwarePage(pagekit::PageHost& host, QWidget* parent) : Page(host, parent) {
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("Memo_Firmware");
    memo_->setReadOnly(true);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setGeometry(8, 8, 400, 150);

    flashLff_ = new QPushButton("Flash .lff", this);
    flashLff_->setObjectName("Button_FlashLFF");
    flashLff_->setGeometry(420, 8, 100, 28);
    connect(flashLff_, &QPushButton::clicked, this, [this] { Button_FlashLFFClick(); });

    progress_ = new QProgressBar(this);
    progress_->setObjectName("ProgressBar_Flash");
    progress_->setGeometry(8, 166, 400, 20);
    // A range of 0 to 1 with value 0 shows an empty bar; a range of 0 to 0 would make Qt show a
    // busy bar.
    progress_->setRange(0, 1);
    progress_->setValue(0);

    ropLevel_ = new QComboBox(this);
    ropLevel_->setObjectName("ComboBox_ROP_Level");
    // The order matters: the index of the item is handed to the flash run as the level.
    ropLevel_->addItems({"ROP Level 0", "ROP Level 1", "ROP Level 2"});
    ropLevel_->setCurrentIndex(kRopLevelAtStart);
    ropLevel_->setGeometry(420, 44, 100, 24);
    ropLevel_->hide();
    // The activated signal comes from a choice by the user only, so setting the index in code, as
    // above, brings up no warning.
    connect(ropLevel_, &QComboBox::activated, this,
            [this](int index) { ComboBox_ROP_LevelChange(index); });

    auto* getLatest = new QLabel("Get the latest firmware:", this);
    getLatest->setObjectName("Label100");
    getLatest->setGeometry(8, 196, 150, 20);
    downloadLink_ = new QLabel(kFirmwareDownloadAddress, this);
    downloadLink_->setObjectName("Label101");
    downloadLink_->setGeometry(160, 196, 300, 20);
    downloadLink_->setCursor(Qt::PointingHandCursor);
    downloadLink_->setStyleSheet("color: blue; text-decoration: underline;");
    // A QLabel has no clicked signal, so the page watches the label's events itself in
    // eventFilter.
    downloadLink_->installEventFilter(this);

    // Kept from the design, without a function.
    auto* flashBin = new QPushButton("Flash .bin", this);
    flashBin->setObjectName("Button_FlashBin");
    flashBin->hide();
    auto* eraseAppl = new QPushButton("Erase Appl", this);
    eraseAppl->setObjectName("Button_EraseAppl");
    eraseAppl->hide();

    // The panel is in no layout: its size is set by hand in Start and again on each resize, and
    // its labels sit at fixed places inside it.
    noInterfacePanel_ = new QFrame(this);
    noInterfacePanel_->setObjectName("Panel_NoInterface");
    noInterfacePanel_->setAutoFillBackground(true);
    auto* line1 = new QLabel("No ILDA interface detected. Please check", noInterfacePanel_);
    auto* line2 = new QLabel("network connection and firewall status.", noInterfacePanel_);
    for (QLabel* label : {line1, line2}) {
        QFont font = label->font();
        font.setPointSize(14);
        label->setFont(font);
    }
    line1->setGeometry(40, 150, 600, 30);
    line2->setGeometry(40, 184, 600, 30);
    noInterfacePanel_->hide();
}

void FirmwarePage::Start() {
    // This must come before the flash button is used, since the click handler loads its file
    // through the same ProgramFirmware() object. An empty setting leaves the key as it was.
    if (!host().settings().firmwareFileKey.empty()) {
        ParseFirmwareFileKey(host().settings().firmwareFileKey, ProgramFirmware().key);
    }
    if (host().deviceCount() == 0) {
        noInterfacePanel_->setGeometry(rect());
        // Sibling widgets overlap by stacking order, so the panel has to be on top to hide the
        // controls and take their clicks.
        noInterfacePanel_->raise();
        noInterfacePanel_->show();
    }
}

void FirmwarePage::DeviceSelected(const DeviceSlot& slot, const pagekit::DeviceSelectionView&) {
    memo_->setPlainText(QString::fromStdString(FirmwareInfoText(slot)));
}

void FirmwarePage::DeviceNotConfirmed(const DeviceSlot& slot) {
    memo_->setPlainText(QString::fromStdString(NotConfirmedInfoText(slot)));
}

bool FirmwarePage::OpensAsDefaultPage(const std::string& name) {
    return name == pagekit::kDefaultPageFirmware;
}

int FirmwarePage::readProtectionLevel() const {
    return ropLevel_->currentIndex();
}

void FirmwarePage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    // Done while the panel is hidden too, which costs nothing and keeps it the size of the page.
    noInterfacePanel_->setGeometry(rect());
}

bool FirmwarePage::eventFilter(QObject* watched, QEvent* event) {
    // The link opens on release, for whichever mouse button. Returning true ends the event here;
    // all other events go on to the base class.
    if (watched == downloadLink_ && event->type() == QEvent::MouseButtonRelease) {
        pagekit::Links().Open(QString::fromLatin1(kFirmwareDownloadAddress));
        return true;
    }
    return Page::eventFilter(watched, event);
}

void FirmwarePage::ComboBox_ROP_LevelChange(int index) {
    // The box only informs: the choice stays selected and applies to the next run.
    if (index == kRopLevelWarned) {
        pagekit::Messages().Show(host().windowWidget(), "ATTENTION!",
                                 "WARNING! ROP Level 2 selected!", pagekit::MessageButtons::Ok);
    }
}

void FirmwarePage::Button_FlashLFFClick() {
    const DeviceHandle dev = host().SelectedDevice();
    // Without a known device the click ends silently, before a file is asked for.
    if (SlotOfDevice(dev) == kNoDevice) {
        return;
    }
    const QString path = pagekit::Dialogs().OpenFileName(
        host().windowWidget(), "Choose firmware file", "Laser Firmware File (*.lff)");
    if (path.isEmpty()) {
        return;
    }
    LoadedFirmware& firmware = ProgramFirmware();
    const FirmwareLoad load = firmware.Load(path.toStdString());
    // The wrong format gets a box of its own, but it is the length that decides whether to go on:
    // a load of length 0, for whatever reason, writes its explanation to the memo and stops.
    if (load.failure == LoadFailure::WrongFormat) {
        pagekit::ShowError(host().windowWidget(), "Wrong file format!");
    }
    if (load.length == 0) {
        memo_->setPlainText(QString::fromStdString(WrongFileText(load)));
        return;
    }
    const DeviceSlot* slot = SlotOf(dev);
    const uint32_t bootLoader = slot->device.info.bootLoaderDate;
    const uint32_t number = FirmwareNumber(load.image);
    // The number is taken from the loaded image and compared with the boot loader date of the
    // device, before anything is sent. An unsuitable pair is explained in the memo and in a box.
    if (!FirmwareSuitsBootLoader(number, bootLoader)) {
        const QString text = QString::fromStdString(UnsuitableFirmwareText(number, bootLoader));
        memo_->setPlainText(text);
        pagekit::ShowError(host().windowWidget(), text);
        return;
    }
    WindowFlashPorts ports(host().windowWidget());
    SystemFlashRunClock clock;
    DeviceStatePoll poll;
    // One ports object fills two places of the context. The mask comes from the loaded firmware,
    // and the level is read from the list at this moment, so it is the choice standing after the
    // file dialog that counts.
    FlashRunContext context{ports, clock,         poll,
                            ports, firmware.mask, static_cast<uint32_t>(readProtectionLevel())};
    Vorix_Flash_Firmware(context, dev, load.image, 0, nullptr, kFlashedImageLength,
                         load.loadAddress);
}

}  // namespace vorix::maintenance
