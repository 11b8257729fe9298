/*
 * Checks WAV bytes in memory against one fixed header layout and copies out the first 16-bit value
 * of each 4-byte frame; the file loader only gathers the bytes and hands them to that check.
 */
#include "maintenance/TestSignalWav.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "devicelink/ByteOrder.h"

namespace vorix::maintenance {
namespace {

constexpr uint16_t kPcm = 1;
constexpr uint16_t kStereo = 2;
constexpr uint16_t kSixteenBits = 16;
constexpr size_t kFrameBytes = 4;

bool Letters(const uint8_t* at, const char* four) {
    return std::memcmp(at, four, 4) == 0;
}

}  // namespace

std::optional<std::vector<int16_t>> ReadTestSignalWav(const uint8_t* bytes, size_t size) {
    // The size test stands first because the tests after it, and the data size read at offset 40,
    // reach into those 44 bytes.
    if (size < kWavHeaderSize || !Letters(bytes, "RIFF") || !Letters(bytes + 8, "WAVE") ||
        !Letters(bytes + 12, "fmt ") || !Letters(bytes + 36, "data")) {
        return std::nullopt;
    }
    if (GetU16(bytes + 20) != kPcm || GetU16(bytes + 22) != kStereo ||
        GetU16(bytes + 34) != kSixteenBits) {
        return std::nullopt;
    }
    const size_t there = size - kWavHeaderSize;
    // A header size of 10 with 100 bytes there gives 10 / 4 * 4 = 8, so two samples.
    const size_t data = std::min<size_t>(GetU32(bytes + 40), there) / kFrameBytes * kFrameBytes;
    std::vector<int16_t> left(data / kFrameBytes);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = static_cast<int16_t>(GetU16(bytes + kWavHeaderSize + i * kFrameBytes));
    }
    return left;
}

std::optional<std::vector<int16_t>> LoadTestSignalWav(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    return ReadTestSignalWav(bytes.data(), bytes.size());
}

}  // namespace vorix::maintenance
