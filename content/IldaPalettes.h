#pragma once
// The colour tables an ILDA file's palette indices start from, before any palette in the file.
#include <array>
#include <cstdint>

namespace vorix::content {

// Which table fills the palette: kTableA the 256-colour standard palette, kTableB the 64-colour
// table (entries 64..255 black), which the show player always uses.
enum class PaletteMode : uint8_t { kTableA = 0, kTableB = 1 };

struct PaletteColour {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
};

using Palette = std::array<PaletteColour, 256>;

// The palette as the mode fills it: 8-bit components times 256.
Palette InitialPalette(PaletteMode mode);

}  // namespace vorix::content
