/*
 * Moves one file between local storage and the card piece by piece, with the card side driven
 * through a zeroed record buffer whose size depends on the variant. CopyFileToCard opens both
 * files anew for each attempt and leaves the sending to SendAttempt, which advances the confirmed
 * byte count that the next attempt resumes from. CopyFileFromCard fills a temporary file and
 * renames it at the end. Once SD_Open has succeeded, each path goes through SD_Close before the
 * function returns or tries again.
 */
#include "maintenance/CardFileCopy.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <vector>

#include "devicelink/CommandResults.h"
#include "devicelink/SdCardCommands.h"
#include "devicelink/SdCardRules.h"

namespace vorix::maintenance {
namespace {

// Owns one stdio stream and closes it at the end of the scope. Close can be called earlier by code
// that needs to know whether the buffered bytes were written.
class LocalFile {
  public:
    LocalFile(const std::string& path, const char* mode) : file_(std::fopen(path.c_str(), mode)) {}
    // Takes over the descriptor: if no stream can be made from it, it is closed here, as nobody
    // else would do so.
    explicit LocalFile(int fd) : file_(fd >= 0 ? fdopen(fd, "wb") : nullptr) {
        if (fd >= 0 && file_ == nullptr) {
            ::close(fd);
        }
    }
    ~LocalFile() { Close(); }
    // A copy would close the same stream a second time.
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    std::FILE* get() const { return file_; }
    // False when writing out what was buffered failed.
    bool Close() {
        // Also true for a file that never opened, so a caller has to check get() separately. After
        // an explicit Close this makes the destructor's call do nothing.
        if (file_ == nullptr) {
            return true;
        }
        const bool closed = std::fclose(file_) == 0;
        // fclose gives up the stream even when it reports an error, so the pointer is dropped in
        // both cases.
        file_ = nullptr;
        return closed;
    }

  private:
    std::FILE* file_;
};

// One attempt of a copy to the card, from offset on; offset moves by what the device wrote.
// True when everything was sent and the card file closed.
bool SendAttempt(int slotIndex, uint8_t variant, std::vector<uint8_t>& record, std::FILE* local,
                 uint64_t& offset, const CardCopyProgress& progress) {
    std::array<uint8_t, kCardPieceSize> piece{};
    bool sentAll = false;
    // Only the local file is positioned here; the caller has already moved the card file to the
    // same offset.
    if (std::fseek(local, static_cast<long>(offset), SEEK_SET) == 0) {
        for (;;) {
            const size_t count = std::fread(piece.data(), 1, piece.size(), local);
            if (count == 0) {
                // A count of 0 means the end or a read error, and only the end counts as sent. An
                // empty file gets here at once and succeeds.
                sentAll = std::feof(local) != 0;
                break;
            }
            uint32_t written = 0;
            const int result = SD_Write(slotIndex, variant, record.data(), piece.data(),
                                        static_cast<uint32_t>(count), written);
            if (result != kFileSuccess) {
                break;
            }
            // Counted before the check for a short write, so that the bytes the device did take
            // are not sent again.
            offset += written;
            if (progress && written != 0) {
                progress(written);
            }
            // The local file is now read further than the card file is written; going on would
            // leave a gap, so the next attempt lines both up again.
            if (written < count) {
                break;
            }
        }
    }
    // Closed before the results are combined, so that it also happens after a failed send. If only
    // the close failed, the next attempt seeks to the end, finds nothing left to send and closes
    // again.
    const bool closed = SD_Close(slotIndex, variant, record.data()) == kFileSuccess;
    return sentAll && closed;
}

}  // namespace

bool IsPlainLocalName(std::string_view name) {
    if (name.empty() || name.front() == '.') {
        return false;
    }
    for (const char c : name) {
        // Without the cast, bytes above 0x7F, as in UTF-8 names, would be negative where char is
        // signed and be taken for control characters.
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

CardCopyResult CopyFileToCard(int slotIndex, uint8_t variant, const std::string& localPath,
                              const std::string& cardPath, const CardCopyProgress& progress) {
    CardCopyResult outcome;
    wire::FileRecordSizes sizes;
    if (!FileRecordSizesOf(variant, sizes)) {
        return outcome;
    }
    std::vector<uint8_t> record(sizes.file, 0);
    for (int attempt = 0; attempt < kCardCopyAttempts; ++attempt) {
        const bool first = attempt == 0;
        // Each attempt opens the card file afresh and starts from an empty record, not from what
        // the last one left.
        std::fill(record.begin(), record.end(), 0);
        if (SD_Open(slotIndex, variant, record.data(), cardPath.c_str(),
                    first ? kSdOpenCreate : kSdOpenWrite) != kFileSuccess) {
            // Ends the copy on later attempts too, without adding to failedAttempts; bytes keeps
            // what was confirmed so far.
            return outcome;
        }
        LocalFile local(localPath, "rb");
        // After the first attempt a local file that does not open costs just that attempt, since
        // it did open before.
        if (local.get() == nullptr && first) {
            SD_Close(slotIndex, variant, record.data());
            return outcome;
        }
        bool done = false;
        if (local.get() == nullptr) {
            SD_Close(slotIndex, variant, record.data());
        } else if (first || SD_Seek(slotIndex, variant, record.data(),
                                    static_cast<uint32_t>(outcome.bytes)) == kFileSuccess) {
            // outcome.bytes is passed by reference and so carries the resume offset from one
            // attempt to the next. SendAttempt closes the card file itself.
            done = SendAttempt(slotIndex, variant, record, local.get(), outcome.bytes, progress);
        } else {
            SD_Close(slotIndex, variant, record.data());
        }
        if (done) {
            outcome.copied = true;
            return outcome;
        }
        ++outcome.failedAttempts;
    }
    return outcome;
}

CardCopyResult CopyFileFromCard(int slotIndex, uint8_t variant, const std::string& cardPath,
                                uint32_t listedSize, const std::string& localFolder,
                                const std::string& localName, const CardCopyProgress& progress) {
    CardCopyResult outcome;
    wire::FileRecordSizes sizes;
    if (!IsPlainLocalName(localName) || !FileRecordSizesOf(variant, sizes)) {
        return outcome;
    }
    std::vector<uint8_t> record(sizes.file, 0);
    if (SD_Open(slotIndex, variant, record.data(), cardPath.c_str(), kSdOpenRead) != kFileSuccess) {
        return outcome;
    }
    // Hidden by its leading dot and unique, beside the target so that the rename stays inside
    // one file system.
    std::string temporary = localFolder + "/.vorix-copy-XXXXXX";
    // mkstemp replaces the X characters in place, so temporary holds the real name afterwards.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        SD_Close(slotIndex, variant, record.data());
        return outcome;
    }
    LocalFile local(fd);
    bool good = local.get() != nullptr;
    std::array<uint8_t, kCardPieceSize> piece{};
    while (good) {
        uint32_t count = 0;
        if (SD_Read(slotIndex, variant, record.data(), piece.data(), kCardPieceSize, count) !=
            kFileSuccess) {
            good = false;
            break;
        }
        // A successful read of 0 bytes marks the end of the card file.
        if (count == 0) {
            break;
        }
        outcome.bytes += count;
        // Tested before writing, so the temporary file never grows past listedSize.
        if (outcome.bytes > listedSize ||
            std::fwrite(piece.data(), 1, count, local.get()) != count) {
            good = false;
            break;
        }
        if (progress) {
            progress(count);
        }
    }
    SD_Close(slotIndex, variant, record.data());
    // Closed before the rename, because a full disk may show only when the buffer is written out.
    // It stands outside the condition so that it also runs after a failed read.
    const bool written = local.Close();
    // The rename comes last in the chain and is reached only when all the checks before it hold;
    // if it fails itself, the temporary file is removed below.
    if (good && written && outcome.bytes == listedSize &&
        std::rename(temporary.c_str(), (localFolder + "/" + localName).c_str()) == 0) {
        outcome.copied = true;
        return outcome;
    }
    ::unlink(temporary.c_str());
    return outcome;
}

}  // namespace vorix::maintenance
