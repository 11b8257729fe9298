#pragma once
// The file-system exchange (command 20, class 8) under the SD card operations: one command
// block plus data, polled while the device is still working.
#include <cstddef>
#include <cstdint>

namespace vorix {

// Polls of the SD card operations, and of formatting a card.
inline constexpr uint32_t kFilePolls = 10000;
inline constexpr uint32_t kFormatPolls = 30000;
// Pause between two polls.
inline constexpr uint32_t kFilePollIntervalMs = 1;

// Runs one file-system command. request holds the 52-byte command block (wire::
// BuildFileCommand) followed by dataLength bytes; the slot's sequence number is incremented and
// written into it. While the reply is shorter than header + 32 bytes the first 52 bytes are
// sent again after 1 ms, up to polls times. Returns the device's result code (kFileSuccess
// with returnedLength set, or the device's error), kFileNoReply (no reply, a reply shorter
// than the header, or a returned length beyond the reply) or kFileStillRunning. The returned
// data stays in slot.handOff.replyBuffer at replyHeaderLength + 32 only until the next command on the
// slot. Holds the slot's command mutex.
int FileCommand(int slotIndex, uint8_t* request, size_t dataLength, uint16_t& returnedLength,
                uint32_t polls);

}  // namespace vorix
