#pragma once
// Erasing flash pages and programming flash through the device's RAM staging area.
#include <cstddef>
#include <cstdint>

namespace vorix {

// ErasePage option bit 2: the device erases in the background; poll its busy flag first.
inline constexpr uint32_t kEraseOptionPollBusy = 1u << 2;
// Busy polls of a background erase, one every kErasePollIntervalMs.
inline constexpr int kEraseBusyPolls = 50;
inline constexpr uint32_t kErasePollIntervalMs = 100;
// Offset of the staging area behind the RAM address of the information reply.
inline constexpr uint32_t kStagingOffset = 2000;
// Rounds of ReadMemoryTwice when flash is read back.
inline constexpr int kFlashReadBackRepeats = 3;

// Erases page (kind 1) or sector (kind 2) with up to attempts tries (at least one), stopping at
// the first blank read-back: sub 2 (class 13) with options, the page address (kind 1) or page
// x 8 (kind 2) and 1; with kEraseOptionPollBusy the busy flag is polled (every 100 ms, at most
// 50 times) and the error flags read; then the page is read back twice and its bytes other
// than 0xFF counted. Returns that count of the last attempt (0 = blank), kCommandFailed for a
// reply of the wrong length or a failed read-back. Holds the slot's command mutex; the read-back
// area is per slot (up to 128 KiB), never allocated.
int ErasePage(int slotIndex, uint32_t page, int attempts, uint32_t options);

// Programs length bytes at flashAddress in chunks of up to 1,024: each chunk is written to the
// staging area (info RAM address + 2,000), padded with 0xFF to whole 32-bit words, and
// verified, programmed by sub 3 (class 2), and its own bytes read back twice. Returns kCommandOk;
// the count of differing bytes of the first chunk that read back wrong (kCommandFailed when that
// read-back itself failed); kProgramStagingFailed, kProgramNoReply (sub 3 reply of the wrong
// length) or kProgramWrongLength (the device reached another address than flashAddress + the padded
// chunk). Holds the slot's command mutex.
int ProgramFlash(int slotIndex, const uint8_t* data, size_t length, uint32_t flashAddress);

}  // namespace vorix
