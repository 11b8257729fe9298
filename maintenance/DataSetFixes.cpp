/*
 * Edits a DataSet record in place shortly before it goes to flash. Both entry points raise the
 * write counter and set the time, and the firmware path also adjusts MAC, universes and masked
 * bytes. Neither seals the record, so the caller has to do that afterwards.
 */
#include "maintenance/DataSetFixes.h"

#include <cstring>

#include "devicelink/ByteOrder.h"

namespace vorix::maintenance {
namespace {

void AddRwError(uint8_t* dataSet) {
    const uint16_t errors = GetU16(dataSet + kRwErrorsOffset);
    if (errors < 0xFFFF) {
        PutU16(dataSet + kRwErrorsOffset, static_cast<uint16_t>(errors + 1));
    }
}

void AddWrite(uint8_t* dataSet) {
    const uint32_t writes = GetU32(dataSet + kWriteCountOffset);
    if (writes != 0xFFFFFFFFu) {
        PutU32(dataSet + kWriteCountOffset, writes + 1);
    }
}

void ZeroUnsetUniverse(uint8_t* dataSet, size_t offset) {
    if (GetU16(dataSet + offset) == 0xFFFF) {
        PutU16(dataSet + offset, 0);
    }
}

}  // namespace

// Two bad copies still count as one error.
void CountStoreData(uint8_t* dataSet, bool copyAValid, bool copyBValid, uint32_t unixTime) {
    if (!copyAValid || !copyBValid) {
        AddRwError(dataSet);
    }
    AddWrite(dataSet);
    PutU32(dataSet + kWriteTimestampOffset, unixTime);
}

void CarryIntoFirmware(uint8_t* dataSet, bool copiesValidAndEqual, const ChangeMask& mask,
                       uint32_t unixTime) {
    if (!copiesValidAndEqual) {
        AddRwError(dataSet);
    }
    // The flag bit and the address have to match together; a real stored MAC is left alone.
    if ((GetU32(dataSet + kMacFlagsOffset) & 1u) != 0 &&
        std::memcmp(dataSet + kStoredMacOffset, kPlaceholderMac, 6) == 0) {
        PutU32(dataSet + kMacFlagsOffset, GetU32(dataSet + kMacFlagsOffset) & ~1u);
        std::memset(dataSet + kStoredMacOffset, 0xFF, 6);
    }
    ZeroUnsetUniverse(dataSet, kArtNetUniverseOffset);
    ZeroUnsetUniverse(dataSet, kDmxToArtNetUniverseOffset);
    AddWrite(dataSet);
    // OR wins over AND: 0x5A with AND 0xF0 and OR 0x01 gives 0x51. The mask may also change the
    // counters raised above.
    for (size_t i = 0; i < kMaskSize; ++i) {
        dataSet[i] = static_cast<uint8_t>((dataSet[i] & mask.andMask[i]) | mask.orMask[i]);
    }
    // Set after the mask, so that no mask byte can alter the time.
    PutU32(dataSet + kWriteTimestampOffset, unixTime);
}

}  // namespace vorix::maintenance
