/*
 * Builds the controls of the sampler's show player and connects them to a ShowPlayer, which holds
 * the loaded show and does the playing. User actions and the web control's calls go down through
 * Load, PressPlay, PressStop and the slider handlers; in the other direction the shared timer runs
 * OnTimer, which advances playback and copies its state back into the widgets. Where code changes
 * a widget whose handler must stay quiet, a signal blocker or fillingDevices_ holds it back. Rows
 * of the device list stand for entries of the player's output vector, so both are rebuilt
 * together.
 */
#include "sampler/pages/ShowPlayerPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <cstdlib>
#include <mutex>

#include "devicelink/DeviceTable.h"
#include "pagekit/FileDialogs.h"
#include "pagekit/MessageBoxes.h"
#include "pagekit/ShowFloor.h"
#include "pagekit/StartupSettings.h"
#include "sampler/LiveDisplay.h"
#include "sampler/PlayerControls.h"
#include "sampler/Sampler.h"
#include "sampler/SamplerShowFile.h"

namespace vorix::sampler {
namespace {

constexpr int kMouseWakePixels = 50;

AudioPlayerOptions AudioOptions(const pagekit::PageHost& host) {
    AudioPlayerOptions options;
    options.audioDevice = host.settings().audioDevice;
    return options;
}

// The parent owns the control, so the page keeps plain pointers and deletes none of them.
// Positions are absolute, with no layout to move them.
template <class Control>
Control* Make(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* control = new Control(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(x, y, w, h);
    return control;
}

QSlider* TrackBar(QWidget* parent, const char* name, int x, int y, int w, int minimum, int maximum,
                  int value) {
    auto* bar = Make<QSlider>(parent, name, x, y, w, 24);
    bar->setOrientation(Qt::Horizontal);
    bar->setRange(minimum, maximum);
    bar->setValue(value);
    return bar;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, int x, int y, int w) {
    auto* label = Make<QLabel>(parent, name, x, y, w, 18);
    label->setText(text);
    return label;
}

// kNormal sets an empty style sheet, which gives the edit its inherited look back instead of
// painting a fixed colour.
void Colour(QLineEdit* edit, AudioLoadColour colour) {
    switch (colour) {
        case AudioLoadColour::kYellow:
            edit->setStyleSheet("background-color: yellow;");
            break;
        case AudioLoadColour::kRed:
            edit->setStyleSheet("background-color: red;");
            break;
        case AudioLoadColour::kGreen:
            edit->setStyleSheet("background-color: lime;");
            break;
        case AudioLoadColour::kNormal:
            edit->setStyleSheet({});
            break;
    }
}

}  // namespace

// player_ is built from audio_, control_ and time_, so the header must declare those before it:
// members are initialised in declaration order. They are destroyed in reverse, which keeps audio_,
// whose address the player receives, alive until the player is gone.
ShowPlayerPage::ShowPlayerPage(pagekit::PageHost& host, QTimer* timer,
                               SamplerSharedControls& shared, QWidget* parent)
    : QWidget(parent),
      host_(host),
      timer_(timer),
      audioPlayer_(AudioOptions(host)),
      player_(std::make_unique<ShowPlayer>(&audio_, control_, time_)),
      monitors_(SystemMonitorPower()),
      shared_(shared) {
    setObjectName("ShowPlayerPage");
    // The whole sub-page, below the controls already on it (Master Brightness, the shared
    // controls).
    setGeometry(0, 0, 680, 392);
    lower();
    fileMenu_ = new QMenu(this);
    fileMenu_->setObjectName("PopupMenu_File_IO");
    fileMenu_->addAction("reload show", this, [this] { Load(); });
    fileMenu_->addAction("save showfile", this, [this] { SaveShow(); });
    autoPlay_ = Make<QCheckBox>(this, "CheckBox_ADC_AutoPlay", 8, 36, 90, 24);
    autoPlay_->setText("AutoPlay");
    autoPlay_->setToolTip("Automatically start show after loading");

    audioEdit_ = Make<QLineEdit>(this, "Edit_DAC_Audio_File", 100, 36, 248, 24);
    audioEdit_->setToolTip("audio filename");
    audioButton_ = Make<QPushButton>(this, "Button_DAC_Audio_File", 352, 36, 28, 24);
    audioButton_->setText("...");

    Label(this, "Label_SampleStreams", "Available sample streams:", 8, 66, 180);
    streams_ = Make<QListWidget>(this, "CheckListBox_SampleStreams", 8, 84, 180, 92);
    Label(this, "Label_OutputDevices", "Mapped output devices:", 196, 66, 184);
    devices_ = Make<QListWidget>(this, "CheckListBox_OutputDevices", 196, 84, 184, 92);

    play_ = Make<QPushButton>(this, "Button_Sampleplayer_Play", 8, 184, 70, 26);
    play_->setText("PLAY");
    // Stays off until Load gets a show with a file name.
    play_->setEnabled(false);
    stop_ = Make<QPushButton>(this, "Button_Sampleplayer_Stop", 84, 184, 70, 26);
    stop_->setText("STOP");
    stop_->setEnabled(false);
    loop_ = Make<QCheckBox>(this, "CheckBox_DAC_Loop", 162, 184, 60, 26);
    loop_->setText("Loop");
    loop_->setToolTip("show playback in an infinite loop");
    blackout_ = Make<QCheckBox>(this, "CheckBox_DAC_Blackout", 228, 184, 150, 26);
    blackout_->setText("Screen Blackout");
    blackout_->setToolTip("Switch screen to energy saving mode when playback starts");

    Label(this, "Label42", "Show position", 8, 216, 250);
    position_ = TrackBar(this, "TrackBar_DAC_Player_Position", 8, 234, 372, 0, 999, 0);
    volumeLabel_ =
        Label(this, "Label_DAC_Volume", QString::fromStdString(VolumeLabel(1000)), 8, 264, 180);
    volume_ = TrackBar(this, "TrackBar_DAC_Player_Volume", 8, 282, 180, 1, 1000, 1000);
    offsetLabel_ = Label(this, "Label_DAC_Offset", "Audio Offset", 196, 264, 184);
    offsetLabel_->installEventFilter(this);
    offset_ = TrackBar(this, "TrackBar_DAC_Player_Offset", 196, 282, 184, -2000, 2000, 0);
    offset_->setToolTip(
        "positive offset: Audio starts before ILDA; negative offset: ILDA starts before Audio");
    Label(this, "Label_DAC_Pause_Len", "Pause length", 8, 312, 180);
    pauseLength_ = TrackBar(this, "TrackBar_DAC_Pause_Len", 8, 330, 180, 1, 30, 3);
    // Found by the object name given to the label above. If the two names ever differ, this is
    // null and OnTimer dereferences it.
    showPosition_ = findChild<QLabel*>("Label42");

    // The handlers are connected after ranges and start values are set, so building the page runs
    // none of them.
    connect(shared_.showPath(), &QComboBox::currentTextChanged, this, [this] { ShowChanged(); });
    connect(audioButton_, &QPushButton::clicked, this, [this] {
        const QString name =
            pagekit::Dialogs().OpenFileName(this, "Choose audio file", "Audio (*.mp3 *.wav)");
        if (!name.isEmpty()) {
            audioEdit_->setText(name);
            Colour(audioEdit_, AudioLoadColour::kGreen);
        }
    });
    connect(streams_, &QListWidget::currentRowChanged, this, [this] { SelectStream(); });
    connect(devices_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // itemChanged also fires when code sets a check state or flags. Without this test
        // SelectStream would call TickDevice, which calls SelectStream again.
        if (!fillingDevices_) {
            TickDevice(devices_->row(item), item->checkState() == Qt::Checked);
        }
    });
    connect(play_, &QPushButton::clicked, this, [this] { PressPlay(); });
    connect(stop_, &QPushButton::clicked, this, [this] { PressStop(); });
    connect(volume_, &QSlider::valueChanged, this, [this](int value) {
        player_->SetVolume(value);
        volumeLabel_->setText(QString::fromStdString(VolumeLabel(value)));
    });
    connect(offset_, &QSlider::valueChanged, this, [this](int value) {
        player_->SetOffsetSteps(value);
        offsetLabel_->setText(QString::fromStdString(OffsetLabel(value)));
    });
    connect(pauseLength_, &QSlider::valueChanged, this,
            [this](int value) { player_->SetPauseSteps(value); });
    connect(position_, &QSlider::valueChanged, this, [this](int value) {
        if (!position_->signalsBlocked()) {
            player_->Seek(value);
        }
    });
    if (timer_ != nullptr) {
        connect(timer_, &QTimer::timeout, this, [this] { OnTimer(); });
    }
}

// The callback given to TakeShowFloor in PressPlay captures this page, so the page leaves the
// floor before it goes away. Stop can still reset the child widgets here, because QWidget deletes
// them only after this body has run.
ShowPlayerPage::~ShowPlayerPage() {
    pagekit::LeaveShowFloor(this);
    Stop();
}

// Null is accepted: PressPlay then reports "no monitors" and WakeMonitors only clears its flag. If
// the screens are blanked at the time of the swap, the new object gets the Wake call.
void ShowPlayerPage::SetMonitorPower(std::unique_ptr<MonitorPower> power) {
    monitors_ = std::move(power);
}

SamplerSharedControls::Placement ShowPlayerPage::SharedPlacement() {
    SamplerSharedControls::Placement where;
    where.showPath = QRect(8, 8, 340, 24);
    where.chooseShowFile = QRect(352, 8, 28, 24);
    // Beside the Master Brightness; the memo wide enough for its longest line.
    where.image = QRect(392, 40, 128, 128);
    where.previewMode = QRect(392, 176, 128, 24);
    where.memo = QRect(392, 208, 280, 184);
    where.masterLevel = QPoint(500, 10);
    return where;
}

void ShowPlayerPage::Start() {
    shared_.DAC_Fill_Show_ComboBox();
}

// Loads nothing directly. Folder and list are set first and the text last, so that the selector
// ends on the chosen file and its change signal leads to ShowChanged.
void ShowPlayerPage::ChooseShowFile() {
    const QString name = pagekit::Dialogs().OpenFileName(
        this, "Select name of sampler show file to be loaded", "Laser Sample Show (*.ini)");
    if (name.isEmpty()) {
        return;
    }
    QString file = name;
    // A name without an extension gets one: "party" becomes "party.ini", while "party.v2" already
    // has the suffix "v2" and stays as it is.
    if (QFileInfo(file).suffix().isEmpty()) {
        file += ".ini";
    }
    shared_.SetShowFolder((QFileInfo(file).absolutePath() + "/").toStdString());
    shared_.DAC_Fill_Show_ComboBox();
    shared_.showPath()->setCurrentText(file);  // loads the show
}

void ShowPlayerPage::ShowFileMenu(const QPoint& at) {
    fileMenu_->popup(shared_.chooseShowFile()->mapToGlobal(at));
}

// Returning true consumes the press, so the label does not process it as well.
bool ShowPlayerPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == offsetLabel_ && event->type() == QEvent::MouseButtonPress) {
        offset_->setFocus(Qt::MouseFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ShowPlayerPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    RefreshOutputs();
}

// Fills the list and the handle vector in the same loop, so row n of devices_ is entry n of the
// player's outputs; TickDevice and DrawPreview index by that. Nothing is rebuilt during a show,
// which would shift those rows under it. listed_ starts at SIZE_MAX, which no real count matches,
// so the first call outside a show gets through even with 0 devices.
void ShowPlayerPage::RefreshOutputs() {
    // The device list is published once the window has started its pages.
    if (player_->playing() || host_.deviceCount() == static_cast<int>(listed_)) {
        return;
    }
    std::vector<DeviceHandle> outputs;
    fillingDevices_ = true;
    devices_->clear();
    for (int i = 0; i < host_.deviceCount(); ++i) {
        const DeviceHandle handle = DeviceOfListIndex(i);
        const DeviceSlot* slot = SlotOf(handle);
        if (slot == nullptr || !IsOutputDevice(*slot)) {
            continue;
        }
        outputs.push_back(handle);
        auto* item = new QListWidgetItem(QString::fromLatin1(slot->device.nameText) + " (" +
                                         QString::fromLatin1(slot->device.identityText) + ")");
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        devices_->addItem(item);
    }
    fillingDevices_ = false;
    // Keeps the host's device count, not the number of rows, because the test at the top compares
    // it with that count. With 3 devices of which 1 is no output, the list has 2 rows and listed_
    // is 3.
    listed_ = static_cast<size_t>(host_.deviceCount());
    player_->SetOutputs(outputs);
}

void ShowPlayerPage::ShowChanged() {
    if (!shown_) {
        reloadPending_ = true;  // chosen on the Recorder sub-page: loaded when this one shows
        return;
    }
    LoadChosen();
}

// AutoPlay takes effect only here, when a show is chosen. The menu's reload and the return to the
// sub-page call Load directly and start nothing.
void ShowPlayerPage::LoadChosen() {
    Load();
    if (autoPlay_->isChecked()) {
        PressPlay();
    }
}

// The blocker keeps ShowChanged out of it, which would load a second time, or only mark the show
// while the sub-page is hidden. With 5 entries, index 4 is selected; index 5 clears selection and
// text, and the load then runs with an empty path.
void ShowPlayerPage::SelectShow(int index) {
    QComboBox* shows = shared_.showPath();
    {
        const QSignalBlocker quiet(shows);
        if (index < shows->count()) {
            shows->setCurrentIndex(index);
        } else {
            shows->setCurrentIndex(-1);
            shows->setEditText({});
        }
    }
    LoadChosen();  // the web control's choice loads whichever sub-page is shown
}

void ShowPlayerPage::Load() {
    RefreshOutputs();
    // Read before the load, since loading may end the running show; ShowStopped then brings
    // buttons, timer and position bar in line.
    const bool wasPlaying = player_->playing();
    const LoadedDacShow& show = player_->Load(shared_.showPath()->currentText().toStdString());
    if (wasPlaying) {
        ShowStopped();
    }
    // Has to follow ShowStopped, which sets the colour back to normal and would wipe the load
    // result.
    Colour(audioEdit_, show.audio.colour);
    for (const std::string& message : show.messages) {
        pagekit::ShowError(this, QString::fromStdString(message));
    }
    streams_->clear();
    for (const LoadedStream& stream : show.streams) {
        streams_->addItem(QString::fromStdString(stream.listText));
    }
    audioEdit_->setText(QString::fromStdString(show.audioFile));
    {
        // The slider holds whole steps of kOffsetStepMs, so the show's offset is cut to a step
        // here. Unblocked, the change would send that cut value to the player through
        // SetOffsetSteps. The label below is made from the milliseconds instead.
        const QSignalBlocker quiet(offset_);
        offset_->setValue(static_cast<int>(show.audioOffsetMs / kOffsetStepMs));
    }
    offsetLabel_->setText(
        QString::fromStdString(LoadedOffsetLabel(static_cast<int>(show.audioOffsetMs))));
    play_->setEnabled(!show.showFile.empty());
    if (streams_->count() > 0) {
        streams_->setCurrentRow(0);
    }
    // Called directly as well, because a show without streams sets no row above, and the device
    // ticks must still be brought up to date.
    SelectStream();
    reloadPending_ = false;
}

// Redraws the ticks for the selected stream from the player's stream map; the row is -1 when no
// stream is selected. The loop ends at the shorter of list and ticks. A device that DeviceTicks
// reports as not enabled is greyed out, so the user cannot click its box.
void ShowPlayerPage::SelectStream() {
    const std::vector<DeviceTick> ticks =
        DeviceTicks(player_->loaded().streamMap, streams_->currentRow());
    fillingDevices_ = true;
    for (int row = 0; row < devices_->count() && row < static_cast<int>(ticks.size()); ++row) {
        QListWidgetItem* item = devices_->item(row);
        item->setCheckState(ticks[row].ticked ? Qt::Checked : Qt::Unchecked);
        const Qt::ItemFlags flags = item->flags();
        item->setFlags(ticks[row].enabled ? flags | Qt::ItemIsEnabled : flags & ~Qt::ItemIsEnabled);
    }
    fillingDevices_ = false;
}

// Gives the device the selected stream, or -1 when it is unticked; -1 is also passed when no
// stream is selected. The ticks are then redrawn from the player's map, so the list shows what the
// player holds and not merely what was clicked.
void ShowPlayerPage::TickDevice(int row, bool ticked) {
    if (row < 0) {
        return;
    }
    player_->SetStream(static_cast<size_t>(row), ticked ? streams_->currentRow() : -1);
    SelectStream();
}

// One button starts, pauses and resumes: the player picks the action, and the step it returns only
// adjusts the page. With kIgnored the controls keep their state, the recorder stays allowed and
// the screens stay on.
void ShowPlayerPage::PressPlay() {
    if (!player_->playing()) {
        pagekit::TakeShowFloor(this, [this] { Stop(); });  // another show stops first
    }
    const PlayStep step = player_->Play(position_->value());
    switch (step) {
        case PlayStep::kStarted:
            stop_->setEnabled(true);
            play_->setText("| |");
            Q_EMIT RecorderAllowed(false);
            if (timer_ != nullptr) {
                timer_->start();
            }
            // Refusals do not end the show; each refusing device gets its own message, with "?"
            // for a handle that no longer has a slot.
            for (DeviceHandle refused : player_->refused()) {
                const DeviceSlot* slot = SlotOf(refused);
                pagekit::ShowError(this, QString("%1 refused sample output and plays nothing.")
                                             .arg(slot != nullptr ? slot->device.nameText : "?"));
            }
            if (blackout_->isChecked()) {
                // Comes after the refusal messages, so those are put up while the screens are
                // still on. If the monitors are missing, unavailable or fail to blank, the reason
                // is shown instead and blanked_ is not set.
                if (monitors_ != nullptr && monitors_->Available() && monitors_->Blank()) {
                    blanked_ = true;
                    blankedAt_ = QCursor::pos();
                } else {
                    // Not modal: the show plays on while the message is up.
                    if (blackoutMessage_ == nullptr) {
                        // Created on first need and reused afterwards; as a child of the page it
                        // is deleted with it.
                        blackoutMessage_ = new QMessageBox(this);
                        blackoutMessage_->setObjectName("Message_ScreenBlackout");
                        blackoutMessage_->setWindowTitle("Screen Blackout");
                        blackoutMessage_->setModal(false);
                    }
                    blackoutMessage_->setText(
                        QString("The screens cannot be switched off here: %1")
                            .arg(QString::fromStdString(monitors_ != nullptr ? monitors_->Reason()
                                                                             : "no monitors")));
                    blackoutMessage_->show();
                }
            }
            break;
        case PlayStep::kPaused:
            play_->setText("PLAY");
            break;
        case PlayStep::kResumed:
            play_->setText("| |");
            break;
        case PlayStep::kIgnored:
            break;
    }
}

// Unlike Stop, this does not ask whether a show is playing, so the page is reset on every press.
void ShowPlayerPage::PressStop() {
    player_->Stop();
    ShowStopped();
    WakeMonitors();  // the operator is back at the screen
}

// Puts the controls into their idle state but does not stop the player; callers see to that first.
// If the player is still playing, the timer is left running so that ticks go on.
void ShowPlayerPage::ShowStopped() {
    if (timer_ != nullptr && !player_->playing()) {
        timer_->stop();
    }
    {
        // Unblocked, moving the bar to 0 would run its handler and send the player a Seek(0).
        const QSignalBlocker quiet(position_);
        position_->setValue(0);
    }
    play_->setEnabled(true);
    play_->setText("PLAY");
    stop_->setEnabled(false);
    Colour(audioEdit_, AudioLoadColour::kNormal);
    Q_EMIT RecorderAllowed(true);
}

// Wakes the screens only if this page blanked them. Clearing the flag makes a repeated call do
// nothing, so each path that ends a show can call it without checking.
void ShowPlayerPage::WakeMonitors() {
    if (blanked_ && monitors_ != nullptr) {
        monitors_->Wake();
    }
    blanked_ = false;
}

// The timer is shared with the recorder and can fire while no show plays here, hence the first
// test. Tick comes before the display code, which therefore shows the state after this step.
void ShowPlayerPage::OnTimer() {
    if (!player_->playing()) {
        return;
    }
    const TickOutcome outcome = player_->Tick(loop_->isChecked());
    // Returns before the display part below, which would move the position bar that ShowStopped
    // has just set to 0.
    if (outcome == TickOutcome::kEnded) {
        ShowStopped();
        WakeMonitors();
        return;
    }
    if (blanked_) {
        const QPoint now = QCursor::pos();
        // Measured from the pointer's place at blanking, each axis by itself. From x = 100, moving
        // to 150 keeps the screens dark and 151 wakes them; 40 across and 40 down does not. Jitter
        // does not add up: 30 right and 30 back is no movement.
        if (std::abs(now.x() - blankedAt_.x()) > kMouseWakePixels ||
            std::abs(now.y() - blankedAt_.y()) > kMouseWakePixels) {
            WakeMonitors();
        }
    }
    const ShowClockWords& words = player_->words();
    // While a seek request is pending the bar stays where the user put it; otherwise this tick
    // would pull it back to the old position. When the bar does follow playback, the blocker keeps
    // that from being taken for a new seek.
    if (words.seekRequest.load() == 0) {
        const QSignalBlocker quiet(position_);
        position_->setValue(player_->positionNow());
    }
    showPosition_->setText(QString::fromStdString(
        ShowPositionText(words.showTime.load(), player_->loaded().windows.showLength)));
    shared_.memo()->setPlainText(
        QString::fromStdString(PlayerMemoText(words, player_->loaded())).remove('\r'));
    DrawPreview();
}

// Shows the device highlighted in the list, whatever its tick says. With no row selected, no slot
// or no stream mapped to the device, the blank picture goes out, which replaces the one shown
// before.
void ShowPlayerPage::DrawPreview() {
    PreviewImage picture = shared_.BlankPreview();
    const int row = devices_->currentRow();
    const std::vector<DeviceHandle>& outputs = player_->outputs();
    DeviceSlot* slot =
        row >= 0 && row < static_cast<int>(outputs.size()) ? SlotOf(outputs[row]) : nullptr;
    if (slot != nullptr && player_->StreamOf(static_cast<size_t>(row)) >= 0) {
        // Held only while the samples are read and drawn. It is released before ShowPreview, so
        // updating the window does not keep others waiting for frameMutex.
        const std::lock_guard<std::mutex> guard(slot->frames.frameMutex);
        DrawOutputPreview(slot->samples, shared_.previewMode(), picture);
    }
    shared_.ShowPreview(picture);
}

std::string ShowPlayerPage::audioFile() const {
    return audioEdit_->text().toStdString();
}

// Asks the player and not the slider, which knows whole steps only.
int ShowPlayerPage::audioOffsetMs() const {
    return static_cast<int>(player_->offsetMs());
}

// Writes to the file the show was loaded from, using the page's audio file and the player's
// current offset and mapping. A device without a stream is left out, so unticking it and saving
// removes it from the file.
void ShowPlayerPage::SaveShow() {
    const LoadedDacShow& loaded = player_->loaded();
    if (loaded.showFile.empty()) {
        return;
    }
    SamplerShow show;
    show.audioFile = audioFile();
    show.audioOffsetMs = audioOffsetMs();
    const std::vector<DeviceHandle>& outputs = player_->outputs();
    for (size_t d = 0; d < outputs.size(); ++d) {
        const DeviceSlot* slot = SlotOf(outputs[d]);
        if (slot == nullptr || player_->StreamOf(d) < 0) {
            continue;
        }
        ShowProjector projector;
        // The player counts streams from 0 and the file from 1: stream 0 is written as 1.
        projector.sourceStream = player_->StreamOf(d) + 1;
        projector.device = {slot->device.identityText, slot->device.ipText, slot->device.nameText};
        projector.withGeometry = true;
        // Indexed by output, not by projectors written so far. If output 0 has no stream,
        // geometry[1] goes into the first projector.
        projector.swapXy = loaded.geometry[d].swapXy;
        projector.sizeX = loaded.geometry[d].sizeX;
        projector.sizeY = loaded.geometry[d].sizeY;
        show.projectors.push_back(projector);
    }
    WriteSamplerShowFile(loaded.showFile, show, false);
}

// Also the callback handed to TakeShowFloor. The controls are reset only if a show was playing, so
// an idle page keeps its position and load colour, but blanked screens are woken in both cases.
void ShowPlayerPage::Stop() {
    if (player_->playing()) {
        player_->Stop();
        ShowStopped();
    }
    WakeMonitors();
}

// The show stops before its streams are closed, so it is not left playing without them. The mark
// makes Entered load the show again, even if the selection has not changed.
void ShowPlayerPage::Left() {
    shown_ = false;
    Stop();
    player_->CloseStreams();
    reloadPending_ = true;
}

void ShowPlayerPage::Entered() {
    shown_ = true;
    if (reloadPending_) {
        Load();
    }
}

}  // namespace vorix::sampler
