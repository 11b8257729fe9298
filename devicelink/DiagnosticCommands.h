#pragma once
// The developers' link test and the device's own cipher on its RAM.
#include <cstdint>

namespace vorix {

// One datagram of command 0 as long as the slot's largest UDP payload, its payload bytes
// counting up from offset 20, asking for a reply (class 0). kCommandOk with the four counters
// that open the reply (received, answered, ignored, unknown commands), else kCommandFailed.
// Holds the slot's command mutex.
int EchoTest(int slotIndex, uint32_t counters[4]);

// Asks the device to encipher (sub 13) or decipher (sub 14) length bytes of its RAM at address
// in place with its packet key (class 2). kCommandOk when it answered with header + 20 bytes.
// Holds the slot's command mutex.
int DeviceCipher(int slotIndex, bool decipher, uint32_t address, uint32_t length);

}  // namespace vorix
