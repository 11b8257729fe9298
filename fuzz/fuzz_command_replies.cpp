// Feeds arbitrary reply bytes through the decisions the command set takes on them: the
// interpretation of an information reply, the SD card success rules on a file reply, and the
// choice between two configuration-record copies.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "devicelink/CommandResults.h"
#include "devicelink/ConfigBlock.h"
#include "devicelink/DeviceInfoRules.h"
#include "devicelink/FilePackets.h"
#include "devicelink/FirmwareConstants.h"
#include "devicelink/InfoPackets.h"
#include "devicelink/SdCardRules.h"

namespace {

using namespace vorix;

void CheckInfo(const uint8_t* datagram, size_t size) {
    wire::InfoReply reply;
    if (!wire::ParseInfoReply(datagram, size, reply)) {
        return;
    }
    // The pair {24, 0} is the header length and variant handed in; the result must name either
    // that pair or 32 with variant 1.
    const InfoProfile p = InterpretInfoReply(reply, {24, 0}, 0x1FFFF, firmware::kPacketKeyWords);
    const bool headerKnown = (p.header.length == 24 && p.header.variant == 0) ||
                             (p.header.length == 32 && p.header.variant == 1);
    // Kind 2 goes with 28 MHz and every other kind with 24 MHz; a reply that is not extended must
    // come out as kind 1.
    const bool clockMatchesKind = p.deviceClockHz == (p.hardwareKind == 2 ? 28000000u : 24000000u);
    if ((p.result != kInfoSupported && p.result != kInfoUnsupportedFirmware) || !headerKnown ||
        !clockMatchesKind || p.colourChannelCount > 15 || p.dmxPortMode > 2 ||
        p.hardwareAddress[0] != 2 || p.hardwareAddress[1] != 2 ||
        (!reply.extended() && p.hardwareKind != 1)) {
        std::abort();
    }
}

void CheckFileReply(const uint8_t* datagram, size_t size) {
    // The same bytes are tried under both header lengths, and each reading that parses as complete
    // is judged by itself.
    for (uint16_t headerLength : {kReplyHeaderLengthVariant0, kReplyHeaderLengthVariant1}) {
        wire::FileReply reply;
        if (wire::ParseFileReply(datagram, size, headerLength, reply) !=
            wire::FileReplyStatus::kComplete) {
            continue;
        }
        // Unsigned arithmetic: this relies on kComplete being given only when the datagram reaches
        // the data offset, otherwise it would wrap to a huge count.
        const size_t present = size - headerLength - wire::kFileReplyDataOffset;
        for (uint8_t variant : {1, 2}) {
            wire::FileRecordSizes sizes{};
            FileRecordSizesOf(variant, sizes);
            // Walks the enumeration by number, so it covers all operations only while they count
            // up from 0 and kWrite is the last.
            for (int op = 0; op <= static_cast<int>(SdOperation::kWrite); ++op) {
                const SdOperation operation = static_cast<SdOperation>(op);
                const int result = JudgeSdReply(operation, sizes, reply.result, reply, 512);
                // The data read follows the file record, so both must fit: with a record of 40
                // bytes and value4 at 512, at least 552 bytes have to be present.
                if (result == kFileSuccess && operation == SdOperation::kRead &&
                    (reply.value4 > 512 || sizes.file + reply.value4 > present)) {
                    std::abort();  // the copy out of the reply would overrun it
                }
                // A failure must be either "no reply" or the device's own code, never a code made
                // up on the way.
                if (result != kFileSuccess && result != kFileNoReply && result != reply.result) {
                    std::abort();
                }
            }
        }
    }
}

void CheckConfigCopies(const uint8_t* data, size_t size) {
    if (size < 2 * kConfigBlockSize) {
        return;
    }
    const uint8_t* a = data;
    const uint8_t* b = data + kConfigBlockSize;
    const uint16_t status = ChooseConfigCopy(a, b);
    const uint8_t* chosen = ChosenConfigCopy(status, a, b);
    // With neither bit set no copy is in use, and the chosen pointer is not examined.
    const bool used = (status & (kConfigUseCopyA | kConfigUseCopyB)) != 0;
    if (used && CheckConfigBlock(chosen) != kConfigValid) {
        std::abort();  // a used copy is always a valid one
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Together with the lower limit in CheckConfigCopies, this means the copy choice runs only on
    // inputs of exactly two blocks.
    if (size > 2 * vorix::kConfigBlockSize) {
        return 0;
    }
    // A heap block of the exact size lets the sanitizer catch a read past the end. malloc(0) may
    // return null, hence one byte for empty input.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
    std::memcpy(copy, data, size);
    if (size <= vorix::wire::kMaxDatagramLength) {
        CheckInfo(copy, size);
        CheckFileReply(copy, size);
    }
    CheckConfigCopies(copy, size);
    std::free(copy);
    return 0;
}
