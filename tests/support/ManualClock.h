#pragma once
// A clock that stands still until the test moves it: scheduling runs in virtual time.
#include <cstdint>

#include "platform/Clock.h"

namespace vorix::testing {

class ManualClock final : public MonotonicClock {
  public:
    // Far from 0, so that "now - then" arithmetic of the code under test never starts at 0.
    static constexpr uint64_t kStartMs = 7'000'000;

    uint64_t NowUs() const override { return nowUs_; }
    // Moves to ms; never backwards.
    void SetMs(uint64_t ms) { nowUs_ = ms * 1000u > nowUs_ ? ms * 1000u : nowUs_; }
    void AdvanceMs(uint64_t ms) { nowUs_ += ms * 1000u; }

  private:
    uint64_t nowUs_ = kStartMs * 1000u;
};

}  // namespace vorix::testing
