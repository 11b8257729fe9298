/*
 * Computes the size of the simulated flash and the erasable unit behind an address or sector
 * number; a lookup for the other hardware kind or out of range gives nullopt.
 */
#include "devsim/FlashLayout.h"

namespace vorix::devsim {

uint32_t FlashLayout::size() const {
    if (kind_ == 1) {
        return kKind1Pages * kFirstGenerationPageSize;
    }
    const uint32_t last = kSecondGenerationSectorCount - 1;
    return FlashPageAddress(2, last) + FlashPageSize(2, last) - kBase;
}

// Subtracting instead of adding address + count keeps ranges near 0xFFFFFFFF from wrapping; count
// is checked first so that size() - count cannot wrap either.
bool FlashLayout::Contains(uint32_t address, uint32_t count) const {
    return address >= kBase && count <= size() && address - kBase <= size() - count;
}

std::optional<FlashUnit> FlashLayout::PageAt(uint32_t address) const {
    if (kind_ != 1 || !Contains(address, 1)) {
        return std::nullopt;
    }
    return FlashUnit{address - (address - kBase) % kFirstGenerationPageSize,
                     kFirstGenerationPageSize};
}

std::optional<FlashUnit> FlashLayout::Sector(uint32_t number) const {
    if (kind_ != 2 || number >= kSecondGenerationSectorCount) {
        return std::nullopt;
    }
    return FlashUnit{FlashPageAddress(2, number), FlashPageSize(2, number)};
}

}  // namespace vorix::devsim
