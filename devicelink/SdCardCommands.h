#pragma once
// The SD card operations of the device's file system. Records are the device's opaque file,
// directory and directory-entry records, whose sizes depend on the file-system variant
// (slot.device.fileSystemVariant: 1 = 548/36/32 bytes, 2 = 552/48/64 bytes); callers pass the
// variant of the device and buffers of those sizes. A "record or none" argument may be null:
// the device then uses its own current record.
//
// Every operation returns kFileSuccess; the device's own result code when it is not 0 (for
// example kFileNoCard); kFileNoReply for no or malformed reply, a reply that breaks the
// operation's length rule, an unknown variant, or arguments too long for one datagram (then
// nothing is sent); kFileStillRunning after 10,000 polls (30,000 for SD_Format); or
// kCommandNoSlot for a slot index outside 0..15. Outputs are written only on success. Each holds
// the slot's command mutex for its exchange.
#include <cstdint>

namespace vorix {

// Longest path SD_Delete can send (its path field is 32 bytes with the NUL).
inline constexpr uint32_t kDeletePathCapacity = 31;

// Open modes of SD_Open.
inline constexpr uint32_t kSdOpenRead = 1;
inline constexpr uint32_t kSdOpenWrite = 2;
inline constexpr uint32_t kSdOpenCreate = 10;  // write, create or truncate

// Opens the directory at path ("" = root) into directoryRecord (sub 10).
int SD_OpenDir(int slotIndex, uint8_t variant, const char* path, uint8_t* directoryRecord);

// Opens the root folder (sub 10) to learn the device's variant: the request carries a large
// directory record's space of zeros and then the empty path, which both variants read as the
// root, and the record that comes back tells the variant (36 bytes: 1, 48: 2; another length is
// kFileNoReply). On success the variant is stored in the slot (fileSystemVariant and
// learnedFileSystemVariant); a failure leaves the slot as it was.
int SD_LearnVariant(int slotIndex, uint8_t& variant);

// Reads the next entry (sub 11): directoryRecord is sent and updated, entryRecord receives the
// entry (size, attributes with 0x10 = directory, name; an empty name ends the directory).
int SD_ReadDir(int slotIndex, uint8_t variant, uint8_t* directoryRecord, uint8_t* entryRecord);

// Formats the card (sub 14, up to 30,000 polls).
int SD_Format(int slotIndex);

// Deletes the file at path (sub 13); paths longer than 31 bytes are refused.
int SD_Delete(int slotIndex, const char* path);

// Free space (sub 8): free clusters, sectors per cluster and clusters (cluster-table entries
// less 2 when above 1).
int SD_GetFree(int slotIndex, uint32_t& freeClusters, uint32_t& sectorsPerCluster,
               uint32_t& clusters);

// Moves the file position (sub 6); returns the exchange result as it is.
int SD_Seek(int slotIndex, uint8_t variant, const uint8_t* fileRecord, uint32_t position);

// Opens path with mode (kSdOpenRead, kSdOpenWrite, kSdOpenCreate) into fileRecord (sub 2).
int SD_Open(int slotIndex, uint8_t variant, uint8_t* fileRecord, const char* path, uint32_t mode);

// Closes the file (sub 3).
int SD_Close(int slotIndex, uint8_t variant, const uint8_t* fileRecord);

// Reads up to maximum bytes (sub 4; a maximum larger than one reply holds is lowered to fit)
// into destination; count is the number read (0 at the end of the file). fileRecord, when
// given, is updated.
int SD_Read(int slotIndex, uint8_t variant, uint8_t* fileRecord, uint8_t* destination,
            uint32_t maximum, uint32_t& count);

// Writes count bytes (sub 5); written is the number the device wrote. fileRecord, when given,
// is updated.
int SD_Write(int slotIndex, uint8_t variant, uint8_t* fileRecord, const uint8_t* data,
             uint32_t count, uint32_t& written);

}  // namespace vorix
