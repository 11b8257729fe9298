#pragma once
// Reading and writing device memory (RAM and flash) in chunks of up to 1,024 bytes.
#include <cstddef>
#include <cstdint>

namespace vorix {

// Largest range ReadMemoryTwice compares, and WriteMemoryVerified checks.
inline constexpr size_t kReadTwiceCapacity = 131072;
inline constexpr size_t kVerifiedWriteCapacity = 65536;
// Tries ReadMemoryTwice and WriteMemoryVerified give each read.
inline constexpr int kDefaultReadTries = 2;

// Reads length bytes from address into destination in chunks of up to 1,024 bytes (class 3).
// Each chunk has an attempt budget of tries + 1; a reply that is not exactly header + chunk
// bytes is asked again while the budget lasts. Returns kCommandOk, or kCommandFailed when a
// chunk used up its budget (destination then holds the chunks read so far). Holds the slot's
// command mutex for the whole range.
int ReadMemory(int slotIndex, uint32_t address, uint8_t* destination, size_t length, int tries);

// Reads the range twice (the second time into a per-slot scratch of 131,072 bytes) and compares,
// for up to repeats rounds (at least one), until both reads agree: kCommandOk with the range in
// destination. repeats 0 is one plain ReadMemory with tries 2. kCommandFailed when a read fails,
// no round agreed, or length is above 131,072. Holds the slot's command mutex; never allocates.
int ReadMemoryTwice(int slotIndex, uint32_t address, uint8_t* destination, size_t length,
                    int repeats);

// Writes length bytes in chunks of up to 1,024 bytes (class 4), one attempt each; kCommandOk,
// or kCommandFailed at the first chunk whose reply is not a bare header. Holds the slot's
// command mutex.
int WriteMemory(int slotIndex, uint32_t address, const uint8_t* source, size_t length);

// WriteMemory, then ReadMemory (tries 2) into a per-slot scratch of 65,536 bytes. Returns the
// number of bytes that differ (0 = verified), or kCommandFailed when the write or the read
// failed or length is above 65,536 (indistinguishable from one differing byte, as callers
// treat any non-zero result as failure). Holds the slot's command mutex; never allocates.
int WriteMemoryVerified(int slotIndex, uint32_t address, const uint8_t* source, size_t length);

}  // namespace vorix
