#pragma once
// The frame show file's keys: section "Show" (audio, projector count, show offset) and one
// section "Projector_%02d" per projector (frame file, offset, scan speed, frames per second).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorix::content {

// Projector tracks a show can have; later sections are not read.
inline constexpr int kMaxShowProjectors = 16;

struct ShowFileProjector {
    std::string frameFile;          // as written; empty when absent
    int64_t offsetMs = 0;           // its "Offset" plus the show's, or 0 without one
    int32_t scanSpeed = 0;          // negative or unreadable: 0
    double framesPerSecond = 25.0;  // the slider's value unless a finite value >= 0 is given
};

struct ShowFileSettings {
    std::string audioFile;                  // as written
    int32_t projectors = 1;                 // 1..16: below 1 is taken as 1, above 16 as 16
    std::vector<ShowFileProjector> tracks;  // projectors entries
};

// Reads the show file's text; sliderFps is the frame playback speed slider's value. Any text
// gives settings.
ShowFileSettings ParseShowFile(std::string_view text, double sliderFps);

}  // namespace vorix::content
