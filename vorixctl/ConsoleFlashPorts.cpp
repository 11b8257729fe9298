/*
 * Prints the course of a flash run as plain lines on stderr. It remembers the last text and the
 * last tenth shown, so that repeated calls add only news.
 */
#include "vorixctl/ConsoleFlashPorts.h"

#include <cstdio>

namespace vorix::ctl {

void ConsoleFlashPorts::ShowProgress(const std::string& text) {
    // The run hands over its whole text each time: print only what is new.
    if (text.size() >= printed_ && text.compare(0, printed_, shown_) == 0) {
        std::fputs(text.c_str() + printed_, stderr);
    } else {
        std::fputs(text.c_str(), stderr);
    }
    shown_ = text;
    printed_ = text.size();
}

void ConsoleFlashPorts::ShowBytes(uint64_t programmed, uint64_t planned) {
    programmed_ = programmed;
    // With nothing planned the run counts as complete, which also avoids a division by zero. For
    // 4096 planned bytes, 409 give 9 percent and no new line, 410 give 10 percent and the next
    // one. The start value 99 makes the first call print.
    const uint64_t percent = planned == 0 ? 100 : programmed * 100 / planned;
    if (percent / 10 != lastTenth_) {
        lastTenth_ = percent / 10;
        std::fprintf(stderr, "programmed %llu of %llu bytes\n",
                     static_cast<unsigned long long>(programmed),
                     static_cast<unsigned long long>(planned));
    }
}

void ConsoleFlashPorts::ShowMessage(const std::string& text, const std::string& caption,
                                    maintenance::BoxIcon) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

}  // namespace vorix::ctl
