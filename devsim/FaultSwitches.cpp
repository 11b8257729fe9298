/*
 * Turns the fault switches into decisions about single datagrams. Apply copies the fields that are
 * set into atomics; LoseIncoming and LoseOutgoing read them, draw from the one shared generator
 * where a share calls for it, and count what is lost. Silence has two independent sources, a flag
 * and a deadline on the steady clock, and here it affects only the incoming side.
 */
#include "devsim/FaultSwitches.h"

#include <chrono>

namespace vorix::devsim {
namespace {

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void FaultSwitches::Apply(const FaultSettings& settings) {
    if (settings.dropIn) {
        SetDropIn(*settings.dropIn);
    }
    if (settings.dropOut) {
        SetDropOut(*settings.dropOut);
    }
    if (settings.delayMs) {
        SetDelayMs(*settings.delayMs);
    }
    if (settings.lengthDelta) {
        SetLengthDelta(*settings.lengthDelta);
    }
    if (settings.sampleLoss) {
        SetSampleLoss(*settings.sampleLoss);
    }
    if (settings.sampleRepeatMs) {
        SetSampleRepeatMs(*settings.sampleRepeatMs);
    }
    if (settings.sampleReorder) {
        SetSampleReorder(*settings.sampleReorder);
    }
    if (settings.sampleBadFormat) {
        SetSampleBadFormat(*settings.sampleBadFormat);
    }
    if (settings.sampleShort) {
        SetSampleShort(*settings.sampleShort);
    }
}

// The new deadline replaces the old one, even when it comes sooner.
void FaultSwitches::SilentFor(uint32_t ms) {
    silentUntilNs_.store(SteadyNs() + static_cast<int64_t>(ms) * 1'000'000,
                         std::memory_order_relaxed);
}

bool FaultSwitches::Silent() const {
    return silent_.load(std::memory_order_relaxed) ||
           SteadyNs() < silentUntilNs_.load(std::memory_order_relaxed);
}

// Shares at or beyond 0 and 1 are settled without touching random_, so only fractional shares
// advance the seeded sequence.
bool FaultSwitches::Draw(double share) {
    if (share <= 0.0) {
        return false;
    }
    if (share >= 1.0) {
        return true;
    }
    return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < share;
}

bool FaultSwitches::LoseIncoming() {
    const bool lost = Silent() || Draw(dropIn());
    if (lost) {
        lostIn_.fetch_add(1, std::memory_order_relaxed);
    }
    return lost;
}

bool FaultSwitches::LoseOutgoing() {
    const bool lost = Draw(dropOut());
    if (lost) {
        lostOut_.fetch_add(1, std::memory_order_relaxed);
    }
    return lost;
}

}  // namespace vorix::devsim
