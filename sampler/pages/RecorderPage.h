#pragma once
// The "Recorder" sub-page of the sampler: the recorder and output lists with their capture
// and monitor ticks, REC / STOP / AutoTrig, the loss report, and the live display that
// Timer_ADC_Sampler refreshes in the shared memo and preview. The show file name, its "..."
// button, the preview mode, the memo and the preview are the sampler's shared controls.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "pagekit/PageHost.h"
#include "sampler/LiveDisplay.h"
#include "sampler/SampleReceiver.h"
#include "sampler/Sampler.h"
#include "sampler/pages/SamplerSharedControls.h"

class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace vorix::sampler {

class RecorderPage : public QWidget {
    Q_OBJECT

  public:
    // showPlayer(false) hides the Player sub-page while something captures or records.
    RecorderPage(pagekit::PageHost& host, QTimer& timer, SamplerSharedControls& shared,
                 std::function<void(bool)> showPlayer, QWidget* parent = nullptr);
    // Where the shared controls sit on this sub-page.
    static SamplerSharedControls::Placement SharedPlacement();
    ~RecorderPage() override;

    // Start-up: the lists from the open devices, the sample receiver.
    void Start();
    // The start-up action "RECORDER_AUTOSTART": every recorder entry selected and ticked in
    // turn, then REC.
    void AutoStart();
    // The window closes: recording stopped, monitors and captures ended, outputs dark.
    void Stop();
    Sampler& sampler() { return *sampler_; }
    // The player's audio file name and offset (ms), which REC and STOP write into the show.
    struct ShowAudio {
        std::string file;
        int offsetMs = 0;
    };
    void SetAudioSource(std::function<ShowAudio()> audio) { audio_ = std::move(audio); }
    // "..." on this sub-page: the save dialog; the name goes into the show file selector and its
    // folder becomes the show folder, whose show list is refilled.
    void ChooseShowFile();

  private:
    void ActiveTicked(QListWidgetItem* item);
    void MonitorTicked(QListWidgetItem* item);
    void RecorderSelected();
    void ShowMonitorTicks();
    void EnableActiveEntries();
    void AfterCaptureChange();
    void RecClicked();
    void StopClicked();
    void Refresh();
    void SetListColour(const char* colour);
    DeviceHandle SelectedRecorder() const;

    pagekit::PageHost& host_;
    QTimer& timer_;
    std::function<void(bool)> showPlayer_;
    std::function<ShowAudio()> audio_ = [] { return ShowAudio{}; };
    std::unique_ptr<Sampler> sampler_;
    std::unique_ptr<SampleReceiver> receiver_;
    std::string receiverError_;
    QListWidget* active_ = nullptr;
    QListWidget* monitor_ = nullptr;
    QPushButton* rec_ = nullptr;
    QPushButton* stop_ = nullptr;
    QCheckBox* autoTrig_ = nullptr;
    SamplerSharedControls& shared_;
    QPlainTextEdit* losses_ = nullptr;
    PreviewImage preview_;
    bool playerNeedsReload_ = false;
};

}  // namespace vorix::sampler
