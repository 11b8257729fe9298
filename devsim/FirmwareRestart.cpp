/*
 * Times a restart: Begin sets target and wake time, replacing any pending ones, and the first
 * Advance at or after that time reports Restarted.
 */
#include "devsim/FirmwareRestart.h"

namespace vorix::devsim {

void FirmwareRestart::Begin(RunningFirmware target, uint64_t nowMs) {
    pending_ = true;
    target_ = target;
    wakeAtMs_ = nowMs + silenceMs_;
}

FirmwareRestart::Phase FirmwareRestart::Advance(uint64_t nowMs) {
    if (!pending_) {
        return Phase::Running;
    }
    if (nowMs < wakeAtMs_) {
        return Phase::Silent;
    }
    pending_ = false;
    ++restarts_;
    return Phase::Restarted;
}

}  // namespace vorix::devsim
