#pragma once
// Which file-system variant the card operations of a device use. Nothing the device reports at
// the open tells it, so the first card access asks: opening the root folder answers with a
// record whose size names the variant, and the slot keeps it for the rest of the open.
#include <cstdint>

namespace vorix::maintenance {

struct CardVariant {
    int result = 0;       // the file-system result of the open that was asked (0 when known)
    uint8_t variant = 0;  // 1 or 2; 0 when not known (no card, no answer)
};

// The slot's learned variant, or the answer of a fresh root-folder open when none is learned
// yet. A card that is missing (result 3) or a device that does not answer leaves the variant
// unknown, so that the next call asks again.
CardVariant CardVariantOf(int slotIndex);

}  // namespace vorix::maintenance
