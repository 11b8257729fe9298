#pragma once
// Where a long operation (flashing, an SD card transfer, a batch run) reports how far it got.
// Window thread only; a worker thread reports through Synchronize.
#include <string>

namespace vorix::pagekit {

class StatusSink {
  public:
    virtual ~StatusSink() = default;
    // A line about what is being done now.
    virtual void ShowStatus(const std::string& text) = 0;
    // done of total steps; total 0 ends the progress display.
    virtual void ShowProgress(int done, int total) = 0;
};

// Shows nothing: for a window without a status area and for tests that do not look.
class SilentStatus final : public StatusSink {
  public:
    void ShowStatus(const std::string&) override {}
    void ShowProgress(int, int) override {}
};

}  // namespace vorix::pagekit
