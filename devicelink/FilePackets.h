#pragma once
// SD card file-system commands (command 20): a 52-byte command block plus data, answered
// with a result code, a returned length and the returned data.
#include <cstddef>
#include <cstdint>

#include "devicelink/Packets.h"

namespace vorix::wire {

enum FileSub : uint16_t {
    kFileOpen = 2,
    kFileClose = 3,
    kFileRead = 4,
    kFileWrite = 5,
    kFileSeek = 6,
    kFileFreeSpace = 8,
    kDirectoryOpen = 10,
    kDirectoryRead = 11,
    kFileDelete = 13,
    kCardFormat = 14,
};

// Sizes of the device's opaque records per file-system variant (1 small, 2 large).
struct FileRecordSizes {
    uint16_t file;
    uint16_t directory;
    uint16_t entry;
};
inline constexpr FileRecordSizes kSmallFileRecords{548, 36, 32};
inline constexpr FileRecordSizes kLargeFileRecords{552, 48, 64};

// File-record flag: the record travels with the request, or the device uses its own.
inline constexpr uint16_t kRecordSent = 1;
inline constexpr uint16_t kDeviceRecordTransfer = 2;  // read, write, seek
inline constexpr uint16_t kDeviceRecordOpenClose = 0;

inline constexpr size_t kFileCommandBlockLength = 52;
inline constexpr size_t kFileReplyDataOffset = 32;  // payload offset of the returned data
inline constexpr uint8_t kFileResultSuccess = 0;
inline constexpr uint8_t kFileResultNoCard = 3;

struct FileCommand {
    uint16_t sequence = 0;    // 20
    uint16_t sub = 0;         // 22
    uint32_t argument1 = 0;   // 24
    uint32_t argument2 = 0;   // 28
    uint16_t recordFlag = 0;  // 32
    uint16_t byteCount = 0;   // 34
};

// Computer side: block (flags 1) followed by dataLength bytes of data (data may be null only
// when dataLength is 0). Returns 52 + dataLength.
size_t BuildFileCommand(uint8_t* out, const FileCommand& command, const uint8_t* data,
                        size_t dataLength);

// Device side: false when shorter than the block. data points behind the block, into the
// datagram.
bool ParseFileCommand(const uint8_t* datagram, size_t length, FileCommand& command,
                      const uint8_t*& data, size_t& dataLength);

struct FileReply {
    uint8_t result = 0;             // payload 2
    uint32_t value4 = 0;            // payload 4: bytes read or written, free clusters
    uint16_t dataLength = 0;        // payload 8: length of the returned data
    uint32_t value20 = 0;           // payload 20: sectors per cluster (free space)
    uint32_t value24 = 0;           // payload 24: cluster-table entries (free space)
    const uint8_t* data = nullptr;  // payload 32, inside the datagram
};

enum class FileReplyStatus {
    kNoReply,       // shorter than the reply header
    kStillRunning,  // shorter than header + 32: poll again
    kMalformed,     // returned length exceeds the bytes present
    kComplete,
};

// Computer side.
FileReplyStatus ParseFileReply(const uint8_t* datagram, size_t length, uint16_t headerLength,
                               FileReply& reply);

// Device side: header, the 32 fixed payload bytes and reply.dataLength bytes from reply.data.
// Returns headerLength + 32 + dataLength (0 for a bad header length).
size_t BuildFileReply(uint8_t* out, const ReplyHeader& header, uint16_t headerLength,
                      const FileReply& reply);

}  // namespace vorix::wire
