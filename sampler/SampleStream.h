#pragma once
// A recorded sample stream opened for playback: the header gives where the samples start and
// how big each is, and reads hand out the 6-byte part of every sample, whatever the file holds.
//
//   SampleStream stream;
//   if (stream.Open(path) == SampleStreamOpen::kOk) {
//       stream.Read(laserMs * 100, count, out);  // out: count x 6 bytes, blank where nothing was
//   }
//
// Reads use the file offset of each call (no shared file position), so several players may read
// one stream at once. Read never allocates.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "devicelink/PackedSample.h"

namespace vorix::sampler {

struct SampleStreamLayout {
    uint32_t headerType = 0;
    uint64_t samplesOffset = 0;  // 24 for header types 1 and 3, 64 for 2 and 4
    uint32_t elementSize = 6;    // 9 only for type 3 with sample format 3
};

// The layout the first bytes of a file give: "VNETSAMP" and a header type 1 to 4. Any sample
// format other than 3 in a type-3 header, and every other type, read as 6-byte samples. Pure.
std::optional<SampleStreamLayout> ReadSampleStreamLayout(const uint8_t* bytes, size_t length);

// The stream's length in ms for a file of fileSize bytes: 100 samples per ms after a 48-byte
// allowance for the header, never below 0.
int64_t SampleStreamLengthMs(uint64_t fileSize, uint32_t elementSize);

// A blank sample at the centre: X = Y = 2048, all colours 0.
inline constexpr PackedSample kBlankCentreSample =
    PackSample(kSampleCentre, kSampleCentre, 0, 0, 0);

// Writes count blank centre samples to out.
void FillBlankSamples(uint8_t* out, uint32_t count);

enum class SampleStreamOpen : uint8_t { kOk, kCannotOpen, kUnknownFormat };

class SampleStream {
  public:
    SampleStream() = default;
    ~SampleStream();
    SampleStream(const SampleStream&) = delete;
    SampleStream& operator=(const SampleStream&) = delete;

    SampleStreamOpen Open(const std::string& path);
    void Close();
    bool isOpen() const { return fd_ >= 0; }
    const SampleStreamLayout& layout() const { return layout_; }
    int64_t lengthMs() const { return lengthMs_; }
    uint64_t sampleCount() const { return sampleCount_; }

    // Copies samples first .. first + count - 1 into out as 6-byte samples (count x 6 bytes).
    // Whatever cannot be read (past the end, a short read, a read error) becomes blank centre
    // samples. Returns how many samples came from the file.
    uint32_t Read(uint64_t first, uint32_t count, uint8_t* out);

  private:
    int fd_ = -1;
    SampleStreamLayout layout_;
    int64_t lengthMs_ = 0;
    uint64_t sampleCount_ = 0;
    // Whole 9-byte samples pass through here before their 6-byte part is kept.
    std::array<uint8_t, 4096 * 9> wide_{};
};

}  // namespace vorix::sampler
