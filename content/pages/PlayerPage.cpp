/*
 * Plays frame shows chosen from a list and mirrors the player's state in the controls. Start
 * creates the player and fills the list; choosing an entry loads it on a separate thread, which
 * has the player to itself until PollLoad sees it finish and FinishLoad joins it. Handlers
 * therefore return early while loading() holds. Apply copies the player's view into the controls
 * after a change, and UpdatePreview then switches the preview timer on or off.
 */
#include "content/pages/PlayerPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <vector>

#include "content/PlayerShowList.h"
#include "content/pages/NetworkStatsPanel.h"
#include "devicelink/DeviceTable.h"
#include "pagekit/MessageBoxes.h"
#include "pagekit/ShowFloor.h"
#include "platform/Clock.h"

namespace vorix::content {

namespace {

constexpr int kSpeedAtStart = 25;
constexpr int kPreviewSize = 168;
constexpr int kPreviewIntervalMs = 40;  // 25 pictures a second
constexpr int kLoadPollMs = 40;
constexpr int kVolumeAtStart = 200;
const QString kStopCaption = QString(QChar(0x00B7));

// The range has to come before the value: a new QSlider ends at 99, so the starting volume of 200
// would be cut to 99 if it were set first.
QSlider* MakeSlider(QWidget* parent, const char* name, int low, int high, int value, int x, int y,
                    int width) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(low, high);
    slider->setValue(value);
    slider->setGeometry(x, y, width, 24);
    return slider;
}

QLabel* MakeLabel(QWidget* parent, const char* text, int x, int y) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setGeometry(x, y, 120, 24);
    return label;
}

}  // namespace

PlayerPage::PlayerPage(pagekit::PageHost& host, QWidget* parent) : Page(host, parent) {
    shows_ = new QComboBox(this);
    shows_->setObjectName("ComboBox_VorixFrames");
    shows_->setGeometry(8, 8, 500, 24);

    MakeLabel(this, "Frame file:", 8, 40);
    frameFile_ = new QLineEdit(this);
    frameFile_->setObjectName("Edit_Player_FrameFile");
    frameFile_->setReadOnly(true);
    frameFile_->setGeometry(128, 40, 380, 24);
    MakeLabel(this, "Audio file:", 8, 70);
    audioFile_ = new QLineEdit(this);
    audioFile_->setObjectName("Edit_Player_AudioFile");
    audioFile_->setReadOnly(true);
    audioFile_->setGeometry(128, 70, 380, 24);

    play_ = new QPushButton(">", this);
    play_->setObjectName("Button_PlayerPlay");
    play_->setGeometry(8, 104, 48, 32);
    // Play, stop, position and speed stay disabled until Apply enables them from the player's
    // view.
    play_->setEnabled(false);
    stop_ = new QPushButton(kStopCaption, this);
    stop_->setObjectName("Button_PlayerStop");
    stop_->setGeometry(64, 104, 48, 32);
    stop_->setEnabled(false);
    loop_ = new QCheckBox("Loop", this);
    loop_->setObjectName("CheckBox_Player_Loop");
    loop_->setGeometry(128, 108, 80, 24);
    time_ = new QLabel(this);
    time_->setObjectName("Label_PlayerTime");
    time_->setGeometry(216, 108, 292, 24);

    position_ =
        MakeSlider(this, "TrackBar_PlayerPosition", 0, kPlayerPositionSteps - 1, 0, 8, 144, 500);
    position_->setEnabled(false);
    MakeLabel(this, "Volume", 8, 176);
    volume_ = MakeSlider(this, "TrackBar_Player_Volume", 1, 1000, kVolumeAtStart, 128, 176, 380);
    MakeLabel(this, "Frames per second", 8, 206);
    speed_ = MakeSlider(this, "TrackBar_Player_FrameSpeed", 5, 100, kSpeedAtStart, 128, 206, 380);
    speed_->setEnabled(false);

    loadProgress_ = new QProgressBar(this);
    loadProgress_->setObjectName("ProgressBar_Player_Load");
    loadProgress_->setRange(0, 1000);
    loadProgress_->setTextVisible(false);
    loadProgress_->setGeometry(518, 8, kPreviewSize, 24);
    loadProgress_->hide();
    preview_ = new QLabel(this);
    preview_->setObjectName("Image_Player_Preview");
    preview_->setGeometry(518, 40, kPreviewSize, kPreviewSize);
    previewImage_.Resize(kPreviewSize, kPreviewSize);
    previewPoints_.reserve(kShowFramePoints);
    // Draws the dark picture. The preview timer does not exist yet at this point, which is why
    // DrawPreview tests the pointer for null.
    DrawPreview();

    timer_ = AddTimer("Timer_Player", 100, false);
    previewTimer_ = AddTimer("Timer_Player_Preview", kPreviewIntervalMs, false);
    loadTimer_ = AddTimer("Timer_Player_Load", kLoadPollMs, false);
    // The selected device's link statistics and their reset.
    (new NetworkStatsPanel(host, this))->move(8, 240);

    connect(shows_, &QComboBox::currentIndexChanged, this, &PlayerPage::Load);
    connect(play_, &QPushButton::clicked, this, &PlayerPage::PressPlay);
    connect(stop_, &QPushButton::clicked, this, &PlayerPage::PressStop);
    connect(position_, &QSlider::valueChanged, this, &PlayerPage::Seek);
    // The volume slider stays usable during a load, but its changes are not sent then; FinishLoad
    // catches up on them.
    connect(volume_, &QSlider::valueChanged, this, [this](int value) {
        if (player_ && !loading()) {
            player_->SetVolume(value);
        }
    });
    connect(timer_, &QTimer::timeout, this, &PlayerPage::OnTimer);
    connect(previewTimer_, &QTimer::timeout, this, &PlayerPage::DrawPreview);
    connect(loadTimer_, &QTimer::timeout, this, &PlayerPage::PollLoad);
}

PlayerPage::~PlayerPage() {
    // The loading thread uses player_, and destroying a std::thread that is still joinable ends
    // the program, so it is joined first.
    CancelLoad();
    // The callback given to TakeShowFloor captures this page, so the page leaves the floor before
    // its members go.
    pagekit::LeaveShowFloor(this);
    player_.reset();  // stops the show and ends the threads before the audio goes
}

void PlayerPage::Start() {
    std::vector<DeviceHandle> devices;
    for (int position = 0; position < host().deviceCount(); ++position) {
        const DeviceHandle handle = DeviceOfListIndex(position);
        // A list entry without a slot becomes 0 instead of being skipped, so indexes keep matching
        // list positions: a second entry of three without a slot gives {a, 0, c}.
        devices.push_back(SlotOfDevice(handle) != kNoDevice ? handle : 0);
    }
    player_ = std::make_unique<FrameShowPlayer>(
        devices, output_,
        [this](std::string_view command, std::string* reply) {
            return audioPlayer_.Send(command, reply);
        },
        SystemClock());
    // The floor receives a callback that goes through PressStop, so a stop from outside also
    // updates the timer and controls; while a file loads it does nothing.
    player_->SetOnStart([this] { pagekit::TakeShowFloor(this, [this] { PressStop(); }); });
    player_->SetVolume(volume_->value());

    // Filling the box moves its index from -1 to 0, and the blocker keeps that from reaching Load.
    // Entry 0 stands for no show; files start at 1.
    const QSignalBlocker quiet(shows_);
    shows_->clear();
    shows_->addItem(QString::fromLatin1(kNoShowSelected));
    for (const std::string& path : ShowFilesWithPrefix(host().settings().playerShowFolder)) {
        shows_->addItem(QString::fromStdString(path));
    }
    shows_->setCurrentIndex(0);
}

void PlayerPage::Stop() {
    // Comes first, because StopShow and Apply need the player back from the loading thread.
    CancelLoad();
    if (player_) {
        player_->StopShow();
        Apply();
        player_->SetPreviewWanted(false);
    }
    Page::Stop();
}

void PlayerPage::Load(int index) {
    if (!player_ || index <= 0 || loading()) {
        return;
    }
    // The show stops here, on this thread, so that the loading thread has the player alone.
    player_->StopShow();
    timer_->stop();
    pagekit::LeaveShowFloor(this);
    Apply();
    SetLoadingControls(true);
    // Kept so that FinishLoad can tell whether the slider moved meanwhile: from 200 to 350 during
    // the load, 350 is sent to the player at the end.
    volumeAtLoad_ = volume_->value();
    cancelLoad_.store(false);
    // The path and the speed are read here and copied into the thread, which must not touch
    // widgets.
    const std::string path = shows_->itemText(index).toStdString();
    const double fps = speed_->value();
    loadPermille_.store(0, std::memory_order_relaxed);
    loadDone_.store(false, std::memory_order_relaxed);
    // The loading thread only writes two atomics; the window thread polls them, so nothing
    // crosses into Qt from that thread.
    loader_ = std::thread([this, path, fps] {
        player_->LoadShow(path, fps, [this](const ShowLoadProgress& progress) {
            loadPermille_.store(progress.Permille(), std::memory_order_relaxed);
            // A false result carries the cancel request into LoadShow at its next progress report.
            return !cancelLoad_.load();
        });
        loadDone_.store(true, std::memory_order_release);
    });
    loadTimer_->start();
}

void PlayerPage::PollLoad() {
    // Stops a timer that has outlived its load, for example after a tick that was already due.
    if (!loading()) {
        loadTimer_->stop();
        return;
    }
    loadProgress_->setValue(loadPermille_.load(std::memory_order_relaxed));
    // The acquire pairs with the release in the loading thread, so what LoadShow wrote is visible
    // once the flag reads true. The progress value is only displayed and needs no ordering.
    if (loadDone_.load(std::memory_order_acquire)) {
        FinishLoad();
    }
}

void PlayerPage::FinishLoad() {
    loadTimer_->stop();
    // Setting loadDone_ is the thread's last statement, so the join hardly waits. From here on the
    // window thread may use the player again.
    loader_.join();
    SetLoadingControls(false);
    if (volume_->value() != volumeAtLoad_) {
        player_->SetVolume(volume_->value());
    }
    frameFile_->setText(QString::fromStdString(player_->frameFileText()));
    audioFile_->setText(QString::fromStdString(player_->audioText()));
    Apply();
    // Written after Apply, which sets the time text itself for a stopped show at position 0 and
    // would replace the summary.
    time_->setText(QString::fromStdString(player_->LoadSummary()));
    ShowMessages();
}

void PlayerPage::CancelLoad() {
    if (loading()) {
        cancelLoad_.store(true);
        // Blocks the window thread until LoadShow returns.
        loader_.join();
        loadTimer_->stop();
        SetLoadingControls(false);
    }
}

// The end of a load re-enables only the list and hides the bar; the four playback controls wait
// for Apply, since their state depends on the player.
void PlayerPage::SetLoadingControls(bool loading) {
    shows_->setEnabled(!loading);
    if (loading) {
        for (QWidget* control : std::initializer_list<QWidget*>{play_, stop_, position_, speed_}) {
            control->setEnabled(false);
        }
        loadProgress_->setValue(0);
    }
    loadProgress_->setVisible(loading);
}

void PlayerPage::PressPlay() {
    if (!player_ || loading()) {
        return;
    }
    player_->PlayPause();
    // A paused show keeps the timer running too; only the stopped state leaves it off.
    if (player_->state() != PlayerState::kStopped) {
        timer_->start();
    }
    Apply();
}

void PlayerPage::PressStop() {
    if (!player_ || loading()) {
        return;
    }
    player_->StopShow();
    timer_->stop();
    Apply();
    pagekit::LeaveShowFloor(this);
}

// Only moves by the user count: Apply sets movingSlider_ around its own setValue, and without that
// test each position update would seek the show.
void PlayerPage::Seek(int value) {
    if (!player_ || movingSlider_ || loading()) {
        return;
    }
    player_->SeekShow(value);
    time_->setText(QString::fromStdString(player_->View().timeText));
}

void PlayerPage::OnTimer() {
    if (!player_ || loading()) {
        return;
    }
    const PlayerTickOutcome outcome = player_->PlayerTick(loop_->isChecked());
    if (player_->state() == PlayerState::kStopped) {
        timer_->stop();
    }
    // A show of at most one frame has no position to follow, so its controls are renewed only when
    // the tick reports something. Messages are fetched on either path.
    if (outcome != PlayerTickOutcome::kNothing || player_->largestFrameCount() > 1) {
        Apply();
    }
    ShowMessages();
}

void PlayerPage::Apply() {
    const PlayerView view = player_->View();
    play_->setEnabled(view.playEnabled);
    play_->setText(QString::fromLatin1(view.playCaption));
    stop_->setEnabled(view.stopEnabled);
    position_->setEnabled(view.positionEnabled);
    speed_->setEnabled(view.speedEnabled);
    // setValue emits valueChanged before it returns, so the flag needs to be set only around this
    // one call.
    movingSlider_ = true;
    position_->setValue(view.slider);
    movingSlider_ = false;
    // A show stopped away from position 0 keeps the text already on the label.
    if (player_->state() != PlayerState::kStopped || player_->positionMs() == 0) {
        time_->setText(QString::fromStdString(view.timeText));
    }
    if (player_->state() == PlayerState::kStopped) {
        timer_->stop();
    }
    UpdatePreview();
}

void PlayerPage::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    UpdatePreview();
}

void PlayerPage::hideEvent(QHideEvent* event) {
    Page::hideEvent(event);
    UpdatePreview();
}

// The preview runs while the page is shown and a show plays or is paused; otherwise it is dark
// and the projector thread copies nothing for it.
void PlayerPage::UpdatePreview() {
    // Page visibility, loading and player state all count, so this is called from Apply and from
    // the show and hide events.
    const bool wanted =
        player_ && !loading() && isVisible() && player_->state() != PlayerState::kStopped;
    // Most calls change nothing and end here. It also covers a missing player: wanted is then
    // false and the timer was not started, so player_ is not used below.
    if (wanted == previewTimer_->isActive()) {
        return;
    }
    player_->SetPreviewWanted(wanted);
    if (wanted) {
        previewTimer_->start();
    } else {
        previewTimer_->stop();
    }
    // Draws at once rather than at the next tick: the current frame when starting, the dark
    // picture when stopping.
    DrawPreview();
}

void PlayerPage::DrawPreview() {
    const bool running = previewTimer_ != nullptr && previewTimer_->isActive() && player_;
    // CopyPreview fills previewPoints_ and returns the frame's serial. When nothing runs, the
    // serial is 0 and the early return is skipped, so the dark picture does get drawn.
    const uint64_t serial = running ? player_->CopyPreview(previewPoints_) : 0;
    if (running && serial == previewSerial_) {
        return;  // the same frame as drawn
    }
    previewSerial_ = serial;
    DrawPlayerPreview(previewPoints_.data(), running ? previewPoints_.size() : 0, previewImage_);
    // Each pixel takes 4 bytes with no gap between rows, so a row of 168 pixels is 672 bytes long.
    const QImage image(reinterpret_cast<const uchar*>(previewImage_.pixels.data()),
                       previewImage_.width, previewImage_.height, previewImage_.width * 4,
                       QImage::Format_RGB32);
    // A pixmap of the same format would share the buffer the next frame is drawn into.
    preview_->setPixmap(QPixmap::fromImage(image.copy()));
}

void PlayerPage::ShowMessages() {
    for (const PlayerMessage& message : player_->TakeMessages()) {
        // A message without its own caption appears under the window's title.
        const QString caption = message.caption.empty() ? host().windowWidget()->windowTitle()
                                                        : QString::fromStdString(message.caption);
        pagekit::Messages().Show(host().windowWidget(), caption,
                                 QString::fromStdString(message.text), pagekit::MessageButtons::Ok);
    }
}

}  // namespace vorix::content
