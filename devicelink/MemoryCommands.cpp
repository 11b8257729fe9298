/*
 * Moves ranges of device memory over the request/reply link by cutting them into chunks and
 * running one Transact per chunk. The public functions check the slot index, open a CommandSession
 * and forward to the function of the same name in held. The held functions open no session, so
 * their caller must already have one for the slot. Inside held an unqualified call finds the held
 * version, so the twice-read and verified commands run all their steps under one session.
 */
#include "devicelink/MemoryCommands.h"

#include <algorithm>
#include <cstring>

#include "devicelink/CommandResults.h"
#include "devicelink/CommandSession.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/ExchangeClass.h"
#include "devicelink/HeldCommands.h"
#include "devicelink/MemoryPackets.h"
#include "devicelink/Transport.h"

namespace vorix {
namespace {

// Second reads of ReadMemoryTwice and read-backs of WriteMemoryVerified, one area per slot so
// that commands on different slots never share one (these are too large for a thread's stack).
uint8_t readTwiceScratch[kSlotCount][kReadTwiceCapacity];
// Each slot's row is reused by every command on that slot, so its contents mean something only
// while the session that filled it lasts.
uint8_t verifyScratch[kSlotCount][kVerifiedWriteCapacity];

// Remaining bytes capped at one chunk; the cap also makes the narrowing to 16 bits lossless.
uint16_t ChunkLength(size_t remaining) {
    return static_cast<uint16_t>(std::min(remaining, wire::kMaxMemoryChunk));
}

}  // namespace

namespace held {

// A length of 2,500 at 0x1000 becomes 1,024 bytes at 0x1000, 1,024 at 0x1400 and 452 at 0x1800. A
// length of 0 sends nothing and succeeds.
int ReadMemory(int slotIndex, uint32_t address, uint8_t* destination, size_t length, int tries) {
    DeviceSlot& slot = Devices().slots[slotIndex];
    uint8_t* request = CommandRequestBuffer(slotIndex);
    // A negative tries counts as 0, so each chunk is asked for at least once; tries 2 allows three
    // attempts. The budget starts afresh for each chunk.
    const int attemptsPerChunk = std::max(tries, 0) + 1;
    for (size_t done = 0; done < length;) {
        const uint16_t chunk = ChunkLength(length - done);
        const uint32_t chunkAddress = address + static_cast<uint32_t>(done);
        bool received = false;
        for (int attempt = 0; attempt < attemptsPerChunk && !received; ++attempt) {
            const size_t requestLength = wire::BuildMemoryReadRequest(request, chunkAddress, chunk);
            const uint16_t replyLength = Transact(
                slotIndex, request, static_cast<uint16_t>(requestLength), kClassMemoryRead);
            received = wire::HasPayloadLength(replyLength, slot.device.replyHeaderLength, chunk);
        }
        if (!received) {
            return kCommandFailed;
        }
        // Copied out before the next Transact on this slot, and only after the length check has
        // shown that the whole chunk is there.
        std::memcpy(destination + done, slot.handOff.replyBuffer + slot.device.replyHeaderLength, chunk);
        done += chunk;
    }
    return kCommandOk;
}

int ReadMemoryTwice(int slotIndex, uint32_t address, uint8_t* destination, size_t length,
                    int repeats) {
    if (length > kReadTwiceCapacity) {
        return kCommandFailed;
    }
    if (repeats == 0) {
        return ReadMemory(slotIndex, address, destination, length, kDefaultReadTries);
    }
    uint8_t* second = readTwiceScratch[slotIndex];
    // Zero has already returned above, so this only lifts negative values to one round.
    const int rounds = std::max(repeats, 1);
    for (int round = 0; round < rounds; ++round) {
        // Both reads are done anew in each round, so data is never compared across rounds. A
        // failed read ends the command even if rounds are left.
        if (ReadMemory(slotIndex, address, destination, length, kDefaultReadTries) != kCommandOk ||
            ReadMemory(slotIndex, address, second, length, kDefaultReadTries) != kCommandOk) {
            return kCommandFailed;
        }
        if (std::memcmp(destination, second, length) == 0) {
            return kCommandOk;
        }
    }
    return kCommandFailed;
}

int WriteMemory(int slotIndex, uint32_t address, const uint8_t* source, size_t length) {
    DeviceSlot& slot = Devices().slots[slotIndex];
    uint8_t* request = CommandRequestBuffer(slotIndex);
    for (size_t done = 0; done < length;) {
        const uint16_t chunk = ChunkLength(length - done);
        const size_t requestLength = wire::BuildMemoryWriteRequest(
            request, address + static_cast<uint32_t>(done), source + done, chunk);
        const uint16_t replyLength =
            Transact(slotIndex, request, static_cast<uint16_t>(requestLength), kClassMemoryWrite);
        // A payload length of 0 asks for a bare header as the acknowledgement. On failure the
        // chunks before this one have already been acknowledged, so the device may hold part of
        // the new range.
        if (!wire::HasPayloadLength(replyLength, slot.device.replyHeaderLength, 0)) {
            return kCommandFailed;
        }
        done += chunk;
    }
    return kCommandOk;
}

int WriteMemoryVerified(int slotIndex, uint32_t address, const uint8_t* source, size_t length) {
    if (length > kVerifiedWriteCapacity) {
        return kCommandFailed;
    }
    const int written = WriteMemory(slotIndex, address, source, length);
    if (written != kCommandOk) {
        return written;
    }
    uint8_t* readBack = verifyScratch[slotIndex];
    const int read = ReadMemory(slotIndex, address, readBack, length, kDefaultReadTries);
    if (read != kCommandOk) {
        return read;
    }
    // Counts every mismatch instead of stopping at the first; with length capped at 65,536 the sum
    // fits an int.
    int differing = 0;
    for (size_t i = 0; i < length; ++i) {
        differing += readBack[i] != source[i] ? 1 : 0;
    }
    return differing;
}

}  // namespace held

int ReadMemory(int slotIndex, uint32_t address, uint8_t* destination, size_t length, int tries) {
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    // Opened only after the index check and kept until return, so no other command on the slot
    // comes between two chunks.
    CommandSession session(slotIndex);
    return held::ReadMemory(slotIndex, address, destination, length, tries);
}

int ReadMemoryTwice(int slotIndex, uint32_t address, uint8_t* destination, size_t length,
                    int repeats) {
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    CommandSession session(slotIndex);
    return held::ReadMemoryTwice(slotIndex, address, destination, length, repeats);
}

int WriteMemory(int slotIndex, uint32_t address, const uint8_t* source, size_t length) {
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    CommandSession session(slotIndex);
    return held::WriteMemory(slotIndex, address, source, length);
}

int WriteMemoryVerified(int slotIndex, uint32_t address, const uint8_t* source, size_t length) {
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    CommandSession session(slotIndex);
    return held::WriteMemoryVerified(slotIndex, address, source, length);
}

}  // namespace vorix
