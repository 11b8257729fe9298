#pragma once
// The .VXS frame file: a header (version 1 or 2), the frames as FrameBlocks, then the frame
// index: the frame count, each frame's offset and each frame's start time in ms (all 32-bit
// little-endian). Frames are read while playing, one at a time, at their offsets.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vorix::content {

// An open frame file, read at given offsets from any one thread at a time.
class VxsFile {
  public:
    VxsFile() = default;
    ~VxsFile() { Close(); }
    VxsFile(const VxsFile&) = delete;
    VxsFile& operator=(const VxsFile&) = delete;
    VxsFile(VxsFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }
    VxsFile& operator=(VxsFile&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = other.fd_;
            size_ = other.size_;
            other.fd_ = -1;
        }
        return *this;
    }

    bool Open(const std::string& path);  // false when it cannot be opened for reading
    void Close();
    bool isOpen() const { return fd_ >= 0; }
    uint64_t size() const { return size_; }
    // Reads exactly bytes at offset; false when the file ends first or the read fails.
    bool ReadAt(uint64_t offset, uint8_t* to, size_t bytes) const;

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

enum class VxsIndexResult : uint8_t {
    kOk,
    kNoFrames,  // a version other than 1 or 2: the file gives no frames, silently
    kDamaged,   // the index does not fit the file (problem says how)
    kTooLarge,  // beyond the show limits (problem names the limit)
};

struct VxsIndex {
    uint32_t version = 0;
    uint64_t headerBytes = 0;
    uint64_t indexPosition = 0;  // also the end of the last frame's block
    std::vector<uint64_t> offsets;
    std::vector<uint32_t> startTimes;  // bits 30 and 31 cleared
};

// Reads bytes at an offset of the file; false when they are not all there.
using VxsReadAt = std::function<bool(uint64_t offset, uint8_t* to, size_t bytes)>;

// Reads and checks the header and the frame index of a file of fileSize bytes: offsets inside
// the frame area and increasing by at least a block header, start times in order, at most
// kMaxShowFrames frames starting within kMaxShowLengthMs.
VxsIndexResult ReadVxsIndex(uint64_t fileSize, const VxsReadAt& readAt, VxsIndex& index,
                            std::string& problem);

}  // namespace vorix::content
