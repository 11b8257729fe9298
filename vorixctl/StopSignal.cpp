/*
 * Turns termination signals into a flag that the program polls. The handler only sets it and
 * nothing here clears it, so after the first stop request every later sleep returns false at once.
 */
#include "vorixctl/StopSignal.h"

#include <signal.h>

#include <algorithm>
#include <atomic>

#include "platform/Clock.h"

namespace vorix::ctl {
namespace {

constexpr uint32_t kStepMs = 10;

std::atomic<bool> stopRequested{false};
// A signal handler may only touch atomics that are lock-free; a hidden lock could deadlock against
// the interrupted code.
static_assert(std::atomic<bool>::is_always_lock_free);

void OnStopSignal(int) {
    stopRequested.store(true);
}

}  // namespace

void InstallStopHandler() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

bool StopRequested() {
    return stopRequested.load();
}

bool SleepUnlessStopped(uint32_t milliseconds) {
    const uint32_t start = MilliTime();
    while (!StopRequested()) {
        // Unsigned subtraction survives counter wrap: from 4294967290 to 4 gives 10.
        const uint32_t waited = MilliTime() - start;
        if (waited >= milliseconds) {
            return true;
        }
        SleepMs(std::min(kStepMs, milliseconds - waited));
    }
    return false;
}

}  // namespace vorix::ctl
