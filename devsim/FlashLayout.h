#pragma once
#include <cstdint>
#include <optional>

#include "devicelink/FlashLayout.h"

namespace vorix::devsim {

// One erasable unit of the flash: a 2 KiB page (hardware kind 1) or a sector (kind 2).
struct FlashUnit {
    uint32_t start = 0;
    uint32_t size = 0;
};

// Geometry of the device's internal flash. Kind 1 has 256 pages of 2,048 bytes (512 KiB);
// kind 2 has 12 sectors of 16, 16, 16, 16, 64 and 7 x 128 KiB (1 MiB). Both start at
// 0x08000000, so the DataSet copies at 0x08020000 and 0x0807F800 exist on either kind.
class FlashLayout {
  public:
    static constexpr uint32_t kBase = kFlashBase;
    static constexpr uint32_t kKind1Pages = 256;

    explicit FlashLayout(uint8_t hardwareKind) : kind_(hardwareKind == 1 ? 1 : 2) {}

    uint8_t hardwareKind() const { return kind_; }
    uint32_t size() const;
    bool Contains(uint32_t address, uint32_t count) const;

    // The page holding address (kind 1), or sector n (kind 2); nullopt outside the flash.
    std::optional<FlashUnit> PageAt(uint32_t address) const;
    std::optional<FlashUnit> Sector(uint32_t number) const;

  private:
    uint8_t kind_;
};

}  // namespace vorix::devsim
