/*
 * Builds the page's controls and turns clicks into calls on one ArtNetReceiver, which either scans
 * or records, and one ArtNetPlayer. After a successful start the timer polls the receiver and
 * copies its state into the lists or the status label. The sender and universes chosen from a scan
 * are read back from the widgets when a recording starts. Scan and recording exclude each other,
 * while the player runs independently of both.
 */
#include "artnet/pages/ArtNetPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <span>
#include <tuple>
#include <utility>

#include "artnet/ArtNetPlayer.h"
#include "artnet/ArtNetReceiver.h"
#include "artnet/DmxSource.h"
#include "artnet/RecorderTexts.h"
#include "maintenance/DataSetControls.h"
#include "pagekit/FileDialogs.h"
#include "pagekit/MessageBoxes.h"
#include "platform/IniFile.h"

namespace vorix::artnet {
namespace {

void AddItems(QComboBox* list, std::span<const char* const> items) {
    for (const char* item : items) {
        list->addItem(QString::fromUtf8(item));
    }
}

}  // namespace

// Builds the player settings first, then the recorder group. Apart from autoStart_, the page keeps
// no pointer to the settings controls, so their object names are what is left to look them up by.
ArtNetPage::ArtNetPage(pagekit::PageHost& host, QWidget* parent)
    : Page(host, parent),
      receiver_(std::make_unique<ArtNetReceiver>()),
      player_(std::make_unique<ArtNetPlayer>()) {
    // The device player's stored settings; the Settings page shows and stores them with the
    // rest of the device's record.
    auto* player = new QGroupBox("Device Player", this);
    player->setObjectName("GroupBox_ArtNet_DevicePlayer");
    player->setGeometry(8, 8, 330, 300);
    auto* grid = new QGridLayout(player);
    int row = 0;
    for (const auto& [text, name] :
         {std::pair{"Enable Web Interface", "CheckBox_ArtNet_WebInterface"},
          std::pair{"Suspend AutoPlay on ArtNet signal", "CheckBox_ArtNet_AP_Suspend"},
          std::pair{"Resume AutoPlay on ArtNet signal loss", "CheckBox_ArtNet_AP_Resume"}}) {
        auto* box = new QCheckBox(text, player);
        box->setObjectName(name);
        grid->addWidget(box, row++, 0, 1, 2);
    }
    auto addRow = [&](const char* label, QWidget* control) {
        grid->addWidget(new QLabel(label, player), row, 0);
        grid->addWidget(control, row++, 1);
    };
    for (const auto& [label, name] : {std::pair{"WS2811 universe", "Edit_ArtNet_WS2811_Universe"},
                                      std::pair{"Stripe length", "Edit_ArtNet_StripeLength"}}) {
        auto* edit = new QLineEdit(player);
        edit->setObjectName(name);
        addRow(label, edit);
    }
    autoStart_ = new QComboBox(player);
    autoStart_->setObjectName("ComboBox_ArtNet_AutoStartIndex");
    addRow("Autostart", autoStart_);
    using maintenance::kPlayerDataSourceItems;
    using maintenance::kPlayerOutputItems;
    using maintenance::kPlayerPlayModeItems;
    for (const auto& [label, name, items] :
         {std::tuple{"Output", "ComboBox_ArtNet_Output",
                     std::span<const char* const>(kPlayerOutputItems)},
          std::tuple{"Data source", "ComboBox_ArtNet_DataSource",
                     std::span<const char* const>(kPlayerDataSourceItems)},
          std::tuple{"Play mode", "ComboBox_ArtNet_PlayMode",
                     std::span<const char* const>(kPlayerPlayModeItems)}}) {
        auto* list = new QComboBox(player);
        list->setObjectName(name);
        AddItems(list, items);
        addRow(label, list);
    }
    timer_ = AddTimer("Timer_ArtNet_Recorder", 500, false);
    connect(timer_, &QTimer::timeout, this, &ArtNetPage::RecorderTimer);
    BuildRecorder();
}

// Defined here, where ArtNetReceiver and ArtNetPlayer are complete types; the header only declares
// them, and unique_ptr needs the full type to delete.
ArtNetPage::~ArtNetPage() = default;

void ArtNetPage::BuildRecorder() {
    auto* group = new QGroupBox("ArtNet Recorder", this);
    group->setObjectName("GroupBox_ArtNet_Recorder");
    group->setGeometry(346, 8, 344, 430);
    auto* grid = new QGridLayout(group);
    // Hands the control to group, which then owns it, and returns the pointer with its own type,
    // so one line can create, name and store a widget.
    auto make = [group](auto* control, const char* name) {
        control->setParent(group);
        control->setObjectName(name);
        return control;
    };
    scan_ = make(new QCheckBox("Scan for ArtNet"), "CheckBox_ArtNetScan");
    found_ = make(new QLabel(QString::fromStdString(SendersFoundText(0))), "Label_ArtNet_Found");
    senders_ = make(new QComboBox, "ComboBox_ArtNet_Found_IP");
    universes_ = make(new QListWidget, "CheckListBox_ArtNet_FoundUniverse");
    destination_ = make(new QLineEdit("0.0.0.0"), "Edit_ArtNet_DestIP");
    recordDmx_ = make(new QCheckBox("Record DMX"), "CheckBox_ArtNet_RecordDMX");
    fileName_ = make(new QLineEdit, "Edit_ArtNet_RecFileName");
    fileName_->setReadOnly(true);
    auto* select = make(new QPushButton("..."), "Button_ArtNet_RecSelName");
    record_ = make(new QCheckBox("Record"), "CheckBox_ArtNet_Record");
    status_ = make(new QLabel, "Label_ArtNet_Recorder_Status");
    pollReply_ = make(new QCheckBox("ArtPollReply"), "CheckBox_ArtNet_PollReply");
    pollReply_->setChecked(true);
    play_ = make(new QPushButton("Play"), "Button17");

    int row = 0;
    grid->addWidget(scan_, row, 0);
    grid->addWidget(found_, row++, 1);
    grid->addWidget(senders_, row++, 0, 1, 2);
    grid->addWidget(universes_, row++, 0, 1, 2);
    grid->addWidget(new QLabel("ArtNet destination IP", group), row, 0);
    grid->addWidget(destination_, row++, 1);
    grid->addWidget(recordDmx_, row++, 0, 1, 2);
    grid->addWidget(fileName_, row, 0);
    grid->addWidget(select, row++, 1);
    grid->addWidget(record_, row, 0);
    grid->addWidget(status_, row++, 1);
    grid->addWidget(pollReply_, row, 0);
    grid->addWidget(play_, row++, 1);

    // The signal is clicked, not toggled: Qt does not emit it for setChecked, so a handler can
    // clear its own box or the other one without triggering a handler again.
    connect(scan_, &QCheckBox::clicked, this, &ArtNetPage::ScanClicked);
    connect(record_, &QCheckBox::clicked, this, &ArtNetPage::RecordClicked);
    connect(select, &QPushButton::clicked, this, &ArtNetPage::SelectFileName);
    connect(pollReply_, &QCheckBox::clicked, this,
            [this](bool checked) { receiver_->SetPollReply(checked); });
    connect(play_, &QPushButton::clicked, this, &ArtNetPage::PlayClicked);
}

// Reads the settings at each call, so a changed interface is picked up by the next scan, recording
// or playback but not by a running one.
uint32_t ArtNetPage::BindAddress() const {
    return ArtNetBindAddress(
        IniFile(host().settingsPath()).ReadString("Global", "ArtNet_Interface"));
}

void ArtNetPage::StopReceiver() {
    timer_->stop();
    receiver_->Stop();
}

void ArtNetPage::ScanClicked(bool checked) {
    if (!checked) {
        StopReceiver();
        return;
    }
    // A recording shares the receiver: it ends first.
    if (record_->isChecked()) {
        record_->setChecked(false);
        StopReceiver();
    }
    // The click has already checked the box, so a failed start has to clear it again; the timer
    // stays off.
    if (receiver_->StartScan(BindAddress()) != StartResult::Started) {
        scan_->setChecked(false);
        pagekit::ShowError(host().windowWidget(), kCannotBindText);
        return;
    }
    timer_->start();
}

void ArtNetPage::RecordClicked(bool checked) {
    if (!checked) {
        StopReceiver();
        return;
    }
    // A running scan holds the port: it ends, and its thread is waited for, before recording.
    if (scan_->isChecked()) {
        scan_->setChecked(false);
        StopReceiver();
    }
    // The scan tick fills the sender list in table order, so this is also the index that Select
    // and the snapshot expect. It is -1 when no sender is chosen, which passes only with "Record
    // DMX" ticked.
    const int sender = senders_->currentIndex();
    if (sender < 0 && !recordDmx_->isChecked()) {
        pagekit::ShowError(host().windowWidget(), kNoSourceText);
        record_->setChecked(false);
        return;
    }
    // One flag per listed universe, in list order: universes 0, 1 and 5 with the last two ticked
    // give false, true, true.
    std::vector<bool> checkedUniverses;
    for (int i = 0; i < universes_->count(); ++i) {
        checkedUniverses.push_back(universes_->item(i)->checkState() == Qt::Checked);
    }
    // Done before StartRecording, so the selection is in place when the first packet arrives. A
    // sender of -1 clears every selection, so no network universe is marked for recording.
    receiver_->senders().Select(sender, checkedUniverses);
    const auto found = receiver_->senders().Snapshot();

    RecordingSetup setup;
    setup.path = fileName_->text().toStdString();
    // The bounds check covers a missing choice as well as a list longer than the table; the
    // address is then 0.
    setup.sender = sender >= 0 && static_cast<size_t>(sender) < found.size()
                       ? found[static_cast<size_t>(sender)].address
                       : 0;
    setup.destination = DestinationAddress(destination_->text().toStdString());
    if (recordDmx_->isChecked() && host().SelectedDevice() != 0) {
        setup.dmx = std::make_unique<DeviceDmxSource>(host().SelectedDevice());
    }
    // The setup is moved away here, so nothing below may read it. Started returns at once; both
    // failures leave the switch and clear the box.
    switch (receiver_->StartRecording(BindAddress(), std::move(setup))) {
        case StartResult::Started:
            status_->setText(QString::fromStdString(RecorderStatusText(0, 0, 0)));
            timer_->start();
            return;
        case StartResult::FileFailed:
            pagekit::ShowError(host().windowWidget(), kCannotWriteText);
            break;
        case StartResult::BindFailed:
            pagekit::ShowError(host().windowWidget(), kCannotBindText);
            break;
    }
    record_->setChecked(false);
}

void ArtNetPage::SelectFileName() {
    const QString path =
        pagekit::Dialogs().SaveFileName(host().windowWidget(), kSaveTitle, kVapFilter, "vap");
    if (!path.isEmpty()) {
        fileName_->setText(path);
    }
}

// Works as a toggle: ends a running playback, otherwise checks the named file and starts it. Each
// failed check shows its own message and starts nothing, except for a cut file, which is reported
// and then played.
void ArtNetPage::PlayClicked() {
    if (player_->state() == PlayState::Playing) {
        player_->Stop();
        return;
    }
    // Reached in the states other than Playing, so Start never follows an earlier run without a
    // Stop between them.
    player_->Stop();
    const std::string path = fileName_->text().toStdString();
    const VapSummary summary = SummarizeVap(path);
    QWidget* window = host().windowWidget();
    if (!summary.opened) {
        pagekit::ShowError(window, kCannotReadText);
        return;
    }
    if (!summary.headerValid) {
        pagekit::ShowError(window, kNotARecordingText);
        return;
    }
    const uint32_t fallback = DestinationAddress(destination_->text().toStdString());
    // The fallback is demanded only when the file needs it: with withoutDestination at 0, a
    // fallback of 0 passes.
    if (summary.withoutDestination > 0 && fallback == 0) {
        pagekit::ShowError(window, kNoDestinationText);
        return;
    }
    if (summary.cut) {
        pagekit::ShowError(window, QString::fromStdString(CutFileText(summary.records)));
    }
    if (!player_->Start(path, fallback, BindAddress())) {
        pagekit::ShowError(window, kCannotReadText);
    }
}

// Follows the receiver's mode, not the check boxes. The lists are rebuilt only while scanning, so
// the ticks of a recording leave the operator's choices alone.
void ArtNetPage::RecorderTimer() {
    switch (receiver_->mode()) {
        case ReceiverMode::Scanning: {
            const auto found = receiver_->senders().Snapshot();
            found_->setText(
                QString::fromStdString(SendersFoundText(static_cast<int>(found.size()))));
            // Saved before the list is emptied, since clear resets the current index to -1.
            int selected = senders_->currentIndex();
            senders_->clear();
            for (size_t i = 0; i < found.size(); ++i) {
                senders_->addItem(QString::fromStdString(
                    SenderItemText(static_cast<int>(i) + 1, found[i].address)));
            }
            // A choice that still fits is kept; otherwise the first sender is taken, so -1 becomes
            // 0 as soon as one is found and stays -1 with an empty list.
            if (selected < 0 || selected >= senders_->count()) {
                selected = senders_->count() > 0 ? 0 : -1;
            }
            senders_->setCurrentIndex(selected);
            // The operator's checks stay with their universes while the list is refilled.
            QStringList checkedItems;
            // Must run before universes_ is cleared, since the checks exist only in its items.
            // They are kept by text, not by row, so a ticked 5 is ticked again wherever 5 is
            // listed.
            for (int i = 0; i < universes_->count(); ++i) {
                if (universes_->item(i)->checkState() == Qt::Checked) {
                    checkedItems << universes_->item(i)->text();
                }
            }
            universes_->clear();
            if (selected >= 0) {
                for (uint16_t universe : found[static_cast<size_t>(selected)].universes) {
                    auto* item = new QListWidgetItem(QString::number(universe), universes_);
                    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                    item->setCheckState(checkedItems.contains(item->text()) ? Qt::Checked
                                                                            : Qt::Unchecked);
                }
            }
            break;
        }
        case ReceiverMode::Recording:
            status_->setText(QString::fromStdString(RecorderStatusText(
                receiver_->packets(), receiver_->bytes(), receiver_->writeErrors())));
            break;
        case ReceiverMode::Idle:
            break;
    }
}

void ArtNetPage::Stop() {
    Page::Stop();
    // Both are ended because either can run beside the other: playing leaves the receiver running,
    // and scanning or recording leaves the player alone.
    receiver_->Stop();
    player_->Stop();
}

void ArtNetPage::Start() {
    // Clearing first keeps a repeated Start from listing the items twice.
    autoStart_->clear();
    AddItems(autoStart_, maintenance::kAutoStartItems);
}

}  // namespace vorix::artnet
