// Any datagram on the Art-Net port: the parser never reads past it, and what it reports as an
// ArtDmx lies inside it whenever it counts as whole and recordable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "artnet/ArtNetPackets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vorix::artnet;
    // A copy of exactly size bytes, so that the sanitizer sees any read past the end.
    const std::vector<uint8_t> datagram(data, data + size);
    const ArtNetDatagram parsed = ParseArtNet(datagram.data(), datagram.size());
    if (parsed.kind == DatagramKind::Dmx) {
        if (size < kDmxHeaderLength || parsed.data != datagram.data() + kDmxHeaderLength) {
            std::abort();
        }
        if (Recordable(parsed)) {
            uint32_t sum = 0;
            for (size_t i = 0; i < parsed.length; ++i) {
                sum += parsed.data[i];
            }
            if (parsed.length == 0 || parsed.length > kMaxRecordedData || sum == 0xFFFFFFFFu) {
                std::abort();
            }
        }
    }
    if (parsed.kind == DatagramKind::Poll && size < kPollMinLength) {
        std::abort();
    }
    return 0;
}
