#pragma once
// The "AutoProgram" page: the programming station. Edit_AP_Firmware_File names the firmware
// ("-AUTO_PROGRAM_FILE" fills it); in batch mode the station starts once the window runs and
// Timer_AutoProgram scans every second. Memo_AutoProgram shows the station's status text,
// Table_AutoProgram a row per device; finished rows go to autoprogram.log.
#include <memory>

#include "pagekit/Page.h"

class QLineEdit;
class QPlainTextEdit;
class QTableWidget;
class QTimer;

namespace vorix::maintenance {

class BatchStation;

class AutoProgramPage : public pagekit::Page {
    Q_OBJECT

  public:
    explicit AutoProgramPage(pagekit::PageHost& host, QWidget* parent = nullptr);
    ~AutoProgramPage() override;

    // Loads the firmware file and starts the scans; says "Could not open firmware file!" when
    // it cannot be loaded.
    void StartBatch();
    // Stops the scans, waits for running passes and darkens the devices showing the test
    // picture.
    void Stop() override;
    // True while a device is being flashed.
    bool Flashing() const;

  private:
    void Timer_AutoProgramTimer();
    void ShowRows();

    std::unique_ptr<BatchStation> station_;
    QLineEdit* firmwareFile_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QTableWidget* table_ = nullptr;
    QTimer* timer_ = nullptr;
};

}  // namespace vorix::maintenance
