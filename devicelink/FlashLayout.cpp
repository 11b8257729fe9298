/*
 * Turns a page or sector number into a flash address and a size by arithmetic alone. Both
 * functions split kind 2 at the same sector boundaries, so a change to the sector table must keep
 * them in step: each sector has to start where the previous one ends.
 */
#include "devicelink/FlashLayout.h"

namespace vorix {
namespace {

constexpr uint32_t kKiB = 1024;
// Sector table of kind 2: 0-3 of 16 KiB, 4 of 64 KiB, 5-11 of 128 KiB.
constexpr uint32_t kSmallSectors = 4;
constexpr uint32_t kMiddleSector = 4;
constexpr uint32_t kSmallSectorSize = 16 * kKiB;
constexpr uint32_t kMiddleSectorSize = 64 * kKiB;
constexpr uint32_t kLargeSectorSize = 128 * kKiB;
constexpr uint32_t kMiddleSectorAddress = kFlashBase + kSmallSectors * kSmallSectorSize;
constexpr uint32_t kFirstLargeSectorAddress = kMiddleSectorAddress + kMiddleSectorSize;

}  // namespace

uint32_t FlashPageAddress(uint8_t hardwareKind, uint32_t page) {
    if (hardwareKind != 2) {
        return kFlashBase + kFirstGenerationPageSize * page;
    }
    if (page < kSmallSectors) {
        return kFlashBase + kSmallSectorSize * page;
    }
    if (page == kMiddleSector) {
        return kMiddleSectorAddress;
    }
    if (page < kSecondGenerationSectorCount) {
        // Sector 5 is the first large one and gets offset 0; sector 11 starts at 0x08020000 + 6 x
        // 0x20000 = 0x080E0000.
        return kFirstLargeSectorAddress + kLargeSectorSize * (page - kMiddleSector - 1);
    }
    return 0;
}

uint32_t FlashPageSize(uint8_t hardwareKind, uint32_t page) {
    if (hardwareKind != 2) {
        return kFirstGenerationPageSize;
    }
    if (page < kSmallSectors) {
        return kSmallSectorSize;
    }
    if (page == kMiddleSector) {
        return kMiddleSectorSize;
    }
    return page < kSecondGenerationSectorCount ? kLargeSectorSize : 0;
}

}  // namespace vorix
