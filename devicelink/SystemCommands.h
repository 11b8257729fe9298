#pragma once
// System commands: restart, read-out protection and the flash controller's lock and status.
// Page erase and programming are in FlashProgramming.h.
#include <cstdint>

namespace vorix {

// FlashStatus selectors.
inline constexpr uint32_t kFlashStatusBusy = 1;
inline constexpr uint32_t kFlashStatusErrors = 8;

// Asks the device to restart into the target its guard value names (firmware::
// kRestartBootLoaderGuard or kRestartApplicationGuard; class 12). kCommandOk when no reply
// came (the device restarted before answering, after about 250 ms of retries), kCommandFailed
// when it answered. Holds the slot's command mutex.
int RestartInto(int slotIndex, uint32_t targetGuard);

// Flash unlock (sub 1), then sub 9 with the level (kind 1: as given; kind 2: 2 -> 0xCC,
// 1 -> 0x55, otherwise 0xAA). kCommandOk when the device answers 4 (kind 1) or 8 (kind 2).
// Holds the slot's command mutex.
int SetReadProtection(int slotIndex, uint32_t level);

// Flash unlock (sub 1) / lock (sub 6), class 2, up to retries + 1 attempts; kCommandOk at the
// first reply of header + 20 bytes. Hold the slot's command mutex.
int FlashUnlock(int slotIndex, int retries);
int FlashLock(int slotIndex, int retries);

// Flash controller status (sub 15) for the selector (kFlashStatusBusy or kFlashStatusErrors)
// into status; kCommandOk, or kCommandFailed with status unchanged. Holds the slot's command
// mutex.
int FlashStatus(int slotIndex, uint32_t& status, uint32_t selector);

// Reads the read-out protection byte (sub 10) and the write-protection word (sub 12), class
// 2, and keeps both in the slot (readProtectionLevel, writeProtectionWord): level 2 for 0xCC or
// for the two early firmware versions that report no level, else 0 for 0xAA and 1 for any
// other byte; a query without a proper reply leaves -1 for its value. kCommandOk, or
// kCommandFailed when either query failed. Holds the slot's command mutex.
int QueryFlashProtection(int slotIndex, int32_t& level, uint32_t& writeProtection);

// Read-out protection level for a protection byte and the running firmware. Pure.
int32_t ReadProtectionLevel(uint32_t protectionByte, uint32_t firmwareKind, uint32_t bootLoaderDate,
                            uint32_t applicationDate);

// Parameter 1 of the protection request for a hardware kind and level. Pure.
uint32_t ReadProtectionParameter(uint8_t hardwareKind, uint32_t level);
// Result word by which a device of this kind confirms the protection request. Pure.
uint32_t ReadProtectionConfirmation(uint8_t hardwareKind);

}  // namespace vorix
