#pragma once
// The "Player" page: the frame show player's controls over FrameShowPlayer (show list, play and
// stop, position, volume, frame playback speed, "Loop", the time label and the file fields), and
// its timer Timer_Player. A show loads on a thread of its own under a progress bar while the
// window goes on; while a show plays and the page is shown, projector 1's frame is previewed.
// The window's close stops the show with every device dark.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "content/FrameOutputPort.h"
#include "content/FrameShowPlayer.h"
#include "content/PlayerPreview.h"
#include "pagekit/Page.h"
#include "platform/AudioPlayer.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;

namespace vorix::content {

class PlayerPage : public pagekit::Page {
    Q_OBJECT

  public:
    explicit PlayerPage(pagekit::PageHost& host, QWidget* parent = nullptr);
    ~PlayerPage() override;

    // Fills the show list from PlayerShowFolder and starts a projector thread per device.
    void Start() override;
    // The show stops; its devices end dark.
    void Stop() override;

    FrameShowPlayer* player() { return player_.get(); }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    bool loading() const { return loader_.joinable(); }
    void Load(int index);
    void PollLoad();
    void FinishLoad();
    void CancelLoad();
    void SetLoadingControls(bool loading);
    void UpdatePreview();
    void DrawPreview();
    void PressPlay();
    void PressStop();
    void Seek(int value);
    void OnTimer();
    void Apply();
    void ShowMessages();

    QComboBox* shows_ = nullptr;
    QPushButton* play_ = nullptr;
    QPushButton* stop_ = nullptr;
    QSlider* position_ = nullptr;
    QSlider* volume_ = nullptr;
    QSlider* speed_ = nullptr;
    QCheckBox* loop_ = nullptr;
    QLabel* time_ = nullptr;
    QLineEdit* frameFile_ = nullptr;
    QLineEdit* audioFile_ = nullptr;
    QTimer* timer_ = nullptr;
    QProgressBar* loadProgress_ = nullptr;
    QLabel* preview_ = nullptr;
    QTimer* previewTimer_ = nullptr;
    QTimer* loadTimer_ = nullptr;  // polls the loading thread's progress
    bool movingSlider_ = false;    // the player itself moves the position slider

    std::thread loader_;  // joinable while a show loads
    std::atomic<bool> cancelLoad_{false};
    std::atomic<int> loadPermille_{0};
    std::atomic<bool> loadDone_{false};
    int volumeAtLoad_ = 0;

    PlayerPreviewImage previewImage_;
    std::vector<LaserPoint> previewPoints_;
    uint64_t previewSerial_ = 0;

    AudioPlayer audioPlayer_;
    DeviceLinkFrameOutput output_;
    std::unique_ptr<FrameShowPlayer> player_;
};

}  // namespace vorix::content
