#pragma once
// The ILDA file reader: frames of formats 0, 1 and 5, palettes (format 2) and true-colour
// tables (format 3), for a show track (coded into FrameBlocks) or a device animation (at most 32
// frames of points).
//
//   IldaReport report = ReadIlda(timeline, "/shows/a.ild");
//   for (const std::string& m : report.messages) { box with the application's title }
//
// A problem stops the reading with a message; the frames delivered before it remain.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "content/AnimationRecord.h"
#include "content/IldaPalettes.h"
#include "content/ShowTimeline.h"
#include "devicelink/LaserPoint.h"

namespace vorix::content {

// The reader's work area: one frame's records, one true-colour table.
inline constexpr size_t kIldaWorkAreaBytes = 50000;

inline constexpr const char* kIldaBadPaletteMessage =
    "ILDA color palette: illegal number of colors!";
inline constexpr const char* kIldaTableMismatchMessage =
    "Different number of points in RGB- and data-frame!";
inline constexpr const char* kIldaUnknownFormatMessage = "ILDA file: unknown format code!";
inline constexpr const char* kIldaTooManyFramesMessage = "Too many frames in file!";

struct IldaReport {
    bool opened = false;
    std::vector<std::string> messages;
    std::array<int32_t, 6> headers{};  // headers read per format code 0..5 (code 4 refused)
    int32_t frames = 0;                // point frames read whole (end-of-file headers aside)
    int64_t points = 0;                // their points
    int32_t palettes = 0;              // format-2 palettes taken
    int32_t trueColourTables = 0;      // format-3 tables taken
    uint64_t bytesRead = 0;            // of the file so far
};

// Receives each frame; returns false to stop the reading (after adding its message).
class IldaFrameSink {
  public:
    virtual ~IldaFrameSink() = default;
    virtual bool Frame(const LaserPoint* points, size_t count, IldaReport& report) = 0;
};

// Reads the file, frames no larger than maxFramePoints (a larger one stops the reading with a
// message naming it and the limit). A file that cannot be opened reads nothing, silently.
IldaReport ReadIldaFrames(const std::string& path, PaletteMode mode, size_t maxFramePoints,
                          IldaFrameSink& sink);

// Told after each frame taken, with the report so far; false stops the reading there, silently.
using IldaFrameProgress = std::function<bool(const IldaReport& report)>;

// For the show player: the track's frames are replaced by the file's, coded, with start time 0
// and the in-memory bit, table B palette. More than kMaxShowFrames frames refuse the file.
IldaReport ReadIlda(ShowTimeline& timeline, const std::string& path,
                    const IldaFrameProgress& progress = {});

// For a device animation: at most 32 frames kept; more give kIldaTooManyFramesMessage.
IldaReport ReadIlda(const std::string& path, AnimationRecord& record, PaletteMode mode);

}  // namespace vorix::content
