/*
 * Erases and programs flash through command exchanges and judges success by reading the flash
 * back, not by the device's reply alone. ErasePage repeats EraseOnce until the page reads blank;
 * ProgramFlash cuts the data into chunks, and ProgramChunk stages each in device RAM, has it
 * programmed and compares it. Both public functions open one CommandSession for the whole job,
 * because the held:: steps need the slot's command mutex and the static per-slot buffers are
 * shared by all calls on that slot.
 */
#include "devicelink/FlashProgramming.h"

#include <algorithm>
#include <cstring>

#include "devicelink/CommandResults.h"
#include "devicelink/CommandSession.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/ExchangeClass.h"
#include "devicelink/FlashLayout.h"
#include "devicelink/HeldCommands.h"
#include "devicelink/MemoryCommands.h"
#include "devicelink/MemoryPackets.h"
#include "devicelink/SystemCommands.h"
#include "devicelink/SystemPackets.h"
#include "devicelink/Transport.h"
#include "platform/Clock.h"

namespace vorix {
namespace {

constexpr uint16_t kEraseParameter3 = 1;
constexpr uint32_t kSectorNumberScale = 8;  // kind 2 names a sector as number x 8
constexpr uint8_t kErasedByte = 0xFF;

// Flash read back after an erase or a programmed chunk; one area per slot.
uint8_t flashReadBack[kSlotCount][kReadTwiceCapacity];
// The device programs whole 32-bit words: a chunk is staged padded with erased bytes, which
// leave the flash bits as they are.
constexpr uint16_t kFlashWordSize = 4;
uint8_t paddedChunks[kSlotCount][wire::kMaxMemoryChunk];

// Ends on an idle flag, a failed status query or the last poll, after at most about 5 seconds of
// sleeping (50 x 100 ms), and does not tell the caller which; the read-back in EraseOnce decides
// the outcome.
void WaitWhileBusy(int slotIndex) {
    for (int poll = 0; poll < kEraseBusyPolls; ++poll) {
        uint32_t busy = 0;
        if (held::FlashStatus(slotIndex, busy, kFlashStatusBusy) != kCommandOk || busy == 0) {
            break;
        }
        SleepBesideWorker(slotIndex, kErasePollIntervalMs);
    }
    uint32_t errors = 0;
    held::FlashStatus(slotIndex, errors, kFlashStatusErrors);
}

// One erase attempt: the count of non-blank bytes read back, or kCommandFailed.
int EraseOnce(int slotIndex, uint32_t page, uint32_t options) {
    const DeviceSlot& slot = Devices().slots[slotIndex];
    const uint8_t kind = slot.device.hardwareKind;
    // Kind 1 names the page by its address, kind 2 by a scaled number: page 3 gives 0x08001800,
    // sector 3 gives 24.
    const uint32_t pageParameter =
        kind == 2 ? page * kSectorNumberScale : FlashPageAddress(kind, page);
    uint8_t* request = CommandRequestBuffer(slotIndex);
    const size_t length = wire::BuildSystemRequest(request, wire::kPageErase, options,
                                                   pageParameter, kEraseParameter3);
    const uint16_t replyLength =
        Transact(slotIndex, request, static_cast<uint16_t>(length), kClassPageErase);
    if (!wire::HasPayloadLength(replyLength, slot.device.replyHeaderLength,
                                wire::kSystemReplyPayloadLength)) {
        return kCommandFailed;
    }
    if ((options & kEraseOptionPollBusy) != 0) {
        WaitWhileBusy(slotIndex);
    }
    const uint32_t size = std::min(FlashPageSize(kind, page), uint32_t{kReadTwiceCapacity});
    uint8_t* readBack = flashReadBack[slotIndex];
    const int read = held::ReadMemoryTwice(slotIndex, FlashPageAddress(kind, page), readBack, size,
                                           kFlashReadBackRepeats);
    if (read != kCommandOk) {
        return read;
    }
    return static_cast<int>(
        std::count_if(readBack, readBack + size, [](uint8_t byte) { return byte != kErasedByte; }));
}

// Programs one staged chunk; kCommandOk or the chunk's failure code.
int ProgramChunk(int slotIndex, const uint8_t* chunk, uint16_t chunkLength, uint32_t address) {
    const DeviceSlot& slot = Devices().slots[slotIndex];
    const uint32_t staging = slot.device.info.ramAddress + kStagingOffset;
    // Rounds up: 5 bytes give (5 + 3) / 4 = 2 words, so paddedLength is 8 and three 0xFF bytes
    // follow the data.
    const uint16_t words =
        static_cast<uint16_t>((chunkLength + kFlashWordSize - 1) / kFlashWordSize);
    const uint16_t paddedLength = static_cast<uint16_t>(words * kFlashWordSize);
    uint8_t* padded = paddedChunks[slotIndex];
    std::memcpy(padded, chunk, chunkLength);
    std::memset(padded + chunkLength, kErasedByte, paddedLength - chunkLength);
    if (held::WriteMemoryVerified(slotIndex, staging, padded, paddedLength) != 0) {
        return kProgramStagingFailed;
    }
    uint8_t* request = CommandRequestBuffer(slotIndex);
    const size_t length = wire::BuildProgramFlashRequest(request, staging, address, words);
    const uint16_t replyLength =
        Transact(slotIndex, request, static_cast<uint16_t>(length), kClassFlash);
    wire::SystemReply reply;
    if (!wire::ParseSystemReply(slot.handOff.replyBuffer, replyLength,
                                slot.device.replyHeaderLength, reply)) {
        return kProgramNoReply;
    }
    // The result is the address reached after programming: 8 padded bytes at 0x08010000 must yield
    // 0x08010008. The unsigned difference also rejects an address below the start, since it wraps
    // to a huge value.
    if (reply.result - address != paddedLength) {
        return kProgramWrongLength;
    }
    // Only the caller's bytes are compared: the padding may land on bytes programmed before.
    uint8_t* readBack = flashReadBack[slotIndex];
    const int read =
        held::ReadMemoryTwice(slotIndex, address, readBack, chunkLength, kFlashReadBackRepeats);
    if (read != kCommandOk) {
        return read;
    }
    int differing = 0;
    for (uint16_t i = 0; i < chunkLength; ++i) {
        differing += readBack[i] != chunk[i] ? 1 : 0;
    }
    return differing;
}

}  // namespace

int ErasePage(int slotIndex, uint32_t page, int attempts, uint32_t options) {
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    CommandSession session(slotIndex);
    int result = kCommandFailed;
    for (int attempt = 0; attempt < std::max(attempts, 1); ++attempt) {
        result = EraseOnce(slotIndex, page, options);
        // A blank page counts as 0 and ends the loop; leftover bytes and failures alike lead to
        // another try while any remain.
        if (result == kCommandOk) {
            break;
        }
    }
    return result;
}

int ProgramFlash(int slotIndex, const uint8_t* data, size_t length, uint32_t flashAddress) {
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    CommandSession session(slotIndex);
    for (size_t done = 0; done < length;) {
        // 2,500 bytes go out as 1,024, 1,024 and 452. Full chunks are whole words, so only the
        // last can need padding; a length of 0 sends nothing and returns kCommandOk.
        const uint16_t chunk =
            static_cast<uint16_t>(std::min(length - done, wire::kMaxMemoryChunk));
        const int result = ProgramChunk(slotIndex, data + done, chunk, flashAddress);
        // Stops at the first bad chunk; the chunks before it stay programmed.
        if (result != kCommandOk) {
            return result;
        }
        flashAddress += chunk;
        done += chunk;
    }
    return kCommandOk;
}

}  // namespace vorix
