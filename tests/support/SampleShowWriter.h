#pragma once
// Writes sampler shows for tests and benchmarks: sample streams whose samples carry their own
// index (X = i mod 4096, Y = i / 4096 mod 4096, lit), so that any sample a device receives
// tells the show time it belongs to, and the show file naming them. Header-only and free of test
// frameworks, so that the benchmarks can use it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "devicelink/PackedSample.h"

namespace vorix::testing {

inline constexpr uint8_t kIndexedRed = 200;
inline constexpr uint8_t kIndexedGreen = 120;
inline constexpr uint8_t kIndexedBlue = 60;

constexpr PackedSample IndexedSample(uint32_t index) {
    return PackSample(static_cast<uint16_t>(index % 4096),
                      static_cast<uint16_t>(index / 4096 % 4096), kIndexedRed, kIndexedGreen,
                      kIndexedBlue);
}
// The index a sample carries (modulo 4096 x 4096).
constexpr uint32_t IndexOfSample(const PackedSample& sample) {
    return SampleX(sample) + 4096u * SampleY(sample);
}
constexpr bool SampleLit(const PackedSample& sample) {
    return SampleRed(sample) != 0 || SampleGreen(sample) != 0 || SampleBlue(sample) != 0;
}

struct SampleStreamSpec {
    uint32_t samples = 0;
    uint32_t headerType = 3;
    uint32_t format = 0;       // 3 = 9-byte samples (in a type-3 header)
    uint32_t elementSize = 6;  // as written: 9 appends three more colour bytes
    uint32_t firstIndex = 0;   // index carried by the first sample
};

// Writes the header (magic, type, 0, format, 0, then zeros up to byte 64 for types 2 and 4)
// and the samples. False when the file could not be written.
inline bool WriteSampleStream(const std::string& path, const SampleStreamSpec& spec) {
    std::vector<uint8_t> bytes = {'V', 'N', 'E', 'T', 'S', 'A', 'M', 'P'};
    const auto put = [&bytes](uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    };
    put(spec.headerType);
    put(0);
    put(spec.format);
    put(0);
    if (spec.headerType == 2 || spec.headerType == 4) {
        bytes.resize(64, 0);
    }
    // Filled in place: shows of many seconds are written quickly in sanitizer builds too.
    size_t at = bytes.size();
    bytes.resize(at + static_cast<size_t>(spec.samples) * spec.elementSize, 0x5A);
    for (uint32_t i = 0; i < spec.samples; ++i, at += spec.elementSize) {
        const PackedSample sample = IndexedSample(spec.firstIndex + i);
        std::memcpy(bytes.data() + at, sample.bytes, 6);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

struct ShowStreamEntry {
    std::string laserFile;
    std::string deviceId;
    std::string deviceIp;
    std::string friendlyName;
};

struct ShowProjectorEntry {
    std::string sourceStream;  // as written, e.g. "01"
    std::string deviceId;
    std::string friendlyName;
    std::string extra;  // further "key=value" lines
};

struct ShowFileSpec {
    std::string audioFile;
    std::string audioOffset = "0";
    std::vector<ShowStreamEntry> streams;
    std::vector<ShowProjectorEntry> projectors;
    std::string streamCount;     // empty: the number of streams
    std::string projectorCount;  // empty: the number of projectors
};

inline bool WriteShowFile(const std::string& path, const ShowFileSpec& spec) {
    std::ofstream out(path, std::ios::trunc);
    out << "[Show]\nInifile_Version=1\nAudio_File=" << spec.audioFile
        << "\nAudio_Offset=" << spec.audioOffset << "\nNumber_of_Streams="
        << (spec.streamCount.empty() ? std::to_string(spec.streams.size()) : spec.streamCount)
        << "\nNumber_of_Projectors="
        << (spec.projectorCount.empty() ? std::to_string(spec.projectors.size())
                                        : spec.projectorCount)
        << "\n";
    char section[48];
    for (size_t s = 0; s < spec.streams.size(); ++s) {
        std::snprintf(section, sizeof section, "[Stream_%02zu]", s + 1);
        const ShowStreamEntry& e = spec.streams[s];
        out << section << "\nLaser_File=" << e.laserFile << "\nDevice_ID=" << e.deviceId
            << "\nDevice_IP=" << e.deviceIp << "\nDevice_Friendly_Name=" << e.friendlyName << "\n";
    }
    for (size_t p = 0; p < spec.projectors.size(); ++p) {
        std::snprintf(section, sizeof section, "[Projector_%02zu]", p + 1);
        const ShowProjectorEntry& e = spec.projectors[p];
        out << section << "\nSource_Stream=" << e.sourceStream << "\nDevice_ID=" << e.deviceId
            << "\nDevice_Friendly_Name=" << e.friendlyName << "\n"
            << e.extra;
    }
    return static_cast<bool>(out);
}

}  // namespace vorix::testing
