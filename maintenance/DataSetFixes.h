#pragma once
// What a write does to a DataSet before it is sealed: the counters of a Store Data, and the
// fixes and ChangeMask a firmware update carries the device's record through. Pure.
#include <cstdint>

#include "maintenance/FirmwareFile.h"

namespace vorix::maintenance {

// DataSet fields the writes touch.
inline constexpr size_t kRwErrorsOffset = 6;
inline constexpr size_t kWriteCountOffset = 8;
inline constexpr size_t kWriteTimestampOffset = 12;
inline constexpr size_t kArtNetUniverseOffset = 38;
inline constexpr size_t kDmxToArtNetUniverseOffset = 50;
inline constexpr size_t kMacFlagsOffset = 64;
inline constexpr size_t kStoredMacOffset = 80;
// A stored MAC address that stands for "none yet": a firmware update replaces it.
inline constexpr uint8_t kPlaceholderMac[6] = {0x02, 0x02, 0x03, 0x04, 0xFD, 0xFE};

// Store Data: one more RW error when copy A (else copy B) was not valid, one more write, the
// time of the write. Both counters are held at their largest value.
void CountStoreData(uint8_t* dataSet, bool copyAValid, bool copyBValid, uint32_t unixTime);

// Firmware update: one more RW error unless both copies were valid and equal; the MAC
// placeholder becomes "no stored MAC"; universes 0xFFFF become 0; one more write; the
// ChangeMask (AND, then OR); the time of the write. Not sealed.
void CarryIntoFirmware(uint8_t* dataSet, bool copiesValidAndEqual, const ChangeMask& mask,
                       uint32_t unixTime);

}  // namespace vorix::maintenance
