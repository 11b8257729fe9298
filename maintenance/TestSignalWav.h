#pragma once
// The sound file of the audio test signal: a WAV file read in the canonical 44-byte layout
// ("RIFF", size, "WAVE", "fmt ", chunk size, format, channels, rate, byte rate, block
// alignment, bits, "data", data size); only 16-bit stereo PCM is taken.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorix::maintenance {

inline constexpr size_t kWavHeaderSize = 44;
inline constexpr char kTestSignalFile[] = "testsignal.wav";

// The left channel of every stereo frame the data holds: the data size of the header, cut to
// the bytes there are and to whole 4-byte frames. Nothing for any other header.
std::optional<std::vector<int16_t>> ReadTestSignalWav(const uint8_t* bytes, size_t size);

// The same from a file; nothing when it cannot be read.
std::optional<std::vector<int16_t>> LoadTestSignalWav(const std::string& path);

}  // namespace vorix::maintenance
