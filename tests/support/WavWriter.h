#pragma once
// Writes a 16-bit PCM WAV file of a sine tone, for tests and benchmarks that need audio made on
// the spot. Header-only so that the benchmarks can use it without the test support library.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace vorix::testing {

struct WavTone {
    uint32_t sampleRate = 44100;
    uint16_t channels = 2;
    uint32_t frames = 44100 * 3;  // 3.000 s at 44.1 kHz
    double frequencyHz = 440.0;
    double amplitude = 0.3;       // of full scale
    uint32_t declaredFrames = 0;  // frames the header claims; 0 = frames (more makes a cut file)
};

// Writes the tone to path; false when the file could not be written.
inline bool WriteWav(const std::string& path, const WavTone& tone = {}) {
    const uint32_t blockAlign = tone.channels * 2u;
    const uint32_t dataBytes = tone.frames * blockAlign;
    const uint32_t declaredBytes =
        (tone.declaredFrames ? tone.declaredFrames : tone.frames) * blockAlign;
    std::vector<uint8_t> bytes;
    bytes.reserve(44 + dataBytes);
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    };
    const auto text = [&bytes](const char* four) { bytes.insert(bytes.end(), four, four + 4); };
    text("RIFF");
    put(36 + declaredBytes, 4);
    text("WAVE");
    text("fmt ");
    put(16, 4);                            // chunk size
    put(1, 2);                             // PCM
    put(tone.channels, 2);                 // channels
    put(tone.sampleRate, 4);               // frames per second
    put(tone.sampleRate * blockAlign, 4);  // bytes per second
    put(blockAlign, 2);                    // bytes per frame
    put(16, 2);                            // bits per sample
    text("data");
    put(declaredBytes, 4);
    const double step = 2.0 * M_PI * tone.frequencyHz / tone.sampleRate;
    for (uint32_t frame = 0; frame < tone.frames; ++frame) {
        const auto sample =
            static_cast<int16_t>(std::lround(tone.amplitude * 32767.0 * std::sin(step * frame)));
        for (uint16_t channel = 0; channel < tone.channels; ++channel) {
            put(static_cast<uint16_t>(sample), 2);
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace vorix::testing
