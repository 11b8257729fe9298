#pragma once
// The sample file (".lsd"): "VNETSAMP", then four little-endian words (header type, 0, sample
// format, 0) and the plain samples one after the other.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vorix::sampler {

inline constexpr size_t kSampleFileHeaderLength = 24;
inline constexpr uint32_t kRecordedHeaderType = 3;
inline constexpr uint32_t kSampleFormatPacked = 0;    // 6-byte samples
inline constexpr uint32_t kSampleFormatExtended = 3;  // 9-byte samples

// The header the recorder writes for samples of elementSize (6 or 9) bytes.
std::array<uint8_t, kSampleFileHeaderLength> RecordedHeader(uint32_t elementSize);

struct SampleFileLayout {
    uint32_t headerType = 0;
    size_t samplesOffset = 0;  // 24 for types 1 and 3, 64 for 2 and 4
    uint32_t elementSize = 0;  // 6 or 9
};

// The layout a file's first bytes give; nullopt unless magic, a type 1-4 and a known format.
std::optional<SampleFileLayout> ReadSampleFileLayout(const uint8_t* bytes, size_t length);

}  // namespace vorix::sampler
