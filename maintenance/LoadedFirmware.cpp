/*
 * Holds one firmware buffer and change mask for the whole program, created on first use, so every
 * caller of ProgramFirmware sees the same last load.
 */
#include "maintenance/LoadedFirmware.h"

namespace vorix::maintenance {

FirmwareLoad LoadedFirmware::Load(const std::string& path) {
    // The previous image is overwritten before the new file is read, so a failed load does not
    // bring it back.
    buffer.assign(kLoadBufferSize, 0xFF);
    return LoadFirmwareFile(path, buffer.data(), mask, key);
}

LoadedFirmware& ProgramFirmware() {
    static LoadedFirmware loaded{{},
                                 [] {
                                     ChangeMask mask;
                                     mask.Clear();
                                     return mask;
                                 }(),
                                 kFirmwareFileKey};
    return loaded;
}

std::string WrongFileText(const FirmwareLoad& load) {
    std::string text = "Wrong Firmware file!";
    if (!load.detail.empty()) {
        text += "\r\n" + load.detail;
    }
    return text;
}

}  // namespace vorix::maintenance
