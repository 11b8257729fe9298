#pragma once
// The sub-page "Player" of the "Sampler" page (TabSheet_ADC_Player): the sampler show player's
// controls over ShowPlayer, the display of the sampler's timer while a show plays, and the
// screen blackout. What it decides is in sampler/ShowPlayer and sampler/PlayerControls.
#include <QPoint>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pagekit/PageHost.h"
#include "platform/AudioPlayer.h"
#include "platform/MonitorPower.h"
#include "sampler/ShowAudio.h"
#include "sampler/ShowOutputControl.h"
#include "sampler/ShowPlayer.h"
#include "sampler/pages/SamplerSharedControls.h"

class QCheckBox;
class QShowEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMessageBox;
class QPushButton;
class QSlider;
class QTimer;

namespace vorix::sampler {

class ShowPlayerPage : public QWidget {
    Q_OBJECT

  public:
    // timer: the sampler's display timer (Timer_ADC_Sampler), shared with the recorder, as are
    // the shared controls (the show file selector, its "...", the preview mode, memo, image).
    ShowPlayerPage(pagekit::PageHost& host, QTimer* timer, SamplerSharedControls& shared,
                   QWidget* parent = nullptr);
    // Where the shared controls sit on this sub-page.
    static SamplerSharedControls::Placement SharedPlacement();
    ~ShowPlayerPage() override;

    // The devices are open: the output device list and the show list.
    void Start();
    // The window closes: the show stops (its devices end dark), the monitors come back on.
    void Stop();
    // The sub-page is left (files closed, the show reloads on return) or entered. While it is
    // not shown, a change of the show file selector only marks the show for reloading.
    void Left();
    void Entered();
    // "..." on this sub-page: the open dialog, then the show is loaded. Its popup menu.
    void ChooseShowFile();
    void ShowFileMenu(const QPoint& at);
    // Where the monitors are switched; tests hand in a fake.
    void SetMonitorPower(std::unique_ptr<MonitorPower> power);

    ShowPlayer& player() { return *player_; }
    // The audio file named on the page and the offset set, in ms.
    std::string audioFile() const;
    int audioOffsetMs() const;

    // What the web control reaches (window thread). SelectShow gives ComboBox_ADC_Path item
    // index (no selection when it has no such item) and runs its change handler.
    void SelectShow(int index);
    void ClickPlay() { PressPlay(); }
    void ClickStop() { PressStop(); }
    QSlider* volumeBar() const { return volume_; }
    QSlider* positionBar() const { return position_; }
    // The show files of ComboBox_ADC_Path without folder and extension, item by item.
    const std::vector<std::string>& showNames() const { return shared_.showNames(); }

  Q_SIGNALS:
    // The "Recorder" sub-page is hidden while a show plays.
    void RecorderAllowed(bool allowed);

  protected:
    void showEvent(QShowEvent* event) override;
    // A click on Label_DAC_Offset moves the focus to the offset track bar.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void RefreshOutputs();
    void Load();
    void ShowChanged();  // ComboBox_ADC_Path's change handler
    void LoadChosen();   // loads the show chosen, then PLAY with AutoPlay
    void PressPlay();
    void PressStop();
    void ShowStopped();
    void SelectStream();
    void TickDevice(int row, bool ticked);
    void OnTimer();
    void DrawPreview();
    void WakeMonitors();
    void SaveShow();

    pagekit::PageHost& host_;
    QTimer* timer_;
    AudioPlayer audioPlayer_;
    PlayerShowAudio audio_{audioPlayer_};
    LinkShowDeviceControl control_;
    SteadyShowTime time_;
    std::unique_ptr<ShowPlayer> player_;
    std::unique_ptr<MonitorPower> monitors_;
    bool blanked_ = false;
    QPoint blankedAt_;
    SamplerSharedControls& shared_;
    bool reloadPending_ = false;
    bool shown_ = true;  // the sub-page shown
    bool fillingDevices_ = false;
    size_t listed_ = SIZE_MAX;  // devices the output list was made from

    QCheckBox* autoPlay_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QPushButton* audioButton_ = nullptr;
    QLineEdit* audioEdit_ = nullptr;
    QListWidget* streams_ = nullptr;
    QListWidget* devices_ = nullptr;
    QPushButton* play_ = nullptr;
    QPushButton* stop_ = nullptr;
    QSlider* volume_ = nullptr;
    QLabel* volumeLabel_ = nullptr;
    QSlider* offset_ = nullptr;
    QLabel* offsetLabel_ = nullptr;
    QSlider* pauseLength_ = nullptr;
    QSlider* position_ = nullptr;
    QCheckBox* loop_ = nullptr;
    QCheckBox* blackout_ = nullptr;
    QLabel* showPosition_ = nullptr;
    QMessageBox* blackoutMessage_ = nullptr;
};

}  // namespace vorix::sampler
