#pragma once
// The "Recorder" sub-page of the sampler: the recorder and output lists with their capture
// and monitor ticks, REC / STOP / AutoTrig, the show file name, and the live display (memo,
// preview, loss report) that Timer_ADC_Sampler refreshes.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "pagekit/PageHost.h"
#include "sampler/LiveDisplay.h"
#include "sampler/SampleReceiver.h"
#include "sampler/Sampler.h"

class QCheckBox;
class QComboBox;
class QLabel;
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
    RecorderPage(pagekit::PageHost& host, QTimer& timer, std::function<void(bool)> showPlayer,
                 QWidget* parent = nullptr);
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

  private:
    void ActiveTicked(QListWidgetItem* item);
    void MonitorTicked(QListWidgetItem* item);
    void RecorderSelected();
    void ShowMonitorTicks();
    void EnableActiveEntries();
    void AfterCaptureChange();
    void RecClicked();
    void StopClicked();
    void ChooseShowFile();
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
    QComboBox* path_ = nullptr;
    QPushButton* choose_ = nullptr;
    QComboBox* previewMode_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QPlainTextEdit* losses_ = nullptr;
    QLabel* image_ = nullptr;
    PreviewImage preview_;
    bool playerNeedsReload_ = false;
};

}  // namespace vorix::sampler
