#pragma once
// Builds ILDA files for tests and benchmarks, record by record, in the file's big-endian layout:
// frames of formats 0, 1 and 5, palettes (format 2), true-colour tables (format 3), end-of-file
// headers, stray bytes and cut-off ends. Header-only and free of test frameworks.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace vorix::testing {

struct IldaRecord {
    int16_t x = 0;
    int16_t y = 0;
    int16_t z = 0;        // format 0 only
    uint16_t status = 0;  // formats 0 and 1: blanking 0x4000, palette index in the low byte;
                          // format 5: the status byte (blanking 0x40)
    uint8_t red = 0;      // format 5 only
    uint8_t green = 0;
    uint8_t blue = 0;
};

struct IldaRgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

class IldaWriter {
  public:
    // A point frame of format 0, 1 or 5 (any other code writes the header only); count, when
    // given, is written instead of the number of records.
    IldaWriter& Frame(uint8_t format, const std::vector<IldaRecord>& records, int count = -1) {
        Header(format,
               count >= 0 ? static_cast<uint16_t>(count) : static_cast<uint16_t>(records.size()));
        for (const IldaRecord& r : records) {
            Be16(static_cast<uint16_t>(r.x));
            Be16(static_cast<uint16_t>(r.y));
            if (format == 0) {
                Be16(static_cast<uint16_t>(r.z));
                Be16(r.status);
            } else if (format == 1) {
                Be16(r.status);
            } else if (format == 5) {
                bytes_.push_back(static_cast<uint8_t>(r.status));
                bytes_.insert(bytes_.end(), {r.blue, r.green, r.red});
            }
        }
        return *this;
    }
    // The header of a frame or palette with n records and nothing after it.
    IldaWriter& Header(uint8_t format, uint16_t n) {
        bytes_.insert(bytes_.end(), {'I', 'L', 'D', 'A', 0, 0, 0, format});
        bytes_.insert(bytes_.end(), 16, ' ');  // frame and company names
        Be16(n);
        Be16(static_cast<uint16_t>(frameNumber_++));
        Be16(0);  // total frames: not read
        bytes_.insert(bytes_.end(), {0, 0});
        return *this;
    }
    IldaWriter& EndHeader() { return Header(1, 0); }
    // A format-2 palette; count, when given, is written instead of the number of colours.
    IldaWriter& Palette(const std::vector<IldaRgb>& colours, int count = -1) {
        Header(2,
               count >= 0 ? static_cast<uint16_t>(count) : static_cast<uint16_t>(colours.size()));
        Colours(colours);
        return *this;
    }
    // A format-3 table; count and dataLength default to what the colours need.
    IldaWriter& TrueColourTable(const std::vector<IldaRgb>& colours, int64_t count = -1,
                                int64_t dataLength = -1) {
        bytes_.insert(bytes_.end(), {'I', 'L', 'D', 'A', 0, 0, 0, 3});
        Be32(static_cast<uint32_t>(dataLength >= 0 ? dataLength : 4 + 3 * colours.size()));
        Be32(static_cast<uint32_t>(count >= 0 ? count : static_cast<int64_t>(colours.size())));
        Colours(colours);
        return *this;
    }
    IldaWriter& Raw(const std::vector<uint8_t>& raw) {
        bytes_.insert(bytes_.end(), raw.begin(), raw.end());
        return *this;
    }
    IldaWriter& Cut(size_t bytes) {
        bytes_.resize(bytes_.size() > bytes ? bytes_.size() - bytes : 0);
        return *this;
    }

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    bool Save(const std::string& path) const {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes_.data()),
                   static_cast<std::streamsize>(bytes_.size()));
        return static_cast<bool>(file);
    }

  private:
    void Be16(uint16_t v) {
        bytes_.insert(bytes_.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    }
    void Be32(uint32_t v) {
        Be16(static_cast<uint16_t>(v >> 16));
        Be16(static_cast<uint16_t>(v));
    }
    void Colours(const std::vector<IldaRgb>& colours) {
        for (const IldaRgb& c : colours) {
            bytes_.insert(bytes_.end(), {c.red, c.green, c.blue});
        }
    }

    std::vector<uint8_t> bytes_;
    int frameNumber_ = 0;
};

// A frame's number (0..4095) as the X of its first point, in steps of 16 so that it survives
// the 12-bit coordinates on the wire; FrameNumberOf reads it back.
inline constexpr uint16_t FrameNumberX(int number) {
    return static_cast<uint16_t>(number << 4);
}
inline constexpr int FrameNumberOf(uint16_t x) {
    return x >> 4;
}

// A format-5 frame of count lit points whose first point carries number, so that a device's
// first point tells which frame it plays.
inline std::vector<IldaRecord> NumberedFrame(int number, int count) {
    std::vector<IldaRecord> records(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int x = i == 0 ? FrameNumberX(number) : i * 16;
        records[static_cast<size_t>(i)] = {static_cast<int16_t>(x - 32768), 0, 0, 0, 255, 255, 255};
    }
    return records;
}

}  // namespace vorix::testing
