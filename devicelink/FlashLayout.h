#pragma once
// Where the erasable units of a device's flash lie. First-generation hardware (kind 1) has
// 2,048-byte pages; second-generation hardware (kind 2) has 12 sectors of 16, 64 and 128 KiB.
#include <cstdint>

namespace vorix {

inline constexpr uint32_t kFlashBase = 0x08000000;
inline constexpr uint32_t kFirstGenerationPageSize = 2048;
inline constexpr uint32_t kSecondGenerationSectorCount = 12;

// Start address of page (kind 1) or sector (kind 2); 0 for a sector above 11. Any kind other
// than 2 is laid out as kind 1. Pure.
uint32_t FlashPageAddress(uint8_t hardwareKind, uint32_t page);

// Size in bytes of page or sector; 0 for a sector above 11. Pure.
uint32_t FlashPageSize(uint8_t hardwareKind, uint32_t page);

}  // namespace vorix
