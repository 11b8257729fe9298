// Any bytes as the .VXS file "Convert" reads: a show that is made is whole (its header, its
// record ring and its end record agree with each other and with its length); anything else
// ends with a message.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "content/SdFrameShow.h"
#include "devicelink/PointCompression.h"

namespace {

using namespace vorix;
using namespace vorix::content;

class Packer final : public SdShowPointPacker {
  public:
    bool Pack(const LaserPoint* points, uint32_t count, uint32_t pointsPerSecond,
              CompressedFrame& out) override {
        CompressPointsFor(CompressionTarget{2, 1}, points, out, count, pointsPerSecond,
                          kCompressDeltaOrFull);
        return true;
    }
};

class Sink final : public SdShowSink {
  public:
    bool Append(const uint8_t* bytes, size_t count) override {
        data.insert(data.end(), bytes, bytes + count);
        return true;
    }
    bool Patch(uint64_t offset, const uint8_t* bytes, size_t count) override {
        if (offset + count > data.size()) {
            std::abort();  // only what was written is patched
        }
        std::copy_n(bytes, count, data.begin() + static_cast<long>(offset));
        return true;
    }
    std::vector<uint8_t> data;
};

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = v << 8 | b.at(at + static_cast<size_t>(i));
    }
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Packer packer;
    Sink sink;
    const SdShowConversion result = ConvertVxsToSdShow(
        size,
        [&](uint64_t offset, uint8_t* to, size_t n) {
            if (offset > size || n > size - offset) {
                return false;
            }
            std::copy_n(data + offset, n, to);
            return true;
        },
        packer, sink);
    if (result.outcome != SdShowOutcome::kConverted) {
        if (result.message.empty()) {
            std::abort();
        }
        return 0;
    }
    const std::vector<uint8_t>& show = sink.data;
    if (result.bytes != show.size() || result.records == 0 || result.records > kSdShowMaxRecords ||
        Le(show, 0, 4) != kSdFrameShowMagic || Le(show, 4, 2) != result.records ||
        Le(show, 6, 2) != kSdShowDeviceClockHz / static_cast<uint32_t>(result.pointRate) ||
        Le(show, 6, 2) == 0) {
        std::abort();
    }
    // Walk the ring forwards: each record names its predecessor, the last leads to the end.
    uint32_t at = kSdShowHeaderBytes;
    uint32_t previous = 0;
    for (uint32_t r = 0; r < result.records; ++r) {
        const uint32_t next = Le(show, at + 4, 4);
        if ((r > 0 && Le(show, at, 4) != previous) || next <= at || (next - at) % 2 != 0) {
            std::abort();
        }
        previous = at;
        at = next;
    }
    if (Le(show, kSdShowHeaderBytes, 4) != previous || at + kSdShowEndRecordBytes != show.size() ||
        Le(show, at, 4) != Le(show, kSdShowHeaderBytes + 4, 4) ||
        Le(show, at + 4, 4) != kSdShowHeaderBytes) {
        std::abort();
    }
    return 0;
}
