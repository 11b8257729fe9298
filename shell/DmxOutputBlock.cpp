/*
 * Stores slider positions inverted, so position 0 becomes 255 and position 255 becomes 0.
 */
#include "shell/DmxOutputBlock.h"

#include <algorithm>

namespace vorix::shell {

void DmxOutputBlock::SetBase(int base) {
    // At base 503 the tenth slider reaches index 512, the buffer's last.
    base_ = std::clamp(base, 0, kMaxDmxBase);
}

void DmxOutputBlock::TakeSliderPositions(const std::array<int, kDmxSliders>& positions) {
    for (int i = 0; i < kDmxSliders; ++i) {
        values_[base_ + i] = static_cast<uint8_t>(255 - std::clamp(positions[i], 0, 255));
    }
}

}  // namespace vorix::shell
