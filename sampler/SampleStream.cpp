/*
 * Reads a sample file from disk as a sequence of six-byte samples, whatever element size the file
 * uses. Open checks the file and derives the layout, duration and sample count; Read then turns a
 * sample number into a file offset and pads whatever the file cannot supply with blank samples.
 * Reads go by explicit offset, so no file position is carried between calls.
 */
#include "sampler/SampleStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "devicelink/ByteOrder.h"
#include "devicelink/SampleRing.h"

namespace vorix::sampler {
namespace {

constexpr char kMagic[8] = {'V', 'N', 'E', 'T', 'S', 'A', 'M', 'P'};
constexpr size_t kProbeLength = 64;
constexpr uint32_t kWideFormat = 3;
constexpr uint32_t kWideHeaderType = 3;
constexpr uint64_t kHeaderAllowance = 48;
constexpr uint64_t kSamplesPerMs = 100;

// Reads up to length bytes at offset; returns how many arrived (0 on an error).
size_t ReadAt(int fd, uint8_t* out, size_t length, uint64_t offset) {
    // A short read is continued and an interrupted one repeated. The end of the file or an error
    // stops the loop, and bytes that arrived before it still count.
    size_t done = 0;
    while (done < length) {
        const ssize_t got =
            ::pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    return done;
}

}  // namespace

std::optional<SampleStreamLayout> ReadSampleStreamLayout(const uint8_t* bytes, size_t length) {
    // Twelve bytes cover the magic and the header type; the format word needs 20 and is tested
    // separately below.
    if (length < 12 || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
        return std::nullopt;
    }
    SampleStreamLayout layout;
    layout.headerType = GetU32(bytes + 8);
    switch (layout.headerType) {
        case 1:
        case 3:
            layout.samplesOffset = 24;
            break;
        case 2:
        case 4:
            layout.samplesOffset = 64;
            break;
        default:
            return std::nullopt;
    }
    // Only a type 3 header with this format selects the wide size. Otherwise the layout keeps its
    // default element size.
    if (layout.headerType == kWideHeaderType && length >= 20 && GetU32(bytes + 16) == kWideFormat) {
        layout.elementSize = kMaxSampleSize;
    }
    return layout;
}

int64_t SampleStreamLengthMs(uint64_t fileSize, uint32_t elementSize) {
    // Guards the unsigned subtraction and the division below.
    if (fileSize <= kHeaderAllowance || elementSize == 0) {
        return 0;
    }
    // A file of 600,048 bytes with 6-byte samples gives 600,000 / 600 = 1000 ms; a part of a
    // millisecond is dropped.
    return static_cast<int64_t>((fileSize - kHeaderAllowance) / (kSamplesPerMs * elementSize));
}

void FillBlankSamples(uint8_t* out, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(out + static_cast<size_t>(i) * kPackedSampleSize, kBlankCentreSample.bytes,
                    kPackedSampleSize);
    }
}

SampleStream::~SampleStream() {
    Close();
}

void SampleStream::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // With the count at zero, a Read after closing delivers only blank samples.
    lengthMs_ = 0;
    sampleCount_ = 0;
}

SampleStreamOpen SampleStream::Open(const std::string& path) {
    Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return SampleStreamOpen::kCannotOpen;
    }
    struct stat info {};
    // Only regular files pass, because the size and the reads at an offset depend on it.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return SampleStreamOpen::kCannotOpen;
    }
    uint8_t probe[kProbeLength] = {};
    const size_t got = ReadAt(fd, probe, sizeof probe, 0);
    const std::optional<SampleStreamLayout> layout = ReadSampleStreamLayout(probe, got);
    if (!layout) {
        ::close(fd);
        return SampleStreamOpen::kUnknownFormat;
    }
    // Members are set only once every check has passed, so a failed Open leaves the stream closed.
    fd_ = fd;
    layout_ = *layout;
    const auto size = static_cast<uint64_t>(info.st_size);
    lengthMs_ = SampleStreamLengthMs(size, layout_.elementSize);
    // An incomplete sample at the end of the file is not counted.
    sampleCount_ =
        size > layout_.samplesOffset ? (size - layout_.samplesOffset) / layout_.elementSize : 0;
    return SampleStreamOpen::kOk;
}

// Fills all count samples of out, which must hold count * 6 bytes, and returns how many came from
// the file. With 100 samples in the file, asking for 30 from 90 returns 10 and leaves 20 blank.
uint32_t SampleStream::Read(uint64_t first, uint32_t count, uint8_t* out) {
    uint32_t done = 0;
    if (fd_ >= 0 && first < sampleCount_) {
        const auto wanted = static_cast<uint32_t>(std::min<uint64_t>(count, sampleCount_ - first));
        const uint64_t offset = layout_.samplesOffset + first * layout_.elementSize;
        if (layout_.elementSize == kPackedSampleSize) {
            // The division discards a sample that arrived only in part; the blank fill below
            // overwrites its bytes.
            done = static_cast<uint32_t>(
                ReadAt(fd_, out, static_cast<size_t>(wanted) * kPackedSampleSize, offset) /
                kPackedSampleSize);
        } else {
            // Wide samples pass through the member buffer in chunks of whole elements, so two
            // threads must not read from one stream at once.
            const uint32_t perChunk = static_cast<uint32_t>(wide_.size() / layout_.elementSize);
            while (done < wanted) {
                const uint32_t chunk = std::min(perChunk, wanted - done);
                const size_t got =
                    ReadAt(fd_, wide_.data(), static_cast<size_t>(chunk) * layout_.elementSize,
                           offset + static_cast<uint64_t>(done) * layout_.elementSize);
                const auto whole = static_cast<uint32_t>(got / layout_.elementSize);
                for (uint32_t i = 0; i < whole; ++i) {
                    // Keeps the first six bytes of each wide sample.
                    std::memcpy(out + static_cast<size_t>(done + i) * kPackedSampleSize,
                                wide_.data() + static_cast<size_t>(i) * layout_.elementSize,
                                kPackedSampleSize);
                }
                done += whole;
                // Fewer samples than asked for means the file ended early or failed, and the rest
                // becomes blank.
                if (whole < chunk) {
                    break;
                }
            }
        }
    }
    FillBlankSamples(out + static_cast<size_t>(done) * kPackedSampleSize, count - done);
    return done;
}

}  // namespace vorix::sampler
