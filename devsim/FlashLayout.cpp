#include "devsim/FlashLayout.h"

namespace vorix::devsim {
namespace {

constexpr uint32_t kKiB = 1024;

}  // namespace

uint32_t FlashLayout::size() const {
    return kind_ == 1 ? kKind1Pages * kPageSize : 1024 * kKiB;
}

bool FlashLayout::Contains(uint32_t address, uint32_t count) const {
    return address >= kBase && count <= size() && address - kBase <= size() - count;
}

std::optional<FlashUnit> FlashLayout::PageAt(uint32_t address) const {
    if (kind_ != 1 || !Contains(address, 1)) {
        return std::nullopt;
    }
    return FlashUnit{address - (address - kBase) % kPageSize, kPageSize};
}

std::optional<FlashUnit> FlashLayout::Sector(uint32_t number) const {
    if (kind_ != 2 || number >= kKind2Sectors) {
        return std::nullopt;
    }
    if (number < 4) {
        return FlashUnit{kBase + number * 16 * kKiB, 16 * kKiB};
    }
    if (number == 4) {
        return FlashUnit{kBase + 64 * kKiB, 64 * kKiB};
    }
    return FlashUnit{kBase + 128 * kKiB * (number - 4), 128 * kKiB};
}

}  // namespace vorix::devsim
