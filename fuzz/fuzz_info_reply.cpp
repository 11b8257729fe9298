// Feeds arbitrary datagrams through the computer-side reply parsers: device information,
// DMX input section, stream acknowledgement, file-system and system replies.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "devicelink/DmxPackets.h"
#include "devicelink/FilePackets.h"
#include "devicelink/InfoPackets.h"
#include "devicelink/StreamPackets.h"
#include "devicelink/SystemPackets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > vorix::wire::kMaxDatagramLength) {
        return 0;
    }
    // Allocated to the exact size, so a parser reading one byte too far is reported; empty input
    // still gets a valid pointer.
    uint8_t* datagram = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
    std::memcpy(datagram, data, size);

    vorix::wire::InfoReply info;
    (void)vorix::wire::ParseInfoReply(datagram, size, info);

    // The header length is not taken from the bytes, so the parsers that need it run once for each
    // variant.
    for (uint16_t headerLength :
         {vorix::kReplyHeaderLengthVariant0, vorix::kReplyHeaderLengthVariant1}) {
        vorix::wire::DmxInputSection section;
        if (vorix::wire::ParseDmxInputSection(datagram, size, headerLength, section)) {
            // The section must lie inside the datagram.
            if (section.data + section.length > datagram + size ||
                section.replyLength + section.length + 2 != size) {
                std::abort();
            }
            // Reading through volatile keeps the compiler from dropping the access. An accepted
            // section must hold at least one byte, or the index would wrap.
            volatile uint8_t last = section.data[section.length - 1];
            (void)last;
        }
        vorix::wire::StreamAck ack;
        (void)vorix::wire::ParseStreamAck(datagram, size, headerLength, ack);

        vorix::wire::FileReply file;
        if (vorix::wire::ParseFileReply(datagram, size, headerLength, file) ==
            vorix::wire::FileReplyStatus::kComplete) {
            // Unlike the section above, a complete file reply may carry no data, and then there is
            // no last byte to touch.
            if (file.dataLength != 0) {
                volatile uint8_t last = file.data[file.dataLength - 1];
                (void)last;
            }
        }
        vorix::wire::SystemReply system;
        (void)vorix::wire::ParseSystemReply(datagram, size, headerLength, system);
        uint32_t counters[4];
        (void)vorix::wire::ParseEchoReply(datagram, size, headerLength, counters);
    }

    std::free(datagram);
    return 0;
}
