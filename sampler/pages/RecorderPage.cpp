/*
 * Runs the recording side of the sampler: ticks in two lists start and end captures and monitors
 * on a Sampler, and REC and STOP turn the captured samples into files. After each tick the code
 * works out again which entries may still be ticked, so one device is not offered as both a
 * capturing recorder and a monitor. Start has to fill the lists and open the receiver before a
 * tick or AutoStart has anything to act on. While something captures, the timer drives Refresh,
 * which draws the selected recorder's live data into the shared controls. Where code changes list
 * entries, signal blockers keep the tick handlers out, except in AutoStart, which relies on them.
 */
#include "sampler/pages/RecorderPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "pagekit/FileDialogs.h"
#include "pagekit/MessageBoxes.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"

namespace vorix::sampler {
namespace {

template <class Control>
Control* Make(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* control = new Control(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(x, y, w, h);
    return control;
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// The handle travels in the item's UserRole data, where Start puts it. A null item, as when no row
// is current, gives 0, which the callers treat as no device.
DeviceHandle HandleOf(const QListWidgetItem* item) {
    return item == nullptr ? 0 : item->data(Qt::UserRole).toInt();
}

// A handle without a slot still gets an entry text, the bare number.
QString Entry(DeviceHandle handle) {
    const DeviceSlot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return QString::number(handle);
    }
    // The slot's distance from the start of the slots array is its index: a slot at slots + 3
    // gives 3.
    const DeviceTexts texts = DeviceTextsOf(static_cast<int>(slot - Devices().slots));
    return QString::fromStdString(texts.ip) + "  " + QString::fromLatin1(texts.name.c_str());
}

}  // namespace

// The sampler is created before the receiver that is built on it, and as members are destroyed in
// reverse order of declaration it also outlives the receiver. The host, timer and shared controls
// are held by reference and must outlive this page.
RecorderPage::RecorderPage(pagekit::PageHost& host, QTimer& timer, SamplerSharedControls& shared,
                           std::function<void(bool)> showPlayer, QWidget* parent)
    : QWidget(parent),
      host_(host),
      timer_(timer),
      showPlayer_(std::move(showPlayer)),
      sampler_(std::make_unique<Sampler>()),
      receiver_(std::make_unique<SampleReceiver>(*sampler_)),
      shared_(shared) {
    setObjectName("RecorderPage");
    // The whole sub-page; the shared controls are placed on the sub-page beside these.
    setGeometry(0, 0, 680, 404);
    // This widget covers the whole sub-page, so it goes to the bottom of its siblings; above them
    // it would hide the shared controls and take their clicks.
    lower();
    active_ = Make<QListWidget>(this, "CheckListBox_Active_Samplers", 8, 8, 180, 190);
    monitor_ = Make<QListWidget>(this, "CheckListBox_Sampler_Monitor", 8, 206, 180, 186);
    rec_ = Make<QPushButton>(this, "Button_Sampler_Rec", 196, 8, 64, 26);
    rec_->setText("REC");
    stop_ = Make<QPushButton>(this, "Button_Sampler_Stop", 266, 8, 64, 26);
    stop_->setText("STOP");
    autoTrig_ = Make<QCheckBox>(this, "CheckBox_Sampler_AutoTrig", 336, 8, 76, 26);
    autoTrig_->setText("AutoTrig");
    // Below "Master Brightness", which the shared controls place at (196, 104).
    losses_ = Make<QPlainTextEdit>(this, "Memo_Sampler_Losses", 196, 280, 212, 112);

    stop_->setEnabled(false);
    autoTrig_->setChecked(true);
    losses_->setReadOnly(true);
    preview_ = shared_.BlankPreview();
    Refresh();

    // Connected only after the initial states are set, so that the setup above runs no handler.
    connect(active_, &QListWidget::itemChanged, this, &RecorderPage::ActiveTicked);
    connect(active_, &QListWidget::currentRowChanged, this, [this] { RecorderSelected(); });
    connect(monitor_, &QListWidget::itemChanged, this, &RecorderPage::MonitorTicked);
    connect(rec_, &QPushButton::clicked, this, &RecorderPage::RecClicked);
    connect(stop_, &QPushButton::clicked, this, &RecorderPage::StopClicked);
    connect(&timer_, &QTimer::timeout, this, &RecorderPage::Refresh);
}

// The places match the constructor's layout: image and memo end at x 416 + 256 = 672, 8 short of
// the width of 680, and the memo ends at y 272 + 120 = 392, level with the monitor list and the
// loss report.
SamplerSharedControls::Placement RecorderPage::SharedPlacement() {
    SamplerSharedControls::Placement where;
    where.showPath = QRect(196, 40, 180, 24);
    where.chooseShowFile = QRect(380, 40, 28, 24);
    where.previewMode = QRect(196, 72, 120, 24);
    where.image = QRect(416, 8, 256, 256);
    where.memo = QRect(416, 272, 256, 120);
    where.masterLevel = QPoint(196, 104);
    return where;
}

// Stop runs here even when the window has already called it, so it must stand being called twice,
// and the timer must still exist at this point.
RecorderPage::~RecorderPage() {
    Stop();
}

// Sorts the open devices by role, fills both lists and then opens the receive port. The two role
// tests are independent, so a device that passes both appears in both lists under the same handle.
void RecorderPage::Start() {
    std::vector<DeviceHandle> recorders;
    std::vector<DeviceHandle> outputs;
    // The devices were opened in list order into the slots in turn.
    for (int i = 0; i < kSlotCount; ++i) {
        const DeviceHandle handle = DeviceOfSlot(i);
        const DeviceSlot* slot = SlotOf(handle);
        if (slot == nullptr) {
            continue;
        }
        if (IsRecorderDevice(*slot)) {
            recorders.push_back(handle);
        }
        if (IsOutputDevice(*slot)) {
            outputs.push_back(handle);
        }
    }
    // Each new item sits in its list before its data and tick are set, so without the blockers
    // every one of these changes would reach the tick handlers while the lists are half filled.
    QSignalBlocker blockActive(active_);
    QSignalBlocker blockMonitor(monitor_);
    active_->clear();
    monitor_->clear();
    for (DeviceHandle handle : recorders) {
        auto* item = new QListWidgetItem(Entry(handle), active_);
        item->setData(Qt::UserRole, handle);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    for (DeviceHandle handle : outputs) {
        auto* item = new QListWidgetItem(Entry(handle), monitor_);
        item->setData(Qt::UserRole, handle);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Monitors need a capturing recorder, and none captures yet; RecorderSelected enables the list
    // later.
    monitor_->setEnabled(false);
    sampler_->SetDevices(recorders, outputs);
    // Without a recorder device nothing is received: the port stays free.
    if (recorders.empty()) {
        sampler_->SetReceiverListening(false);
        return;
    }
    const uint32_t address = SamplerInterfaceAddress(IniFile(host_.settingsPath()));
    // On failure the reason stays in receiverError_ and is shown later, when ticking a recorder
    // reports NoReceiver.
    const bool listening = receiver_->Start(address, kSampleReceivePort, receiverError_);
    sampler_->SetReceiverListening(listening);
}

// The tick is deliberately not blocked: it runs ActiveTicked at once, so each capture start has
// been tried before RecClicked asks the sampler to record. A recorder that failed to start is
// unticked again by then.
void RecorderPage::AutoStart() {
    for (int row = 0; row < active_->count(); ++row) {
        active_->setCurrentRow(row);
        active_->item(row)->setCheckState(Qt::Checked);
    }
    RecClicked();
}

// Goes from the consumers back to the source: first the display timer, then the recording, the
// monitors, the captures and last the receiver that feeds them. Every output and recorder is told
// to stop, whether or not it was in use.
void RecorderPage::Stop() {
    timer_.stop();
    sampler_->Stop();
    for (DeviceHandle output : sampler_->outputs()) {
        sampler_->StopMonitor(output);
    }
    for (DeviceHandle recorder : sampler_->recorders()) {
        sampler_->StopCapture(recorder);
    }
    receiver_->Stop();
}

DeviceHandle RecorderPage::SelectedRecorder() const {
    return HandleOf(active_->currentItem());
}

// The tick is compared with what the sampler is doing, because itemChanged also reports changes
// other than ticks. A change that leaves the two in agreement starts and stops nothing and only
// updates the page.
void RecorderPage::ActiveTicked(QListWidgetItem* item) {
    const DeviceHandle recorder = HandleOf(item);
    const bool ticked = item->checkState() == Qt::Checked;
    if (ticked && !sampler_->Capturing(recorder)) {
        const CaptureStart started = sampler_->StartCapture(recorder);
        if (started != CaptureStart::Started) {
            // Taking the tick back is itself an item change and would enter this handler again.
            QSignalBlocker block(active_);
            item->setCheckState(Qt::Unchecked);
            pagekit::ShowError(
                host_.windowWidget(),
                started == CaptureStart::NoReceiver
                    ? "Samples cannot be received: " + Text(receiverError_)
                    : QString("The device did not confirm the start of sampling; it was asked "
                              "to stop again."));
        }
    } else if (!ticked && sampler_->Capturing(recorder)) {
        sampler_->StopCapture(recorder);
    }
    AfterCaptureChange();
}

// Brings the rest of the page in line with the captures: the timer runs only while at least one
// recorder captures, and the Player is hidden for the same time.
void RecorderPage::AfterCaptureChange() {
    const bool any = sampler_->AnyCapturing();
    if (any) {
        timer_.start();
    } else {
        timer_.stop();
        shared_.ClearPreview();
    }
    showPlayer_(!any);
    RecorderSelected();
    // Called directly because the timer may just have been stopped, and then no tick would redraw
    // the display.
    Refresh();
}

// Decides which outputs may be ticked for the selected recorder. The recorder must be capturing
// and the sampler idle; the output must not be capturing itself and must be free or already
// monitor this recorder. With recorder 5 selected, an output whose MonitorOf is 0 or 5 is enabled,
// while one that monitors 7 is not.
void RecorderPage::RecorderSelected() {
    const DeviceHandle recorder = SelectedRecorder();
    ShowMonitorTicks();
    const bool capturing =
        recorder != 0 && sampler_->Capturing(recorder) && sampler_->state() == SamplerState::Idle;
    monitor_->setEnabled(capturing);
    // Flag changes report themselves as item changes: they are no ticks.
    QSignalBlocker block(monitor_);
    for (int row = 0; row < monitor_->count(); ++row) {
        QListWidgetItem* item = monitor_->item(row);
        const DeviceHandle output = HandleOf(item);
        const DeviceHandle monitored = sampler_->MonitorOf(output);
        const bool enabled =
            capturing && !sampler_->Capturing(output) && (monitored == 0 || monitored == recorder);
        item->setFlags(enabled ? item->flags() | Qt::ItemIsEnabled
                               : item->flags() & ~Qt::ItemIsEnabled);
    }
}

// The ticks belong to the selected recorder alone, so they are rebuilt on each selection; an
// output that monitors another recorder shows unticked here.
void RecorderPage::ShowMonitorTicks() {
    const DeviceHandle recorder = SelectedRecorder();
    QSignalBlocker block(monitor_);
    for (int row = 0; row < monitor_->count(); ++row) {
        QListWidgetItem* item = monitor_->item(row);
        const bool ticked = recorder != 0 && sampler_->MonitorOf(HandleOf(item)) == recorder;
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
}

// An output is stopped only if it monitors the selected recorder and started only if it is free,
// so a monitor held by another recorder is never taken over or ended from here.
void RecorderPage::MonitorTicked(QListWidgetItem* item) {
    const DeviceHandle recorder = SelectedRecorder();
    const DeviceHandle output = HandleOf(item);
    if (recorder == 0) {
        return;
    }
    if (item->checkState() != Qt::Checked && sampler_->MonitorOf(output) == recorder) {
        sampler_->StopMonitor(output);
    } else if (item->checkState() == Qt::Checked && sampler_->MonitorOf(output) == 0) {
        sampler_->StartMonitor(output, recorder);
    }
    EnableActiveEntries();
}

// The counterpart of the output test in RecorderSelected: a device that is serving as a monitor
// cannot be ticked as a recorder until that monitor ends.
void RecorderPage::EnableActiveEntries() {
    QSignalBlocker block(active_);
    for (int row = 0; row < active_->count(); ++row) {
        QListWidgetItem* item = active_->item(row);
        const bool monitoring = sampler_->MonitorOf(HandleOf(item)) != 0;
        item->setFlags(!monitoring ? item->flags() | Qt::ItemIsEnabled
                                   : item->flags() & ~Qt::ItemIsEnabled);
    }
}

// Null brings back the default look. The colour is also kept as a property, so that Refresh can
// compare it without reading the style sheet.
void RecorderPage::SetListColour(const char* colour) {
    active_->setStyleSheet(
        colour == nullptr ? QString() : QString("QListWidget { background: %1; }").arg(colour));
    active_->setProperty("listColour", colour == nullptr ? QString() : QString(colour));
}

// One button starts, pauses and resumes: the sampler decides which from its own state, and the
// returned step says what the page must show. Only Started goes on past the switch, to lock the
// lists for the length of the recording.
void RecorderPage::RecClicked() {
    const ShowAudio audio = audio_();
    const RecStep step = sampler_->Rec(shared_.showPath()->currentText().toStdString(),
                                       autoTrig_->isChecked(), audio.file, audio.offsetMs);
    switch (step) {
        case RecStep::NoFile:
            pagekit::ShowError(host_.windowWidget(), "No file for recording selected.");
            return;
        case RecStep::NoDevices:
            pagekit::ShowError(host_.windowWidget(), "No sampling devices selected.");
            return;
        case RecStep::CannotOpen:
            pagekit::ShowError(host_.windowWidget(), "Couldn't open output files.");
            return;
        case RecStep::Ignored:
            return;
        case RecStep::Paused:
            rec_->setText("REC");
            SetListColour("yellow");
            return;
        case RecStep::Resumed:
            rec_->setText("|  |");
            SetListColour("red");
            return;
        case RecStep::Started:
            break;
    }
    monitor_->setEnabled(false);
    {
        QSignalBlocker block(active_);
        for (int row = 0; row < active_->count(); ++row) {
            QListWidgetItem* item = active_->item(row);
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        }
    }
    shared_.SetPreviewMode(kPreviewModeRecording);
    stop_->setEnabled(true);
    rec_->setText("| |");
    // Armed means that the recording still waits for its trigger; Refresh turns the list red once
    // the state becomes Recording.
    SetListColour(sampler_->state() == SamplerState::Armed ? "yellow" : "red");
    showPlayer_(false);
    losses_->clear();
}

// Ends the recording but not the captures, so the recorders stay ticked and the live display goes
// on.
void RecorderPage::StopClicked() {
    const std::vector<RecordedFile> files = sampler_->Stop(audio_().file);
    stop_->setEnabled(false);
    rec_->setText("REC");
    SetListColour(nullptr);
    playerNeedsReload_ = true;
    {
        QSignalBlocker block(active_);
        for (int row = 0; row < active_->count(); ++row) {
            QListWidgetItem* item = active_->item(row);
            item->setFlags(item->flags() | Qt::ItemIsEnabled);
        }
    }
    // All recorders were just enabled; this disables again those that serve as monitors.
    // RecorderSelected can then open the monitor list, which needs the sampler to be idle and so
    // must follow its Stop.
    EnableActiveEntries();
    RecorderSelected();
    QString report;
    QString failed;
    // The loss reports of all files go into one text, while failed files are also gathered by path
    // for a single message after the report is shown.
    for (const RecordedFile& file : files) {
        report += Text(FormatLossReport(file.path, file.report));
        if (file.failed) {
            failed += "\n" + Text(file.path);
        }
    }
    losses_->setPlainText(report);
    if (!failed.isEmpty()) {
        pagekit::ShowError(host_.windowWidget(),
                           "Writing these sample files failed; they end early:" + failed);
    }
}

void RecorderPage::ChooseShowFile() {
    const QString chosen = pagekit::Dialogs().SaveFileName(
        host_.windowWidget(), "Select name of sample show file to be stored",
        "Laser Sample Show (*.ini)", "ini");
    if (chosen.isEmpty()) {
        return;
    }
    // The order matters: the refill lists the folder set here and puts the old selector text back,
    // so the chosen name has to be entered last. Choosing /shows/a.ini makes the folder /shows/,
    // as absolutePath leaves out the final slash.
    shared_.SetShowFolder((QFileInfo(chosen).absolutePath() + "/").toStdString());
    shared_.DAC_Fill_Show_ComboBox();
    shared_.showPath()->setEditText(chosen);
}

void RecorderPage::Refresh() {
    // While a show plays, the shared memo and preview are the player's.
    const SamplerState state = sampler_->state();
    if (state == SamplerState::Playing || state == SamplerState::PlaybackPaused) {
        return;
    }
    const DeviceHandle recorder = SelectedRecorder();
    const DeviceSlot* slot = SlotOf(recorder);
    const PreviewMode mode = shared_.previewMode();
    // Live data needs a selected recorder that is capturing and synchronised, and a preview mode
    // with a span other than 0. Otherwise the preview goes black and the memo keeps its last text.
    const bool showing = slot != nullptr && sampler_->Capturing(recorder) &&
                         slot->samples.recordingRing.capture.synchronised.load() != 0 &&
                         mode.span != 0;
    // The image control gets its size when the shared controls are placed, which can be after this
    // buffer was made.
    if (preview_.width != shared_.image()->width() ||
        preview_.height != shared_.image()->height()) {
        preview_ = shared_.BlankPreview();
    }
    if (showing) {
        const SampleRing& ring = slot->samples.recordingRing;
        shared_.memo()->setPlainText(
            Text(MemoText(ring, MilliTime() - sampler_->recordingStartMs())).remove('\r'));
        DrawPreview(ring, mode, preview_);
    } else {
        std::fill(preview_.pixels.begin(), preview_.pixels.end(), 0u);
    }
    shared_.ShowPreview(preview_);
    // The colour is compared first so that the style sheet is set once, not on every timer tick.
    if (state == SamplerState::Recording && active_->property("listColour").toString() != "red") {
        SetListColour("red");  // the trigger fired
    }
}

}  // namespace vorix::sampler
