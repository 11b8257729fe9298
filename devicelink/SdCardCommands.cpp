/*
 * Turns each SD card operation into one request and one reply. An operation checks the slot and,
 * where it takes one, the file-system variant that fixes the record sizes; it then opens a
 * CommandSession and only after that assembles the request in the slot's own buffer. Data pieces
 * are appended in the order the device receives them, Exchange sends them, and the outcome is
 * judged by JudgeSdReply, except in SD_LearnVariant, which has to read the variant off the reply.
 * Output arguments are written only on success.
 */
#include "devicelink/SdCardCommands.h"

#include <algorithm>
#include <cstring>

#include "devicelink/CommandResults.h"
#include "devicelink/CommandSession.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/FileCommands.h"
#include "devicelink/HeldCommands.h"
#include "devicelink/SdCardRules.h"

namespace vorix {
namespace {

// One byte more than the longest path, so that even a path of full capacity is followed by a zero.
constexpr size_t kDeletePathField = kDeletePathCapacity + 1;
constexpr size_t kFreeSpaceFiller = 32;  // sent with the free-space query, ignored by devices
constexpr size_t kDataCapacity = kCommandRequestCapacity - wire::kFileCommandBlockLength;

// A file-system request taking shape in the slot's request buffer: the block, then the data
// pieces appended one after the other. A piece that does not fit marks the request unusable.
class FileRequest {
  public:
    // Nothing is written to the buffer yet; the command block stays in command_ until Exchange, so
    // its fields can be set before or after the data is appended.
    FileRequest(int slotIndex, uint16_t sub, uint16_t recordFlag)
        : buffer_(CommandRequestBuffer(slotIndex)) {
        command_.sub = sub;
        command_.recordFlag = recordFlag;
    }

    wire::FileCommand& command() { return command_; }
    void Append(const void* bytes, size_t count) {
        // dataLength_ never exceeds kDataCapacity, so the subtraction cannot wrap, while adding
        // count to dataLength_ could for a huge count. Once a piece is refused, later ones are
        // refused too, even if they would fit; otherwise the request would go out with a gap.
        if (!fits_ || count > kDataCapacity - dataLength_) {
            fits_ = false;
            return;
        }
        // memcpy should not be given a null pointer even for zero bytes, and SD_Write may be
        // called with no data and a count of 0.
        if (count != 0) {
            std::memcpy(buffer_ + wire::kFileCommandBlockLength + dataLength_, bytes, count);
        }
        dataLength_ += count;
    }
    void AppendZeros(size_t count) {
        if (!fits_ || count > kDataCapacity - dataLength_) {
            fits_ = false;
            return;
        }
        std::memset(buffer_ + wire::kFileCommandBlockLength + dataLength_, 0, count);
        dataLength_ += count;
    }
    // The terminating zero is sent as well, so an empty path still takes one byte.
    void AppendPath(const char* path) { Append(path, std::strlen(path) + 1); }

    // Sends the request; kFileNoReply without sending when a piece did not fit.
    int Exchange(int slotIndex, uint32_t polls, wire::FileReply& reply) {
        if (!fits_) {
            return kFileNoReply;
        }
        // Built last because argument2 and byteCount are set after construction. The data already
        // lies behind the block, hence the null pointer and zero length here; FileExchange gets
        // the real length.
        wire::BuildFileCommand(buffer_, command_, nullptr, 0);
        return held::FileExchange(slotIndex, buffer_, dataLength_, polls, reply);
    }

  private:
    uint8_t* buffer_;
    wire::FileCommand command_;
    size_t dataLength_ = 0;
    bool fits_ = true;
};

// Tells the device which file record to work on: the one sent along with the request, or, when the
// caller passes null, the device's own record named by ownRecordFlag. Callers must append the
// record exactly when it is not null, so that flag and data agree.
uint16_t RecordFlag(const void* record, uint16_t ownRecordFlag) {
    return record != nullptr ? wire::kRecordSent : ownRecordFlag;
}

}  // namespace

namespace {
// The checks every SD_ operation makes before it talks to the device: a valid slot (else
// kCommandNoSlot) and a known file-system variant (else kFileNoReply, nothing sent).
int CheckSdArguments(int slotIndex, uint8_t variant, wire::FileRecordSizes& sizes) {
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    // Success here only means that the operation may go on and that sizes is filled in.
    return FileRecordSizesOf(variant, sizes) ? kFileSuccess : kFileNoReply;
}
}  // namespace

// Sends a zeroed directory record followed by the path. The record that comes back replaces
// directoryRecord, which needs room for sizes.directory bytes and is what SD_ReadDir expects.
int SD_OpenDir(int slotIndex, uint8_t variant, const char* path, uint8_t* directoryRecord) {
    wire::FileRecordSizes sizes;
    if (const int refused = CheckSdArguments(slotIndex, variant, sizes); refused != kFileSuccess) {
        return refused;
    }
    CommandSession session(slotIndex);
    FileRequest request(slotIndex, wire::kDirectoryOpen, wire::kDeviceRecordOpenClose);
    request.AppendZeros(sizes.directory);
    request.AppendPath(path);
    wire::FileReply reply;
    const int exchanged = request.Exchange(slotIndex, kFilePolls, reply);
    const int result = JudgeSdReply(SdOperation::kOpenDirectory, sizes, exchanged, reply, 0);
    if (result == kFileSuccess) {
        std::memcpy(directoryRecord, reply.data, sizes.directory);
    }
    return result;
}

// Finds out which record layout the device uses by opening the directory with an empty path and
// measuring the record it returns. The other variant-dependent operations need this answer as
// their variant argument.
int SD_LearnVariant(int slotIndex, uint8_t& variant) {
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    CommandSession session(slotIndex);
    FileRequest request(slotIndex, wire::kDirectoryOpen, wire::kDeviceRecordOpenClose);
    // The layout is not known yet, so the request carries the larger record size; only the length
    // of the reply tells the two apart.
    request.AppendZeros(wire::kLargeFileRecords.directory);
    request.AppendPath("");
    wire::FileReply reply;
    const int exchanged = request.Exchange(slotIndex, kFilePolls, reply);
    if (exchanged != kFileSuccess) {
        return exchanged;
    }
    uint8_t learned = 0;
    if (reply.dataLength == wire::kSmallFileRecords.directory) {
        learned = 1;
    } else if (reply.dataLength == wire::kLargeFileRecords.directory) {
        learned = 2;
    } else {
        // A length that matches neither layout leaves both the slot and the caller's variant as
        // they were.
        return kFileNoReply;
    }
    DeviceSlot& slot = Devices().slots[slotIndex];
    slot.device.fileSystemVariant = learned;
    slot.device.learnedFileSystemVariant.store(learned, std::memory_order_relaxed);
    variant = learned;
    return kFileSuccess;
}

// Both records travel in both directions, directory record first and entry record straight behind
// it. The caller keeps the returned directory record for the next call; on failure neither buffer
// is changed.
int SD_ReadDir(int slotIndex, uint8_t variant, uint8_t* directoryRecord, uint8_t* entryRecord) {
    wire::FileRecordSizes sizes;
    if (const int refused = CheckSdArguments(slotIndex, variant, sizes); refused != kFileSuccess) {
        return refused;
    }
    CommandSession session(slotIndex);
    FileRequest request(slotIndex, wire::kDirectoryRead, wire::kDeviceRecordOpenClose);
    request.Append(directoryRecord, sizes.directory);
    request.Append(entryRecord, sizes.entry);
    wire::FileReply reply;
    const int exchanged = request.Exchange(slotIndex, kFilePolls, reply);
    const int result = JudgeSdReply(SdOperation::kReadDirectory, sizes, exchanged, reply, 0);
    if (result == kFileSuccess) {
        std::memcpy(directoryRecord, reply.data, sizes.directory);
        std::memcpy(entryRecord, reply.data + sizes.directory, sizes.entry);
    }
    return result;
}

// Sends the bare command without data and uses its own poll limit, kFormatPolls, in place of the
// kFilePolls of the other operations. There is no variant to choose sizes by, and no record is
// taken from the reply, so the large sizes merely fill the argument.
int SD_Format(int slotIndex) {
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    CommandSession session(slotIndex);
    FileRequest request(slotIndex, wire::kCardFormat, wire::kDeviceRecordOpenClose);
    wire::FileReply reply;
    const int exchanged = request.Exchange(slotIndex, kFormatPolls, reply);
    return JudgeSdReply(SdOperation::kFormat, wire::kLargeFileRecords, exchanged, reply, 0);
}

int SD_Delete(int slotIndex, const char* path) {
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    // Checked before the copy, because the path goes into a fixed array on the stack.
    if (std::strlen(path) > kDeletePathCapacity) {
        return kFileNoReply;
    }
    CommandSession session(slotIndex);
    FileRequest request(slotIndex, wire::kFileDelete, wire::kDeviceRecordOpenClose);
    char field[kDeletePathField] = {};
    std::memcpy(field, path, std::strlen(path));
    // The whole field is sent whatever the path's length: a path of 5 characters is followed by
    // zeros up to the end of the field.
    request.Append(field, sizeof field);
    wire::FileReply reply;
    const int exchanged = request.Exchange(slotIndex, kFilePolls, reply);
    return JudgeSdReply(SdOperation::kDelete, wire::kLargeFileRecords, exchanged, reply, 0);
}

int SD_GetFree(int slotIndex, uint32_t& freeClusters, uint32_t& sectorsPerCluster,
               uint32_t& clusters) {
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    CommandSession session(slotIndex);
    FileRequest request(slotIndex, wire::kFileFreeSpace, wire::kDeviceRecordOpenClose);
    request.AppendZeros(kFreeSpaceFiller);
    wire::FileReply reply;
    const int exchanged = request.Exchange(slotIndex, kFilePolls, reply);
    const int result =
        JudgeSdReply(SdOperation::kFreeSpace, wire::kLargeFileRecords, exchanged, reply, 0);
    if (result == kFileSuccess) {
        freeClusters = reply.value4;
        sectorsPerCluster = reply.value20;
        // The cluster table has two reserved entries in front of the clusters.
        clusters = reply.value24 > 1 ? reply.value24 - 2 : reply.value24;
    }
    return result;
}

// Moves the position of the file given by fileRecord, or of the device's own record when it is
// null. The caller's record is const and stays as it was; nothing is copied back from the reply.
int SD_Seek(int slotIndex, uint8_t variant, const uint8_t* fileRecord, uint32_t position) {
    wire::FileRecordSizes sizes;
    if (const int refused = CheckSdArguments(slotIndex, variant, sizes); refused != kFileSuccess) {
        return refused;
    }
    CommandSession session(slotIndex);
    FileRequest request(slotIndex, wire::kFileSeek,
                        RecordFlag(fileRecord, wire::kDeviceRecordTransfer));
    request.command().argument2 = position;
    if (fileRecord != nullptr) {
        request.Append(fileRecord, sizes.file);
    }
    wire::FileReply reply;
    const int exchanged = request.Exchange(slotIndex, kFilePolls, reply);
    return JudgeSdReply(SdOperation::kSeek, sizes, exchanged, reply, 0);
}

// Unlike the later file operations, this one always sends a record, so fileRecord must not be null
// and must hold sizes.file readable bytes. On success the device's version overwrites it, ready
// for seek, read, write and close.
int SD_Open(int slotIndex, uint8_t variant, uint8_t* fileRecord, const char* path, uint32_t mode) {
    wire::FileRecordSizes sizes;
    if (const int refused = CheckSdArguments(slotIndex, variant, sizes); refused != kFileSuccess) {
        return refused;
    }
    CommandSession session(slotIndex);
    FileRequest request(slotIndex, wire::kFileOpen, wire::kRecordSent);
    request.command().argument2 = mode;
    request.Append(fileRecord, sizes.file);
    request.AppendPath(path);
    wire::FileReply reply;
    const int exchanged = request.Exchange(slotIndex, kFilePolls, reply);
    const int result = JudgeSdReply(SdOperation::kOpen, sizes, exchanged, reply, 0);
    if (result == kFileSuccess) {
        std::memcpy(fileRecord, reply.data, sizes.file);
    }
    return result;
}

// The device's own record is named here with kDeviceRecordOpenClose, whereas seek, read and write
// name it with kDeviceRecordTransfer.
int SD_Close(int slotIndex, uint8_t variant, const uint8_t* fileRecord) {
    wire::FileRecordSizes sizes;
    if (const int refused = CheckSdArguments(slotIndex, variant, sizes); refused != kFileSuccess) {
        return refused;
    }
    CommandSession session(slotIndex);
    FileRequest request(slotIndex, wire::kFileClose,
                        RecordFlag(fileRecord, wire::kDeviceRecordOpenClose));
    if (fileRecord != nullptr) {
        request.Append(fileRecord, sizes.file);
    }
    wire::FileReply reply;
    const int exchanged = request.Exchange(slotIndex, kFilePolls, reply);
    return JudgeSdReply(SdOperation::kClose, sizes, exchanged, reply, 0);
}

// Reads at most what fits into a single reply, so count can be smaller than maximum even before
// the end of the file; a caller that wants more has to call again.
int SD_Read(int slotIndex, uint8_t variant, uint8_t* fileRecord, uint8_t* destination,
            uint32_t maximum, uint32_t& count) {
    wire::FileRecordSizes sizes;
    if (const int refused = CheckSdArguments(slotIndex, variant, sizes); refused != kFileSuccess) {
        return refused;
    }
    CommandSession session(slotIndex);
    // The record and the bytes come back in one reply behind the longest header.
    const uint32_t replyRoom = static_cast<uint32_t>(kReplyBufferSize - kReplyHeaderLengthVariant1 -
                                                     wire::kFileReplyDataOffset - sizes.file);
    const uint32_t asked = std::min(maximum, replyRoom);
    FileRequest request(slotIndex, wire::kFileRead,
                        RecordFlag(fileRecord, wire::kDeviceRecordTransfer));
    request.command().byteCount = static_cast<uint16_t>(asked);
    if (fileRecord != nullptr) {
        request.Append(fileRecord, sizes.file);
    }
    wire::FileReply reply;
    const int exchanged = request.Exchange(slotIndex, kFilePolls, reply);
    const int result = JudgeSdReply(SdOperation::kRead, sizes, exchanged, reply, asked);
    if (result == kFileSuccess) {
        if (fileRecord != nullptr) {
            std::memcpy(fileRecord, reply.data, sizes.file);
        }
        // The file bytes start behind the record's place even when the caller sent no record, and
        // their number comes from the reply, not from asked.
        std::memcpy(destination, reply.data + sizes.file, reply.value4);
        count = reply.value4;
    }
    return result;
}

// Sends data in one request and does not shorten it as SD_Read does: if record and data together
// exceed the request buffer, nothing is sent. Callers have to split larger writes themselves.
int SD_Write(int slotIndex, uint8_t variant, uint8_t* fileRecord, const uint8_t* data,
             uint32_t count, uint32_t& written) {
    wire::FileRecordSizes sizes;
    if (!IsSlotIndex(slotIndex)) {
        return kCommandNoSlot;
    }
    // byteCount has 16 bits, so a count of 65,536 would otherwise be sent as 0.
    if (!FileRecordSizesOf(variant, sizes) || count > UINT16_MAX) {
        return kFileNoReply;
    }
    CommandSession session(slotIndex);
    FileRequest request(slotIndex, wire::kFileWrite,
                        RecordFlag(fileRecord, wire::kDeviceRecordTransfer));
    request.command().byteCount = static_cast<uint16_t>(count);
    if (fileRecord != nullptr) {
        request.Append(fileRecord, sizes.file);
    }
    request.Append(data, count);
    wire::FileReply reply;
    const int exchanged = request.Exchange(slotIndex, kFilePolls, reply);
    const int result = JudgeSdReply(SdOperation::kWrite, sizes, exchanged, reply, 0);
    if (result == kFileSuccess) {
        // The returned record replaces the caller's, so the next call continues from the state the
        // device reported.
        if (fileRecord != nullptr) {
            std::memcpy(fileRecord, reply.data, sizes.file);
        }
        // This is the device's own figure, so callers should compare it with count.
        written = reply.value4;
    }
    return result;
}

}  // namespace vorix
