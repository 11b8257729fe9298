#pragma once
// The programming station: every device that comes up on the network is taken through the
// same passes without user action (boot loader, read-out protection, the firmware of one file,
// restart, card and DIP-switch check, a test picture). A scan, once a second on the window's
// thread, finds devices and starts passes; each pass (open, one step, close) runs on a thread
// of its own, so several devices are handled at once.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devicelink/DiscoveryPacket.h"
#include "maintenance/BatchRecord.h"

namespace vorix::maintenance {

inline constexpr uint32_t kBatchProgramLength = 491520;
// OpenDevice options of a pass: open even when busy, batch streaming; plus information byte
// 26 = 0 once the device was programmed.
inline constexpr uint32_t kBatchOpenOptions = 10;
inline constexpr uint32_t kBatchOpenOptionsProgrammed = 11;

// Discovery of one scan: fills found, returns how many answered (ScanInterfaces by default).
using BatchScanner = std::function<int(FoundDevice* found16)>;

// A record's copy for the page: the table row and whether it ended since the last look.
struct BatchRow {
    BatchRecord record;
    bool finishedSinceLastLook = false;
};

class BatchStation {
  public:
    explicit BatchStation(BatchScanner scanner = {});
    ~BatchStation();  // waits for running passes
    BatchStation(const BatchStation&) = delete;
    BatchStation& operator=(const BatchStation&) = delete;

    // Loads the firmware file into the program's load buffer; false when it cannot be loaded
    // (the caller shows "Could not open firmware file!").
    bool Start(const std::string& firmwarePath);
    bool started() const { return started_; }
    uint32_t imageNumber() const { return imageNumber_; }

    // One scan: discovery, passes started, records aged, status text rewritten. Window thread.
    void Scan();

    // The status text of the last scan.
    std::string StatusText() const;
    // Copies of the records that are in use (presence counter non-zero), and which of them
    // reached their final pass since the last call.
    std::vector<BatchRow> Rows();
    // True while any device is being flashed (step 3 runs).
    bool Flashing() const;
    // Passes still running.
    int RunningPasses() const { return runningPasses_.load(); }
    // Waits until every started pass has ended.
    void WaitForPasses();
    // Ends batch mode: no more scans, running passes waited for, and every device still showing
    // the test picture darkened with a blank frame it confirms. Returns how many confirmed.
    int Stop();

  private:
    struct Pass {
        std::thread thread;
        std::atomic<bool> running{false};
    };

    // Opens the device, reads its protection level, fills record index and starts its pass;
    // recordIndex is its existing record or -1.
    void StartPass(int index, const FoundDevice& device, int recordIndex);
    void RunPass(int index);
    // The steps; each returns whether the pass was final.
    bool Step1(int index, int slot);
    bool Step2(int index, int slot);
    bool Step3(int index, int slot);
    bool Step4(int index, int slot, int handle);
    // Opens the device of record index, shows a blank frame and waits until it plays it.
    bool Darken(int index);
    void SetBits(int index, uint32_t set, uint32_t clear = 0);

    BatchScanner scanner_;
    std::atomic<bool> started_{false};
    uint32_t imageNumber_ = 0;
    const uint8_t* image_ = nullptr;
    uint32_t loadAddress_ = 0;

    mutable std::mutex mutex_;  // records_, finishedSeen_, status_
    BatchRecord records_[kBatchRecords];
    FoundDevice found_[kBatchRecords];  // each record's last discovery answer, to open it again
    bool finishedSeen_[kBatchRecords] = {};
    std::string status_;
    Pass passes_[kBatchRecords];
    std::atomic<int> runningPasses_{0};
};

}  // namespace vorix::maintenance
