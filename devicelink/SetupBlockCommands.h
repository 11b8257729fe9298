#pragma once
// The device's 64-byte setup block of stand-alone geometry and safety values (class 17).
#include <cstdint>

namespace vorix {

// Reads the block (sub 2) into destination64; kCommandOk when the reply carries exactly 64
// bytes, else kCommandFailed (destination untouched). Holds the slot's command mutex.
int ReadSetupBlock(int slotIndex, uint8_t* destination64);

// Writes the block (sub 3); kCommandOk when the reply carries exactly 2 bytes. Holds the slot's
// command mutex.
int WriteSetupBlock(int slotIndex, const uint8_t* source64);

// Reads one byte (sub 1): indexAndValue goes in as the index and comes out as the value (first
// of the 2 reply bytes); kCommandOk, or kCommandFailed with indexAndValue unchanged. Holds the
// slot's command mutex.
int ReadSetupByte(int slotIndex, uint8_t& indexAndValue);

}  // namespace vorix
