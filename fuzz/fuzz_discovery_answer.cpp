// Discovery answers come from anything on the network: every byte string must be either taken
// or ignored, never read past its end, and an answer that is taken must carry what the bytes
// say.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "devicelink/Discovery.h"
#include "devicelink/DiscoveryPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorix::FoundDevice device;
    const bool taken = vorix::ParseDiscoveryAnswer(data, size, 0x0100007F, device);
    if (taken != (size >= vorix::kDiscoveryAnswerShortLength)) {
        std::abort();
    }
    if (taken && (device.hardwareId != -1 || size >= vorix::kDiscoveryAnswerLongLength) &&
        size < vorix::kDiscoveryAnswerLongLength) {
        std::abort();
    }
    uint16_t port = 0;
    vorix::ParseDiscoveryRequest(data, size, port);
    if (taken) {
        // The answer goes on through selection and filtering as a listed device would.
        vorix::DeviceInfo records[1];
        vorix::DeviceFilter filter{};
        std::memcpy(filter.name, device.name, sizeof filter.name);
        vorix::SelectDevices(&device, 1, records, 1, &filter, 1, vorix::list_flags::kAll | 4,
                             nullptr);
    }
    return 0;
}
