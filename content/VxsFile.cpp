/*
 * Gives positioned reads of a .VXS file and checks its frame index before playback relies on it.
 * Open keeps a descriptor and the size found at that moment; ReadAt then serves reads at absolute
 * offsets. ReadVxsIndex gets its bytes through a callback, so it does not depend on VxsFile, and
 * it checks each position and count against the file size before using it.
 */
#include "content/VxsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "content/FrameBlock.h"
#include "content/ShowTimeline.h"

namespace vorix::content {

bool VxsFile::Open(const std::string& path) {
    Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    // A directory can also be opened read-only, so only regular files are accepted, whose st_size
    // is the length of their content.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<uint64_t>(info.st_size);
    return true;
}

// Resetting the descriptor makes a repeated call harmless; Open and the destructor both call this.
void VxsFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = -1;
    size_ = 0;
}

bool VxsFile::ReadAt(uint64_t offset, uint8_t* to, size_t bytes) const {
    size_t done = 0;
    while (done < bytes) {
        // pread may deliver fewer bytes than asked, so the loop continues from what has arrived.
        // An interrupted call is retried, while 0 means the end of the file. On failure the start
        // of the buffer may already be overwritten.
        const ssize_t got =
            ::pread(fd_, to + done, bytes - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

// On a failure index may be partly filled, so only a kOk result makes its contents usable. An
// unknown version returns without setting problem.
VxsIndexResult ReadVxsIndex(uint64_t fileSize, const VxsReadAt& readAt, VxsIndex& index,
                            std::string& problem) {
    index = VxsIndex{};
    uint8_t header[12];
    if (fileSize < sizeof header || !readAt(0, header, sizeof header)) {
        problem = "too short for a header";
        return VxsIndexResult::kDamaged;
    }
    index.version = static_cast<uint32_t>(ReadLe32(header + 4));
    if (index.version != 1 && index.version != 2) {
        return VxsIndexResult::kNoFrames;
    }
    index.headerBytes = index.version == 1 ? 12 : 20;
    index.indexPosition = static_cast<uint32_t>(ReadLe32(header + 8));
    uint8_t countBytes[4];
    // indexPosition is 64 bits wide although the file stores 32, so adding 4 cannot wrap around.
    if (index.indexPosition < index.headerBytes || index.indexPosition + 4 > fileSize ||
        !readAt(index.indexPosition, countBytes, 4)) {
        problem = "frame index outside the file";
        return VxsIndexResult::kDamaged;
    }
    const int32_t count = ReadLe32(countBytes);
    if (count < 0) {
        problem = "negative frame count";
        return VxsIndexResult::kDamaged;
    }
    // Checked before the table is allocated, which limits it to 800,000 bytes.
    if (count > kMaxShowFrames) {
        problem = "more than " + std::to_string(kMaxShowFrames) + " frames";
        return VxsIndexResult::kTooLarge;
    }
    const auto n = static_cast<uint64_t>(count);
    if (index.indexPosition + 4 + 8 * n > fileSize) {
        problem = "frame index longer than the file";
        return VxsIndexResult::kDamaged;
    }
    std::vector<uint8_t> table(static_cast<size_t>(8 * n));
    if (n > 0 && !readAt(index.indexPosition + 4, table.data(), table.size())) {
        problem = "frame index unreadable";
        return VxsIndexResult::kDamaged;
    }
    index.offsets.resize(static_cast<size_t>(n));
    index.startTimes.resize(static_cast<size_t>(n));
    // The lowest offset the next frame may have: the end of the file header at first, then the end
    // of the previous frame's block header.
    uint64_t nextFree = index.headerBytes;
    for (size_t i = 0; i < n; ++i) {
        const uint64_t offset = static_cast<uint32_t>(ReadLe32(table.data() + 4 * i));
        if (offset < nextFree) {
            problem = "frame offsets not increasing";
            return VxsIndexResult::kDamaged;
        }
        nextFree = offset + kFrameBlockHeaderBytes;
        index.offsets[i] = offset;
        // All offsets come first, then all start times: with 3 frames the times begin at byte 12
        // of the table. The mask drops the two flag bits before the order is compared; equal times
        // are allowed.
        index.startTimes[i] =
            static_cast<uint32_t>(ReadLe32(table.data() + 4 * n + 4 * i)) & kStartTimeMask;
        if (i > 0 && index.startTimes[i] < index.startTimes[i - 1]) {
            problem = "start times out of order";
            return VxsIndexResult::kDamaged;
        }
    }
    // Offsets only increase, so testing the last one covers all. This proves that block headers
    // fit before the index, not that the points behind them do.
    if (nextFree > index.indexPosition) {
        problem = "frame offsets outside the frame area";
        return VxsIndexResult::kDamaged;
    }
    if (n > 0 && index.startTimes.back() > kMaxShowLengthMs) {
        problem = "longer than " + std::to_string(kMaxShowLengthMs / 1000) + " seconds";
        return VxsIndexResult::kTooLarge;
    }
    return VxsIndexResult::kOk;
}

}  // namespace vorix::content
