#pragma once
// The surroundings of a flash run in a terminal: progress lines to stderr as the run adds
// them, bytes programmed in tenths, boxes as "caption: text". The program ends by itself once
// the run returns, so the end of the program is not asked for.
#include <cstdint>
#include <string>

#include "maintenance/FlashRunPorts.h"

namespace vorix::ctl {

class ConsoleFlashPorts final : public maintenance::FlashRunView, public maintenance::ProgramEnd {
  public:
    void ShowProgress(const std::string& text) override;
    void ShowBytes(uint64_t programmed, uint64_t planned) override;
    void ShowMessage(const std::string& text, const std::string& caption,
                     maintenance::BoxIcon) override;
    void UncheckDmxActive() override {}
    void EndProgram() override {}

    uint64_t programmed() const { return programmed_; }

  private:
    std::string shown_;
    size_t printed_ = 0;
    uint64_t programmed_ = 0;
    uint64_t lastTenth_ = 99;
};

}  // namespace vorix::ctl
