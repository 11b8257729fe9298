// Feeds runs of arbitrary datagrams into a recording ring and an output ring, as the sample
// receiver would: whatever arrives, the stores stay inside the rings, the write counter only
// moves forward by what was stored, and an output ring keeps six-byte samples.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "devicelink/CapturePackets.h"
#include "devicelink/DeviceSlot.h"
#include "sampler/SamplePacketStore.h"

namespace {

vorix::SlotSampleRings& Rings() {
    static auto* rings = [] {
        auto* fresh = new vorix::SlotSampleRings;
        fresh->Reset();
        return fresh;
    }();
    return *rings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vorix;
    using namespace vorix::sampler;
    SlotSampleRings& rings = Rings();
    std::mutex lock;
    // The input is a run of datagrams, each preceded by a two-byte length.
    while (size >= 2) {
        size_t length = static_cast<size_t>(data[0] | (data[1] << 8)) % 1601;
        data += 2;
        size -= 2;
        length = length > size ? size : length;
        uint8_t* datagram = static_cast<uint8_t*>(std::malloc(length == 0 ? 1 : length));
        std::memcpy(datagram, data, length);
        const uint32_t before = rings.recordingRing.writeCounter.load();
        const StoreOutcome outcome =
            StoreSamplePacket(datagram, length, rings.recordingRing, RingRole::Recording, lock);
        const uint32_t advanced = rings.recordingRing.writeCounter.load() - before;
        if (advanced > kRingSamples ||
            (advanced != 0 && outcome != StoreOutcome::InOrder && outcome != StoreOutcome::Gap)) {
            std::abort();
        }
        StoreSamplePacket(datagram, length, rings.outputRing, RingRole::Output, lock);
        if (rings.outputRing.elementSize != kPackedSampleSize ||
            rings.outputRing.writePosition >= kRingSamples ||
            rings.outputRing.readPosition >= kRingSamples) {
            std::abort();
        }
        (void)NewestSampleLit(rings.recordingRing);
        std::free(datagram);
        data += length;
        size -= length;
    }
    return 0;
}
