#pragma once
// The device's 2,048-byte configuration record (DataSet): its integrity rule and the choice
// between the two copies kept in flash. Pure functions over bytes.
#include <cstddef>
#include <cstdint>

namespace vorix {

inline constexpr size_t kConfigBlockSize = 2048;
inline constexpr size_t kConfigBlockWords = kConfigBlockSize / 4;
inline constexpr uint32_t kConfigCopyAAddress = 0x08020000;
inline constexpr uint32_t kConfigCopyBAddress = 0x0807F800;
// Word 2 counts the writes: the newer copy has the larger value.
inline constexpr size_t kConfigWriteCounterWord = 2;
// Byte 64 bit 0 set: the 6 bytes at 80 are the device's hardware address.
inline constexpr size_t kConfigFlagsByte = 64;
inline constexpr uint8_t kConfigStoredAddressBit = 0x01;
inline constexpr size_t kConfigStoredAddressOffset = 80;

// CheckConfigBlock results.
inline constexpr int kConfigValid = 0;
inline constexpr int kConfigInvalid = 1;
inline constexpr int kConfigErased = 2;

// Copy status bits (slot.settings.dataSetStatus); ReadConfigBlock returns bits 0-1.
inline constexpr uint16_t kConfigUseCopyA = 1u << 0;
inline constexpr uint16_t kConfigUseCopyB = 1u << 1;
inline constexpr uint16_t kConfigCopyAValid = 1u << 2;
inline constexpr uint16_t kConfigCopyBValid = 1u << 3;
inline constexpr uint16_t kConfigCopiesEqual = 1u << 4;

// kConfigErased when every word is 0xFFFFFFFF; kConfigValid when word 0 is the sum of words
// 1..510 (mod 2^32) and word 511 its complement; else kConfigInvalid.
int CheckConfigBlock(const uint8_t* image);

// Sets words 0 and 511 of image so that it passes CheckConfigBlock (unless it is all 0xFF
// afterwards, which cannot happen: the sum and its complement differ).
void SealConfigBlock(uint8_t* image);

// The status bits for two copies read from flash: validity (bits 2, 3), equality (bit 4) and
// the copy to use (bit 0 A, bit 1 B; both when the copies are equal and valid; neither when no
// copy is usable). A differing valid B wins over a valid A only with a larger write counter
// that is not 0xFFFFFFFF.
uint16_t ChooseConfigCopy(const uint8_t* copyA, const uint8_t* copyB);

// The copy the status names: A for bit 0, B for bit 1 alone, A when neither is usable.
const uint8_t* ChosenConfigCopy(uint16_t status, const uint8_t* copyA, const uint8_t* copyB);

}  // namespace vorix
