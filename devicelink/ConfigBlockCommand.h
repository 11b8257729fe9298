#pragma once
// Reading the device's stored configuration record (DataSet) from its two flash copies.
#include <cstdint>

namespace vorix {

// Reads copy A (0x08020000) and copy B (0x0807F800) with ReadMemoryTwice (3 repeats; a copy
// that cannot be read counts as erased), chooses one (ChooseConfigCopy), copies it to
// destination2048 (copy A when neither is usable), and stores in the slot the status bits
// (dataSetStatus), the flash address of the copy used (dataSetAddress, 0 = none) and, when the
// used copy has its stored-address bit set, its hardware address. Returns status bits 0-1
// (3 = both copies equal and valid, 1 = A, 2 = B, 0 = none). Holds the slot's command mutex.
int ReadConfigBlock(int slotIndex, uint8_t* destination2048);

}  // namespace vorix
