#pragma once
// When an SD card operation counts as done: the success rule of each operation applied to the
// device's reply. Pure; shared by the operations and their tests.
#include <cstdint>

#include "devicelink/FilePackets.h"

namespace vorix {

enum class SdOperation : uint8_t {
    kOpenDirectory,
    kReadDirectory,
    kFormat,
    kDelete,
    kFreeSpace,
    kSeek,
    kOpen,
    kClose,
    kRead,
    kWrite,
};

// Opaque record sizes of a file-system variant (1 small, 2 large); false for other variants.
bool FileRecordSizesOf(uint8_t fileSystemVariant, wire::FileRecordSizes& sizes);

// The operation's result from the exchange result and the reply it left: a non-zero exchange
// result (device error such as kFileNoCard, kFileNoReply, kFileStillRunning) passes through;
// a reply that breaks the operation's length rule gives kFileNoReply; else kFileSuccess. For
// kRead, maximum is the byte count asked for and the reply's count (payload offset 4) must not
// exceed it. Seek returns the exchange result as it is.
int JudgeSdReply(SdOperation operation, const wire::FileRecordSizes& sizes, int exchangeResult,
                 const wire::FileReply& reply, uint32_t maximum);

}  // namespace vorix
