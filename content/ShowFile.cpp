/*
 * Turns the text of a show file into settings, using a default wherever a key is absent or
 * unusable. The text is parsed once into an IniDocument; the "Show" section is read first because
 * its projector count and offset steer the loop that builds one track per projector. The small
 * readers above that loop separate a missing or malformed value from a usable one.
 */
#include "content/ShowFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/IniFile.h"

namespace vorix::content {

namespace {

const std::string* Find(const IniDocument& document, std::string_view section,
                        std::string_view key) {
    return document.Find(section, key);
}

// False when the key is absent or its text does not parse, so a caller can tell a given 0 from no
// value.
bool ReadInt(const IniDocument& document, std::string_view section, std::string_view key,
             int& value) {
    const std::string* text = Find(document, section, key);
    return text != nullptr && ParseIniInt(*text, value);
}

// A decimal number with fraction in double precision (29.97 stays 29.97); NaN when the text
// does not start with one.
double ReadFraction(std::string_view text) {
    float check = 0.0f;
    if (!ParseIniFloat(text, check)) {
        return std::nan("");
    }
    // from_chars does not skip leading blanks, so the number's start is found first; text of
    // blanks alone gives an empty range and NaN.
    const size_t start = text.find_first_not_of(" \t");
    double value = 0.0;
    const char* first = text.data() + (start == std::string_view::npos ? text.size() : start);
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    return error == std::errc() && end != first ? value : std::nan("");
}

}  // namespace

ShowFileSettings ParseShowFile(std::string_view text, double sliderFps) {
    const IniDocument document = IniDocument::Parse(text);
    ShowFileSettings settings;
    if (const std::string* audio = Find(document, "Show", "Audio_File")) {
        settings.audioFile = *audio;
    }
    int projectors = 1;
    ReadInt(document, "Show", "Number_Of_Projectors", projectors);
    // The clamp bounds the loop below whatever the file says: 0 gives one track, 40 gives 16.
    settings.projectors = std::clamp(projectors, 1, kMaxShowProjectors);
    int showOffset = 0;
    ReadInt(document, "Show", "Offset", showOffset);
    for (int p = 1; p <= settings.projectors; ++p) {
        char section[32];
        std::snprintf(section, sizeof section, "Projector_%02d", p);
        ShowFileProjector track;
        // Set before the keys are read, so a projector without a section still gets a track at the
        // slider's speed.
        track.framesPerSecond = sliderFps;
        if (const std::string* file = Find(document, section, "Frame_File")) {
            track.frameFile = *file;
        }
        int offset = 0;
        // The show offset applies only to projectors that name an offset of their own.
        if (ReadInt(document, section, "Offset", offset)) {
            // Widened before adding, so two large int offsets cannot overflow. With a show offset
            // of -200, an own offset of 500 gives 300.
            track.offsetMs = static_cast<int64_t>(offset) + showOffset;
        }
        int scan = 0;
        if (ReadInt(document, section, "Scan_Speed", scan)) {
            track.scanSpeed = std::max(scan, 0);
        }
        if (const std::string* fpsText = Find(document, section, "Frames_Per_Second")) {
            const double fps = ReadFraction(*fpsText);
            // from_chars also accepts "inf" and "nan", hence the finite test. 0 passes on purpose:
            // it selects natural frame durations in AssignIldaStartTimes.
            if (std::isfinite(fps) && fps >= 0.0) {
                track.framesPerSecond = fps;
            }
        }
        settings.tracks.push_back(std::move(track));
    }
    return settings;
}

}  // namespace vorix::content
