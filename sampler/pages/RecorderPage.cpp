#include "sampler/pages/RecorderPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "content/PlayerShowList.h"
#include "pagekit/FileDialogs.h"
#include "pagekit/MessageBoxes.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"

namespace vorix::sampler {
namespace {

constexpr int kImageWidth = 256;
constexpr int kImageHeight = 256;

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

DeviceHandle HandleOf(const QListWidgetItem* item) {
    return item == nullptr ? 0 : item->data(Qt::UserRole).toInt();
}

QString Entry(DeviceHandle handle) {
    const DeviceSlot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return QString::number(handle);
    }
    const DeviceTexts texts = DeviceTextsOf(static_cast<int>(slot - Devices().slots));
    return QString::fromStdString(texts.ip) + "  " + QString::fromLatin1(texts.name.c_str());
}

}  // namespace

RecorderPage::RecorderPage(pagekit::PageHost& host, QTimer& timer,
                           std::function<void(bool)> showPlayer, QWidget* parent)
    : QWidget(parent),
      host_(host),
      timer_(timer),
      showPlayer_(std::move(showPlayer)),
      sampler_(std::make_unique<Sampler>()),
      receiver_(std::make_unique<SampleReceiver>(*sampler_)) {
    auto* layout = new QGridLayout(this);
    auto named = [](QWidget* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    active_ =
        static_cast<QListWidget*>(named(new QListWidget(this), "CheckListBox_Active_Samplers"));
    monitor_ =
        static_cast<QListWidget*>(named(new QListWidget(this), "CheckListBox_Sampler_Monitor"));
    rec_ = static_cast<QPushButton*>(named(new QPushButton("REC", this), "Button_Sampler_Rec"));
    stop_ = static_cast<QPushButton*>(named(new QPushButton("STOP", this), "Button_Sampler_Stop"));
    autoTrig_ = static_cast<QCheckBox*>(
        named(new QCheckBox("AutoTrig", this), "CheckBox_Sampler_AutoTrig"));
    path_ = static_cast<QComboBox*>(named(new QComboBox(this), "ComboBox_ADC_Path"));
    choose_ =
        static_cast<QPushButton*>(named(new QPushButton("...", this), "Button_SamplerShowFile"));
    previewMode_ =
        static_cast<QComboBox*>(named(new QComboBox(this), "ComboBox_Sampler_PreviewMode"));
    memo_ = static_cast<QPlainTextEdit*>(named(new QPlainTextEdit(this), "Memo_Sampler"));
    losses_ = static_cast<QPlainTextEdit*>(named(new QPlainTextEdit(this), "Memo_Sampler_Losses"));
    image_ = static_cast<QLabel*>(named(new QLabel(this), "Image_Sampler"));

    active_->setMinimumWidth(170);
    monitor_->setMinimumWidth(170);
    stop_->setEnabled(false);
    autoTrig_->setChecked(true);
    path_->setEditable(true);
    path_->lineEdit()->setPlaceholderText("show filename");
    path_->setToolTip("show filename");
    for (const char* mode : kPreviewModeNames) {
        previewMode_->addItem(QString::fromLatin1(mode));
    }
    previewMode_->setCurrentIndex(kPreviewModeOnStart);
    memo_->setReadOnly(true);
    losses_->setReadOnly(true);
    preview_.Clear(kImageWidth, kImageHeight);
    image_->setFixedSize(kImageWidth, kImageHeight);
    Refresh();

    layout->addWidget(active_, 0, 0, 2, 1);
    layout->addWidget(monitor_, 2, 0, 2, 1);
    layout->addWidget(rec_, 0, 1);
    layout->addWidget(stop_, 0, 2);
    layout->addWidget(autoTrig_, 0, 3);
    layout->addWidget(path_, 1, 1, 1, 2);
    layout->addWidget(choose_, 1, 3);
    layout->addWidget(previewMode_, 2, 1);
    layout->addWidget(memo_, 3, 1, 1, 3);
    layout->addWidget(losses_, 4, 0, 1, 4);
    layout->addWidget(image_, 0, 4, 5, 1);

    connect(active_, &QListWidget::itemChanged, this, &RecorderPage::ActiveTicked);
    connect(active_, &QListWidget::currentRowChanged, this, [this] { RecorderSelected(); });
    connect(monitor_, &QListWidget::itemChanged, this, &RecorderPage::MonitorTicked);
    connect(rec_, &QPushButton::clicked, this, &RecorderPage::RecClicked);
    connect(stop_, &QPushButton::clicked, this, &RecorderPage::StopClicked);
    connect(choose_, &QPushButton::clicked, this, &RecorderPage::ChooseShowFile);
    connect(&timer_, &QTimer::timeout, this, &RecorderPage::Refresh);
}

RecorderPage::~RecorderPage() {
    Stop();
}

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
    monitor_->setEnabled(false);
    sampler_->SetDevices(recorders, outputs);
    // Without a recorder device nothing is received: the port stays free.
    if (recorders.empty()) {
        sampler_->SetReceiverListening(false);
        return;
    }
    const uint32_t address = SamplerInterfaceAddress(IniFile(host_.settingsPath()));
    const bool listening = receiver_->Start(address, kSampleReceivePort, receiverError_);
    sampler_->SetReceiverListening(listening);
}

void RecorderPage::AutoStart() {
    for (int row = 0; row < active_->count(); ++row) {
        active_->setCurrentRow(row);
        active_->item(row)->setCheckState(Qt::Checked);
    }
    RecClicked();
}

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

void RecorderPage::ActiveTicked(QListWidgetItem* item) {
    const DeviceHandle recorder = HandleOf(item);
    const bool ticked = item->checkState() == Qt::Checked;
    if (ticked && !sampler_->Capturing(recorder)) {
        const CaptureStart started = sampler_->StartCapture(recorder);
        if (started != CaptureStart::Started) {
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

void RecorderPage::AfterCaptureChange() {
    const bool any = sampler_->AnyCapturing();
    if (any) {
        timer_.start();
    } else {
        timer_.stop();
        std::fill(preview_.pixels.begin(), preview_.pixels.end(), 0u);
    }
    showPlayer_(!any);
    RecorderSelected();
    Refresh();
}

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

void RecorderPage::ShowMonitorTicks() {
    const DeviceHandle recorder = SelectedRecorder();
    QSignalBlocker block(monitor_);
    for (int row = 0; row < monitor_->count(); ++row) {
        QListWidgetItem* item = monitor_->item(row);
        const bool ticked = recorder != 0 && sampler_->MonitorOf(HandleOf(item)) == recorder;
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
}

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

void RecorderPage::EnableActiveEntries() {
    QSignalBlocker block(active_);
    for (int row = 0; row < active_->count(); ++row) {
        QListWidgetItem* item = active_->item(row);
        const bool monitoring = sampler_->MonitorOf(HandleOf(item)) != 0;
        item->setFlags(!monitoring ? item->flags() | Qt::ItemIsEnabled
                                   : item->flags() & ~Qt::ItemIsEnabled);
    }
}

void RecorderPage::SetListColour(const char* colour) {
    active_->setStyleSheet(
        colour == nullptr ? QString() : QString("QListWidget { background: %1; }").arg(colour));
    active_->setProperty("listColour", colour == nullptr ? QString() : QString(colour));
}

void RecorderPage::RecClicked() {
    const ShowAudio audio = audio_();
    const RecStep step = sampler_->Rec(path_->currentText().toStdString(), autoTrig_->isChecked(),
                                       audio.file, audio.offsetMs);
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
    previewMode_->setCurrentIndex(kPreviewModeRecording);
    stop_->setEnabled(true);
    rec_->setText("| |");
    SetListColour(sampler_->state() == SamplerState::Armed ? "yellow" : "red");
    showPlayer_(false);
    losses_->clear();
}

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
    EnableActiveEntries();
    RecorderSelected();
    QString report;
    QString failed;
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
    const QString folder = QFileInfo(chosen).absolutePath() + "/";
    path_->clear();
    for (const std::string& show : content::ShowFilesWithPrefix(folder.toStdString())) {
        path_->addItem(Text(show));
    }
    path_->setEditText(chosen);
}

void RecorderPage::Refresh() {
    const DeviceHandle recorder = SelectedRecorder();
    const DeviceSlot* slot = SlotOf(recorder);
    const PreviewMode mode = PreviewModeAt(previewMode_->currentIndex());
    const bool showing = slot != nullptr && sampler_->Capturing(recorder) &&
                         slot->samples.recordingRing.capture.synchronised.load() != 0 &&
                         mode.span != 0;
    if (showing) {
        const SampleRing& ring = slot->samples.recordingRing;
        memo_->setPlainText(
            Text(MemoText(ring, MilliTime() - sampler_->recordingStartMs())).remove('\r'));
        DrawPreview(ring, mode, preview_);
    } else {
        std::fill(preview_.pixels.begin(), preview_.pixels.end(), 0u);
    }
    const QImage image(reinterpret_cast<const uchar*>(preview_.pixels.data()), preview_.width,
                       preview_.height, preview_.width * 4, QImage::Format_RGB32);
    image_->setPixmap(QPixmap::fromImage(image));
    if (sampler_->state() == SamplerState::Recording &&
        active_->property("listColour").toString() != "red") {
        SetListColour("red");  // the trigger fired
    }
}

}  // namespace vorix::sampler
