#pragma once
// The "Debug" page: low-level requests to the selected device (results in Memo1), its own
// device list ("Enumerate Devs", "Open", "Close" by ComboBox_HandleNr), the USB serial
// throughput test, the audio test signal ("Benchmark", "Stop Audio"), and the selected device's
// reply-time histogram and packets per second, refreshed by Timer_Network_Stats.
#include <array>
#include <memory>

#include "devicelink/DeviceInfo.h"
#include "pagekit/Page.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vorix::maintenance {
class TestSignal;
}

namespace vorix::shell {

class ReplyTimePlot;

class DebugPage : public pagekit::Page {
    Q_OBJECT

  public:
    explicit DebugPage(pagekit::PageHost& host, QWidget* parent = nullptr);
    ~DebugPage() override;

    // The window closes: the test signal stops and its devices are blanked.
    void Stop() override;

    maintenance::TestSignal& testSignal() { return *testSignal_; }
    int debugDeviceCount() const { return debugCount_; }

  private:
    QPushButton* AddButton(const char* designName, const char* caption, int column, int row);
    // The selected device's slot, or -1 (the handler then does nothing).
    int SelectedSlot() const;
    void Show(const std::string& text);
    void ShowStatistics();

    QPlainTextEdit* memo_ = nullptr;
    QComboBox* handleNr_ = nullptr;
    ReplyTimePlot* plot_ = nullptr;
    QLabel* packetsPerSecond_ = nullptr;
    std::array<DeviceInfo, 16> debugDevices_{};
    int debugCount_ = 0;
    std::unique_ptr<maintenance::TestSignal> testSignal_;
    uint32_t lastPackets_ = 0;
    uint32_t lastPacketsMs_ = 0;
    int lastSlot_ = -1;
};

}  // namespace vorix::shell
