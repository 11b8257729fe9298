#pragma once
// ILDA files for the animation set's tests: each frame's first point carries the file's tag
// and the frame number, so that a record tells which file and frame it holds.
#include <filesystem>
#include <string>
#include <vector>

#include "support/IldaWriter.h"

namespace vorix::testing {

// Format-5 frames of lit points; the first point's X is tag * 64 + frame (in steps of
// 16, so that 12-bit coordinates keep it), the others step along X and Y.
inline std::string WriteTaggedIlda(const std::filesystem::path& folder, const std::string& name,
                                   int tag, int frames, int points) {
    IldaWriter writer;
    for (int f = 0; f < frames; ++f) {
        std::vector<IldaRecord> records(static_cast<size_t>(points));
        for (int i = 0; i < points; ++i) {
            const int x = i == 0 ? (tag * 64 + f) * 16 : i * 160;
            const int y = i * 48;  // stored Y = 32767 - file Y
            records[static_cast<size_t>(i)] = {static_cast<int16_t>(x - 32768),
                                               static_cast<int16_t>(32767 - y),
                                               0,
                                               0,
                                               static_cast<uint8_t>(i * 7),
                                               static_cast<uint8_t>(255 - i),
                                               static_cast<uint8_t>(f * 8)};
        }
        writer.Frame(5, records);
    }
    writer.EndHeader();
    const std::string path = (folder / name).string();
    writer.Save(path);
    return path;
}

// The tag of a record's first frame (see WriteTaggedIlda).
inline int TagOfFirstX(uint16_t x) {
    return (x >> 4) / 64;
}

}  // namespace vorix::testing
