// Feeds arbitrary bytes to the test signal's WAV reader: whatever it takes fits in the bytes
// behind the header, in whole stereo frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "maintenance/TestSignalWav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vorix::maintenance;
    const auto left = ReadTestSignalWav(data, size);
    if (left && (size < kWavHeaderSize || left->size() * 4 > size - kWavHeaderSize)) {
        std::abort();
    }
    return 0;
}
