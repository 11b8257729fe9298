/*
 * Answers file-system command blocks from a simulated card. Handle parses a block and compares it
 * with the last one: a repeat gets the stored result again, and a new one goes through Execute,
 * which works on the card and collects the returned bytes in data_. Finish then turns status and
 * bytes into result_, the reply that Handle hands out. A format with a card present bypasses
 * Execute and stays pending across calls. result_ points into data_, so the two must change
 * together.
 */
#include "devsim/FileCommandServer.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "devicelink/ByteOrder.h"

namespace vorix::devsim {
namespace {

constexpr uint8_t kFileRecordMagic[4] = {'V', 'X', 'F', 'R'};
constexpr uint8_t kDirectoryRecordMagic[4] = {'V', 'X', 'D', 'R'};
constexpr size_t kRecordTokenLength = 8;  // magic and handle
constexpr size_t kEntryNameOffset = 9;
// The part of the request that is the same in every retry: from the flags on.
constexpr size_t kRetryKeyOffset = 12;

// Asks for the handle's four bytes as well as the magic, so callers may read the handle at offset
// 4 as soon as this returns true.
bool HasMagic(const uint8_t* data, size_t length, const uint8_t (&magic)[4]) {
    return length >= kRecordTokenLength && std::memcmp(data, magic, sizeof magic) == 0;
}

// The NUL-terminated path that follows a record space of recordLength bytes; a request that
// leaves out the record space carries the path from its first byte.
std::string_view PathIn(const uint8_t* data, size_t length, size_t recordLength) {
    // Only data longer than the record counts as record plus path. With a 548-byte record, 560
    // bytes put the path at byte 548, while 12 bytes, or exactly 548, are read as a path from byte
    // 0.
    const size_t skip = length > recordLength ? recordLength : 0;
    const char* text = reinterpret_cast<const char*>(data + skip);
    const size_t available = length - skip;
    const void* nul = std::memchr(text, 0, available);
    return {text,
            nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text) : available};
}

}  // namespace

FileCommandServer::FileCommandServer(SdCardConfig card, uint8_t variant, uint16_t formatPolls)
    : card_([&] {
          // The name style has to be in the configuration before card_ is built from it, hence the
          // lambda inside the initializer. A variant other than 1 gets long names and the large
          // records.
          card.shortNames = variant == 1;
          return std::move(card);
      }()),
      sizes_(variant == 1 ? wire::kSmallFileRecords : wire::kLargeFileRecords),
      formatPolls_(formatPolls) {}

bool FileCommandServer::Handle(const uint8_t* request, size_t length, size_t maxData,
                               Answer& answer) {
    wire::FileCommand command;
    const uint8_t* data = nullptr;
    size_t dataLength = 0;
    if (!wire::ParseFileCommand(request, length, command, data, dataLength)) {
        return false;
    }
    ++counters_.commands;
    const uint8_t* key = request + kRetryKeyOffset;
    const size_t keyLength = length - kRetryKeyOffset;
    // The whole rest of the block must match, payload included, not just a sequence number. This
    // keeps a repeated write or seek from acting on the card twice when its answer was lost.
    const bool retry = haveLast_ && lastRequest_.size() == keyLength &&
                       std::equal(lastRequest_.begin(), lastRequest_.end(), key);
    if (retry) {
        ++counters_.retries;
    } else {
        if (formatPending_) {
            // Another command while a format runs: the format finishes first.
            formatPending_ = false;
            card_.Format();
            ++counters_.formats;
        }
        // Remembered before execution and whatever the outcome, so a repeat of a failed command
        // gets the same error back without another attempt.
        lastRequest_.assign(key, key + keyLength);
        haveLast_ = true;
        if (command.sub == wire::kCardFormat && card_.present()) {
            formatPending_ = true;
            // The request that starts the format already counts as the first poll, because control
            // falls through to the pending check below. With formatPolls_ at 2, the first request
            // and one repeat answer running and the second repeat does the format; with 0 the
            // first request completes it.
            formatPollsLeft_ = formatPolls_;
        } else {
            Finish(Execute(command, data, dataLength, maxData));
        }
    }
    if (formatPending_) {
        if (formatPollsLeft_ > 0) {
            --formatPollsLeft_;
            answer.running = true;
            return true;
        }
        formatPending_ = false;
        // Formatting leaves no current file, so later commands that rely on the device's own
        // record find none until a file is opened or used again.
        currentFile_ = 0;
        ++counters_.formats;
        result_ = {};
        data_.clear();
        Finish(card_.Format());
    }
    answer.running = false;
    answer.reply = result_;
    return true;
}

void FileCommandServer::Finish(SdResult result) {
    // A failed command returns its status without bytes, even if some were collected.
    if (result != SdResult::kOk) {
        data_.clear();
    }
    result_.result = static_cast<uint8_t>(result);
    result_.dataLength = static_cast<uint16_t>(data_.size());
    // Taken last, because growing data_ can move its buffer and leave an earlier pointer dangling.
    result_.data = data_.data();
}

SdResult FileCommandServer::FileHandle(const wire::FileCommand& command, const uint8_t* data,
                                       size_t dataLength, uint32_t& handle) const {
    switch (command.recordFlag) {
        case wire::kRecordSent:
            if (!HasMagic(data, dataLength, kFileRecordMagic)) {
                return SdResult::kInvalidObject;
            }
            handle = GetU32(data + 4);
            break;
        case wire::kDeviceRecordTransfer:
        case wire::kDeviceRecordOpenClose:
            handle = currentFile_;
            break;
        default:
            return SdResult::kInvalidParameter;
    }
    // The handle comes from the computer or may be stale, so the card's own table decides whether
    // it is still open. Whatever the card reports, the caller sees an invalid object.
    SdFileState state;
    return card_.State(handle, state) == SdResult::kOk ? SdResult::kOk : SdResult::kInvalidObject;
}

SdResult FileCommandServer::Execute(const wire::FileCommand& command, const uint8_t* data,
                                    size_t dataLength, size_t maxData) {
    // Starts from an empty result so that values of the previous command cannot leak into this
    // reply. Retries skip this function and therefore keep theirs.
    result_ = {};
    data_.clear();
    if (!card_.present()) {
        return SdResult::kNoCard;
    }
    uint32_t handle = 0;
    SdResult result = SdResult::kOk;
    switch (command.sub) {
        case wire::kFileOpen:
            result = card_.Open(PathIn(data, dataLength, sizes_.file),
                                static_cast<uint8_t>(command.argument2), handle);
            if (result == SdResult::kOk) {
                currentFile_ = handle;
                AppendFileRecord(handle);
            }
            return result;
        case wire::kFileClose:
            if ((result = FileHandle(command, data, dataLength, handle)) != SdResult::kOk) {
                return result;
            }
            // Forgets the current file only if it is the one being closed; closing another file by
            // its sent record leaves it in place.
            currentFile_ = currentFile_ == handle ? 0 : currentFile_;
            return card_.Close(handle);
        case wire::kFileRead: {
            if ((result = FileHandle(command, data, dataLength, handle)) != SdResult::kOk) {
                return result;
            }
            currentFile_ = handle;
            // The file record travels ahead of the bytes and uses up part of the space. With
            // maxData 1400 and a 548-byte record, 852 bytes remain, so a request for 4096 is cut
            // to 852 and value4 tells the computer how many came.
            const size_t room = maxData > sizes_.file ? maxData - sizes_.file : 0;
            std::vector<uint8_t> bytes;
            result = card_.Read(handle, std::min<size_t>(command.byteCount, room), bytes);
            if (result == SdResult::kOk) {
                // Appended after the read so that the record carries the new position; this is why
                // the bytes wait in their own vector first.
                AppendFileRecord(handle);
                data_.insert(data_.end(), bytes.begin(), bytes.end());
                result_.value4 = static_cast<uint32_t>(bytes.size());
            }
            return result;
        }
        case wire::kFileWrite: {
            if ((result = FileHandle(command, data, dataLength, handle)) != SdResult::kOk) {
                return result;
            }
            currentFile_ = handle;
            const size_t count = command.byteCount;
            size_t skip = sizes_.file;
            // With a 548-byte record and a count of 512, 1060 bytes or more mean the payload
            // starts at 548, and anything shorter means it starts at 0. A sent record is always
            // skipped, so there 1059 bytes are refused as too short.
            if (command.recordFlag != wire::kRecordSent && dataLength < sizes_.file + count) {
                skip = 0;  // the device's own record: the bytes may come without record space
            }
            if (dataLength < skip + count) {
                return SdResult::kInvalidParameter;
            }
            size_t written = 0;
            result = card_.Write(handle, data + skip, count, written);
            if (result == SdResult::kOk) {
                AppendFileRecord(handle);
                result_.value4 = static_cast<uint32_t>(written);
            }
            return result;
        }
        case wire::kFileSeek:
            if ((result = FileHandle(command, data, dataLength, handle)) != SdResult::kOk) {
                return result;
            }
            currentFile_ = handle;
            result = card_.Seek(handle, command.argument2);
            if (result == SdResult::kOk) {
                AppendFileRecord(handle);
            }
            return result;
        case wire::kFileFreeSpace: {
            SdFreeSpace space;
            result = card_.FreeSpace(space);
            result_.value4 = space.freeClusters;
            result_.value20 = space.sectorsPerCluster;
            // FAT numbers its data clusters from 2, so this is one past the highest cluster
            // number: 1000 clusters give 1002.
            result_.value24 = space.clusters + 2;
            return result;
        }
        case wire::kDirectoryOpen:
            result = card_.OpenDirectory(PathIn(data, dataLength, sizes_.directory), handle);
            if (result == SdResult::kOk) {
                AppendDirectoryRecord(handle, 0);
            }
            return result;
        case wire::kDirectoryRead: {
            if (!HasMagic(data, dataLength, kDirectoryRecordMagic)) {
                return SdResult::kInvalidObject;
            }
            // Only the handle is taken from the record. The entry index comes back from the card,
            // so altering the index in a sent record does not move the listing.
            handle = GetU32(data + 4);
            SdEntry entry;
            uint32_t index = 0;
            result = card_.ReadDirectory(handle, entry, index);
            if (result == SdResult::kOk) {
                AppendDirectoryRecord(handle, index);
                AppendEntry(entry);
            }
            return result;
        }
        case wire::kFileDelete:
            return card_.Delete(PathIn(data, dataLength, 0));
        default:
            return SdResult::kInvalidParameter;
    }
}

void FileCommandServer::AppendFileRecord(uint32_t handle) {
    SdFileState state;
    card_.State(handle, state);
    const size_t at = data_.size();
    // Zero-fills the unused bytes of the record. The pointer below is taken after the resize,
    // which may move the buffer.
    data_.resize(at + sizes_.file, 0);
    uint8_t* record = data_.data() + at;
    std::memcpy(record, kFileRecordMagic, sizeof kFileRecordMagic);
    PutU32(record + 4, handle);
    PutU32(record + 8, state.position);
    PutU32(record + 12, state.size);
    record[16] = state.mode;
}

void FileCommandServer::AppendDirectoryRecord(uint32_t handle, uint32_t index) {
    const size_t at = data_.size();
    data_.resize(at + sizes_.directory, 0);
    uint8_t* record = data_.data() + at;
    std::memcpy(record, kDirectoryRecordMagic, sizeof kDirectoryRecordMagic);
    PutU32(record + 4, handle);
    PutU32(record + 8, index);
}

void FileCommandServer::AppendEntry(const SdEntry& entry) {
    const size_t at = data_.size();
    data_.resize(at + sizes_.entry, 0);
    uint8_t* record = data_.data() + at;
    PutU32(record, entry.size);
    PutU16(record + 4, entry.fatDate);
    PutU16(record + 6, entry.fatTime);
    // With 9 bytes before the name and 1 for the NUL, a 32-byte entry has room for 22 characters
    // and a 64-byte one for 54. The terminator is never written; it is left over from the zero
    // fill.
    record[8] = entry.attributes;
    // The card only lists names that fit (SdCard); the NUL always stays.
    const size_t room = sizes_.entry - kEntryNameOffset - 1;
    std::memcpy(record + kEntryNameOffset, entry.name.data(), std::min(entry.name.size(), room));
}

}  // namespace vorix::devsim
