#pragma once
// Builds .VXS frame files for tests and benchmarks: the header, the frames as FrameBlocks and the
// frame index, with hooks to spoil each part. Header-only and free of test frameworks.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "content/FrameBlock.h"
#include "devicelink/LaserPoint.h"

namespace vorix::testing {

struct VxsFrameSpec {
    std::vector<LaserPoint> points;
    int32_t scanRate = 0;
    uint32_t startMs = 0;
};

class VxsWriter {
  public:
    explicit VxsWriter(uint32_t version = 2) : version_(version) {}

    VxsWriter& Add(VxsFrameSpec frame) {
        frames_.push_back(std::move(frame));
        return *this;
    }

    // The file's bytes; offsetOf / startOf, when set, replace frame i's index entries, and
    // countOverride the frame count.
    std::vector<uint8_t> Bytes(int64_t countOverride = -1) const {
        std::vector<uint8_t> out;
        Le32(out, 0x53584F56u);  // "VOXS": not read
        Le32(out, version_);
        Le32(out, 0);  // index position, below
        if (version_ == 2) {
            Le32(out, 0);
            Le32(out, 0);
        }
        std::vector<uint32_t> offsets;
        for (const VxsFrameSpec& f : frames_) {
            offsets.push_back(static_cast<uint32_t>(out.size()));
            content::AppendFrameBlock(out, f.points.data(), f.points.size(), f.scanRate);
        }
        const auto index = static_cast<uint32_t>(out.size());
        for (int i = 0; i < 4; ++i) {
            out[8 + static_cast<size_t>(i)] = static_cast<uint8_t>(index >> (8 * i));
        }
        Le32(out, static_cast<uint32_t>(countOverride >= 0 ? countOverride
                                                           : static_cast<int64_t>(frames_.size())));
        for (size_t i = 0; i < frames_.size(); ++i) {
            Le32(out, offsets[i]);
        }
        for (const VxsFrameSpec& f : frames_) {
            Le32(out, f.startMs);
        }
        return out;
    }

    static bool Save(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(file);
    }
    bool Save(const std::string& path) const { return Save(path, Bytes()); }

    // Where the index's parts sit in Bytes(): the count, offset i, start time i.
    static size_t IndexPosition(const std::vector<uint8_t>& bytes) {
        return bytes[8] | bytes[9] << 8 | bytes[10] << 16 | static_cast<size_t>(bytes[11]) << 24;
    }
    static void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
        }
    }

  private:
    static void Le32(std::vector<uint8_t>& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }

    uint32_t version_;
    std::vector<VxsFrameSpec> frames_;
};

// count points whose first carries number in X (as FrameNumberX of IldaWriter.h), lit white.
inline std::vector<LaserPoint> NumberedPoints(int number, int count) {
    std::vector<LaserPoint> points(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        LaserPoint& p = points[static_cast<size_t>(i)];
        p.x = static_cast<uint16_t>(i == 0 ? number << 4 : i * 16);
        p.y = 0x8000;
        p.red = p.green = p.blue = 0xFF00;
    }
    return points;
}

}  // namespace vorix::testing
