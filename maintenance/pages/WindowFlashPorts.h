#pragma once
// The window's side of a flash run: progress text in Memo_Firmware and ProgressBar_Flash, each
// repainted at once (the window thread is blocked by the run), boxes through the page kit,
// "DMX active" unchecked, and the window closed once the running handler has returned.
#include "maintenance/FlashRunPorts.h"

class QWidget;

namespace vorix::maintenance {

class WindowFlashPorts final : public FlashRunView, public ProgramEnd {
  public:
    explicit WindowFlashPorts(QWidget* window) : window_(window) {}

    void ShowProgress(const std::string& text) override;
    void ShowBytes(uint64_t programmed, uint64_t planned) override;
    void ShowMessage(const std::string& text, const std::string& caption, BoxIcon icon) override;
    void UncheckDmxActive() override;
    void EndProgram() override;

  private:
    QWidget* window_;
};

}  // namespace vorix::maintenance
