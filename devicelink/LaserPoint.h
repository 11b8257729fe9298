#pragma once
#include <cstdint>

namespace vorix {

// One output point, full scale 0..65,535 per value; X/Y 0x8000 is the centre. Channels 4 to 6
// sit at offsets 10..14, or 12..16 on devices with HardwareId 5.
struct LaserPoint {
    uint16_t x = 0x8000;
    uint16_t y = 0x8000;
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
    uint16_t channel[4] = {};  // intensity / user colours, placement by HardwareId
    uint16_t spare = 0;
};
static_assert(sizeof(LaserPoint) == 20);

}  // namespace vorix
