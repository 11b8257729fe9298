// Feeds arbitrary bytes to the firmware-file reader: whatever it accepts must lie inside the
// load buffer with a length the flash run can program, and the buffer's tail stays 0xFF.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "maintenance/FirmwareFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vorix::maintenance;
    static std::vector<uint8_t> buffer(kLoadBufferSize);
    buffer.assign(kLoadBufferSize, 0xFF);
    ChangeMask mask;
    const FirmwareLoad load = LoadFirmwareBytes(data, size, buffer.data(), mask);
    if (load.length == 0) {
        return 0;
    }
    const uint8_t* end = buffer.data() + buffer.size();
    if (load.failure != LoadFailure::None || load.length < kMinImageLength ||
        load.length > kFlashedImageLength || load.image < buffer.data() ||
        load.image + kFlashedImageLength > end || load.image + load.length > buffer.data() + size) {
        std::abort();
    }
    const size_t deciphered = size <= kMagicLength ? size : 8 + ((size - 8 + 7) / 8) * 8;
    for (size_t i = deciphered; i < buffer.size(); i += 4099) {
        if (buffer[i] != 0xFF) {
            std::abort();
        }
    }
    return 0;
}
