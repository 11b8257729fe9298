// Feeds arbitrary datagrams through reply unprotection and header parsing (computer side) and
// through request unprotection (device side). Checks that nothing reads or writes past the
// datagram and that protection round-trips on whatever bytes arrive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "devicelink/FirmwareConstants.h"
#include "devicelink/PacketProtection.h"
#include "devicelink/ReplyHeader.h"

namespace {

constexpr size_t kMaxDatagram = 1600;

struct Side {
    vorix::KeystreamGenerator keystream;
    vorix::XteaKey packetKey = vorix::firmware::kPacketKeyWords;
    vorix::XteaKey connectionKey = {1, 2, 3, 4};
    Side() { keystream.Reset(); }
    vorix::ProtectionContext context() { return {keystream, packetKey, connectionKey}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxDatagram) {
        return 0;
    }
    // Exact-size heap copies so the sanitizer sees any access past the datagram.
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
    uint8_t* original = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
    std::memcpy(original, data, size);

    for (uint32_t replyBits = 0; replyBits < 8; ++replyBits) {
        Side computer;
        Side device;
        std::memcpy(buffer, data, size);
        vorix::UnprotectReply(buffer, size, replyBits, computer.context());
        for (uint16_t headerLength :
             {vorix::kReplyHeaderLengthVariant0, vorix::kReplyHeaderLengthVariant1}) {
            vorix::ReplyHeader header;
            if (vorix::ParseReplyHeader(buffer, size, headerLength, header)) {
                (void)header.dmxInputAttached(headerLength);
            }
        }
        vorix::ProtectReply(buffer, size, replyBits, device.context());
        if (std::memcmp(buffer, original, size) != 0) {
            std::abort();  // the two reply directions must be inverses
        }
    }

    Side device;
    std::memcpy(buffer, data, size);
    (void)vorix::UnprotectRequest(buffer, size, device.context());

    std::free(buffer);
    std::free(original);
    return 0;
}
