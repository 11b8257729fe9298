#pragma once
// The "Player" page: the frame show player's controls over FrameShowPlayer (show list, play and
// stop, position, volume, frame playback speed, "Loop", the time label and the file fields), and
// its timer Timer_Player. The window's close stops the show with every device dark.
#include <memory>

#include "content/FrameOutputPort.h"
#include "content/FrameShowPlayer.h"
#include "pagekit/Page.h"
#include "platform/AudioPlayer.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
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

  private:
    void Load(int index);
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
    bool movingSlider_ = false;  // the player itself moves the position slider

    AudioPlayer audioPlayer_;
    DeviceLinkFrameOutput output_;
    std::unique_ptr<FrameShowPlayer> player_;
};

}  // namespace vorix::content
