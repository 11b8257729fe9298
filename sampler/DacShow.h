#pragma once
// Loading a sampler show for playback: the show file's text, the names in it taken relative to
// the show's folder, the sample streams opened, the audio loaded, the show and its windows
// reckoned, and which output device plays which stream with which extra geometry.
//
//   LoadedDacShow show = LoadDacShow(comboText, outputDevices, audio);
//   for (const std::string& message : show.messages) { tell the user, caption "Error" }
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devicelink/DeviceTable.h"
#include "platform/StoredPath.h"
#include "sampler/SampleStream.h"
#include "sampler/ShowAudio.h"

namespace vorix::sampler {

inline constexpr int kMaxShowStreams = 16;
// More projector sections than this are not read (a show names at most one per device).
inline constexpr int kMaxShowProjectors = 256;

// What one stream section says.
struct DacShowStreamText {
    std::string listText;   // "%i:%s@%s": number, friendly name, Device_ID (or Device_IP, or "?")
    std::string laserFile;  // as written
};

struct DacShowProjectorText {
    int sourceStream = 0;  // 1-based as written
    std::string deviceId;
    std::string friendlyName;
    int swapXy = 0;
    double sizeX = 1.0;
    double sizeY = 1.0;
};

// The show file's content, before any file is opened.
struct DacShowDescription {
    std::string audioFile;                   // as written, may be empty
    int audioOffsetMs = 0;                   // as written; in force only with audio
    std::vector<DacShowStreamText> streams;  // at most kMaxShowStreams
    std::vector<DacShowProjectorText> projectors;
};

// Parses the text of a show file. Pure; any text gives a description.
DacShowDescription ParseDacShow(std::string_view text);

// The show's time line in ms: the audio plays in show times [audioStart, audioEnd) (-1, -1
// without audio), the streams in [ildaStart, ildaEnd).
struct ShowWindows {
    int64_t showLength = 0;
    int64_t audioStart = -1;
    int64_t audioEnd = -1;
    int64_t ildaStart = 0;
    int64_t ildaEnd = 0;

    bool operator==(const ShowWindows&) const = default;
};

// The windows for a laser of laserLength, an audio of audioLength (0 = none) and the offset
// (positive: the audio starts first). Without streams the show lasts as long as the audio.
ShowWindows ComputeShowWindows(int64_t laserLength, int64_t audioLength, int64_t offsetMs,
                               bool anyStream);

// A name from a show file as a local path: backslashes are separators too, relative names are
// taken relative to showFolder, and a component missing under its exact name is the one entry
// of its folder that matches it without regard to case. nullopt for an empty name and for
// names with a drive letter ("C:...") or a network share ("\\server..."), which cannot be
// played here.
inline std::optional<std::string> ResolveShowName(const std::string& showFolder,
                                                  std::string_view name) {
    return ResolveStoredPath(showFolder, name);
}

// "Show.ini" for "Show", the name itself when it ends in ".ini" in any case.
std::string WithIniExtension(std::string name);

// The colour of the audio file's edit after a load.
enum class AudioLoadColour : uint8_t { kNormal, kYellow, kRed, kGreen };

struct AudioLoad {
    AudioLoadColour colour = AudioLoadColour::kYellow;
    int64_t lengthMs = 0;
    std::string openCommand;  // sent again when a show starts; empty without audio
};

// Closes the audio, opens path and reads its length: yellow for no name, red when it cannot be
// opened (length 0), green otherwise (a length that does not parse is 0).
AudioLoad LoadShowAudio(ShowAudio& audio, const std::string& path);

// An output device as the loader matches it to a projector section.
struct OutputDeviceText {
    DeviceHandle handle = 0;
    std::string identity;  // DeviceId text
    std::string name;      // friendly name text
};

struct ShowGeometryValues {
    int swapXy = 0;
    double sizeX = 1.0;
    double sizeY = 1.0;
};

struct LoadedStream {
    std::string listText;
    std::string laserFile;               // as written
    std::unique_ptr<SampleStream> file;  // null when it could not be opened or read
    int64_t lengthMs = 0;
};

struct LoadedDacShow {
    std::string showFile;   // with ".ini"; empty when no show was named
    std::string audioFile;  // resolved; empty without one
    AudioLoad audio;
    int64_t audioOffsetMs = 0;
    int64_t laserLength = 0;
    ShowWindows windows;
    std::vector<LoadedStream> streams;
    // Per output device, in the order given: the stream it plays (0-based, -1 none) and the
    // geometry the show adds for it.
    std::vector<int> streamMap;
    std::vector<ShowGeometryValues> geometry;
    std::vector<std::string> messages;  // caption "Error"
};

// Loads the show named by comboText for the output devices given. The audio is loaded through
// audio; messages says what could not be opened.
LoadedDacShow LoadDacShow(const std::string& comboText,
                          const std::vector<OutputDeviceText>& outputs, ShowAudio& audio);

// The show file's folder ("." for a bare name).
std::string ShowFolderOf(const std::string& showFile);

}  // namespace vorix::sampler
