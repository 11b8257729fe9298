#pragma once
// The program-wide load buffer and the ChangeMask of the last loaded firmware file; they keep
// the last file until the next load. Window thread (or vorixctl's one thread) only.
#include <cstdint>
#include <string>
#include <vector>

#include "maintenance/FirmwareFile.h"

namespace vorix::maintenance {

struct LoadedFirmware {
    std::vector<uint8_t> buffer;
    ChangeMask mask;
    XteaKey key = kFirmwareFileKey;

    // Fills the buffer with 0xFF (allocating it the first time) and loads path with the key.
    FirmwareLoad Load(const std::string& path);
};

LoadedFirmware& ProgramFirmware();

// What the operator is told about a file that was not loaded: "Wrong Firmware file!", and for a
// cut or oversized file a second line with both sizes.
std::string WrongFileText(const FirmwareLoad& load);

}  // namespace vorix::maintenance
