/*
 * Turns a show file into everything playback needs. LoadDacShow first has ParseDacShow reduce the
 * text to plain strings and numbers, then loads the audio, opens the streams, works out the time
 * line and finally matches projector sections to output devices. The time line comes after both
 * loads because it needs the audio length and the longest laser length. A file that cannot be
 * opened does not stop the load: it leaves a colour, a message or a null file, and the remaining
 * steps go on.
 */
#include "sampler/DacShow.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/AsciiCase.h"
#include "platform/IniFile.h"
#include "platform/StoredPath.h"

namespace vorix::sampler {
namespace {

// A missing key and a key with no text both come back as an empty string, so callers treat the two
// alike.
std::string Value(const IniDocument& document, std::string_view section, std::string_view key) {
    const std::string* value = document.Find(section, key);
    return value != nullptr ? *value : std::string();
}

int IntValue(const IniDocument& document, std::string_view section, std::string_view key,
             int fallback) {
    // The fallback serves for a missing key and for text that does not parse. The parsed value is
    // returned only after ParseIniInt reports success, so whatever a failed parse leaves in it is
    // dropped.
    int value = fallback;
    const std::string* text = document.Find(section, key);
    if (text == nullptr || !ParseIniInt(*text, value)) {
        return fallback;
    }
    return value;
}

double FloatValue(const IniDocument& document, std::string_view section, std::string_view key,
                  double fallback) {
    // The number is read in float precision and only then widened, so 0.1 in the file becomes
    // about 0.1000000015 as a double.
    float value = 0.0f;
    const std::string* text = document.Find(section, key);
    if (text == nullptr || !ParseIniFloat(*text, value)) {
        return fallback;
    }
    return value;
}

std::string Numbered(const char* prefix, int n) {
    char name[32];
    // The number is padded to two digits at least: 3 gives "Stream_03", while 100 gives
    // "Projector_100".
    std::snprintf(name, sizeof name, "%s_%02d", prefix, n);
    return name;
}

std::string Format(const char* pattern, const std::string& text) {
    std::string out(pattern);
    // The pattern must contain "%s": without it find returns npos and replace throws
    // std::out_of_range. The text is inserted as data, so a percent sign in a file name has no
    // effect.
    out.replace(out.find("%s"), 2, text);
    return out;
}

}  // namespace

DacShowDescription ParseDacShow(std::string_view text) {
    const IniDocument document = IniDocument::Parse(text);
    DacShowDescription show;
    show.audioFile = Value(document, "Show", "Audio_File");
    show.audioOffsetMs = IntValue(document, "Show", "Audio_Offset", 0);
    // A count outside the limits is pulled in rather than refused: 40 streams become 16, and -1
    // becomes 0, which skips the loop.
    const int streams =
        std::clamp(IntValue(document, "Show", "Number_Of_Streams", 0), 0, kMaxShowStreams);
    const int projectors =
        std::clamp(IntValue(document, "Show", "Number_Of_Projectors", 0), 0, kMaxShowProjectors);
    // Each number up to the count gives an entry, even when its section is missing; stream 2
    // without a section is listed as "2:@?". So stream s sits at index s - 1, which the
    // projectors' Source_Stream numbers rely on.
    for (int s = 1; s <= streams; ++s) {
        const std::string section = Numbered("Stream", s);
        std::string device = Value(document, section, "Device_ID");
        if (device.empty()) {
            device = Value(document, section, "Device_IP");
        }
        if (device.empty()) {
            device = "?";
        }
        DacShowStreamText stream;
        stream.listText = std::to_string(s) + ":" +
                          Value(document, section, "Device_Friendly_Name") + "@" + device;
        stream.laserFile = Value(document, section, "Laser_File");
        show.streams.push_back(std::move(stream));
    }
    for (int p = 1; p <= projectors; ++p) {
        const std::string section = Numbered("Projector", p);
        DacShowProjectorText projector;
        // A projector without a source gets 0, which LoadDacShow skips because stream numbers
        // begin at 1.
        projector.sourceStream = IntValue(document, section, "Source_Stream", 0);
        projector.deviceId = Value(document, section, "Device_ID");
        projector.friendlyName = Value(document, section, "Device_Friendly_Name");
        projector.swapXy = IntValue(document, section, "geo_swap_xy", 0);
        projector.sizeX = FloatValue(document, section, "geo_size_x", 1.0);
        projector.sizeY = FloatValue(document, section, "geo_size_y", 1.0);
        show.projectors.push_back(std::move(projector));
    }
    return show;
}

ShowWindows ComputeShowWindows(int64_t laserLength, int64_t audioLength, int64_t offsetMs,
                               bool anyStream) {
    ShowWindows w;
    w.showLength = anyStream ? laserLength : audioLength;
    // LoadDacShow passes offset 0 when there is no audio length, so from there the streams' window
    // is [0, showLength).
    if (audioLength <= 0) {
        w.ildaStart = offsetMs;
        w.ildaEnd = w.showLength;
    } else if (offsetMs < 0) {
        // A negative offset delays the audio. With laser 8000, audio 10000 and offset -2000 the
        // audio plays in [2000, 12000), the streams in [0, 8000), and the show lasts 12000.
        w.audioStart = -offsetMs;
        w.audioEnd = audioLength - offsetMs;
        w.ildaStart = 0;
        w.ildaEnd = laserLength;
        w.showLength = std::max(laserLength, w.audioEnd);
    } else {
        w.audioStart = 0;
        w.audioEnd = audioLength;
        w.ildaStart = offsetMs;
        w.ildaEnd = laserLength + offsetMs;
        w.showLength = std::max(laserLength, w.ildaEnd);
    }
    return w;
}

std::string WithIniExtension(std::string name) {
    // The length is tested first because size() - 4 would wrap around for a shorter name.
    // "Show.INI" stays as it is; "Show.txt" becomes "Show.txt.ini".
    if (name.size() < 4 || ToLowerAscii(name.substr(name.size() - 4)) != ".ini") {
        name += ".ini";
    }
    return name;
}

std::string ShowFolderOf(const std::string& showFile) {
    return StoredFolderOf(showFile);
}

AudioLoad LoadShowAudio(ShowAudio& audio, const std::string& path) {
    AudioLoad load;
    if (path.empty()) {
        load.colour = AudioLoadColour::kYellow;
        return load;
    }
    const std::string alias = kShowAudioAlias;
    // The alias must be free before it can be opened again. The result is ignored, so a load with
    // nothing open simply goes on.
    audio.Send("close " + alias);
    const std::string open = "open \"" + path + "\" alias " + alias + " type MPEGVideo";
    // A quote inside the path would end the quoted name early and change the command, so such a
    // path is never sent and counts as a failed open.
    if (path.find('"') != std::string::npos || audio.Send(open) != AudioResult::kOk) {
        load.colour = AudioLoadColour::kRed;
        return load;
    }
    // The unit has to be set before the length is asked for, since the reply comes in the current
    // time format.
    audio.Send("set " + alias + " time format milliseconds");
    std::string reply;
    audio.Send("status " + alias + " length", &reply);
    int length = 0;
    // A length of 0 still counts as an opened file, green and with its open command, but
    // LoadDacShow then applies no offset and gives the audio no window.
    load.lengthMs = ParseIniInt(reply, length) && length > 0 ? length : 0;
    load.openCommand = open;
    load.colour = AudioLoadColour::kGreen;
    return load;
}

LoadedDacShow LoadDacShow(const std::string& comboText,
                          const std::vector<OutputDeviceText>& outputs, ShowAudio& audio) {
    LoadedDacShow show;
    // Both lists are sized before the early return, so there is one entry per output even when no
    // show is named.
    show.streamMap.assign(outputs.size(), -1);
    show.geometry.assign(outputs.size(), ShowGeometryValues{});
    if (comboText.empty()) {
        return show;
    }
    show.showFile = WithIniExtension(comboText);
    const std::string folder = ShowFolderOf(show.showFile);
    const DacShowDescription description = ParseDacShow(IniFile(show.showFile).Text());

    if (!description.audioFile.empty()) {
        const std::optional<std::string> path = ResolveShowName(folder, description.audioFile);
        // A name that cannot be resolved is kept as written and marked red without any command
        // being sent.
        show.audioFile = path.value_or(description.audioFile);
        show.audio = path ? LoadShowAudio(audio, *path) : AudioLoad{AudioLoadColour::kRed, 0, {}};
    } else {
        show.audio = LoadShowAudio(audio, {});
    }
    if (show.audio.lengthMs > 0) {
        show.audioOffsetMs = description.audioOffsetMs;
    }

    for (const DacShowStreamText& text : description.streams) {
        LoadedStream stream;
        stream.listText = text.listText;
        stream.laserFile = text.laserFile;
        const std::optional<std::string> path = ResolveShowName(folder, text.laserFile);
        auto file = std::make_unique<SampleStream>();
        const SampleStreamOpen opened = path ? file->Open(*path) : SampleStreamOpen::kCannotOpen;
        // A stream that fails still gets its entry below, with a null file and length 0. Dropping
        // it would shift the later streams and break the projectors' numbering.
        if (opened == SampleStreamOpen::kCannotOpen) {
            show.messages.push_back(Format("Can not open frame file %s!", text.laserFile));
        } else if (opened == SampleStreamOpen::kUnknownFormat) {
            show.messages.push_back(Format("Frame file %s: unknown format!", text.laserFile));
        } else {
            stream.lengthMs = file->lengthMs();
            show.laserLength = std::max(show.laserLength, stream.lengthMs);
            stream.file = std::move(file);
        }
        show.streams.push_back(std::move(stream));
    }

    show.windows = ComputeShowWindows(show.laserLength, show.audio.lengthMs, show.audioOffsetMs,
                                      !show.streams.empty());

    const int streams = static_cast<int>(show.streams.size());
    for (const DacShowProjectorText& projector : description.projectors) {
        if (projector.sourceStream < 1 || projector.sourceStream > streams) {
            continue;
        }
        // outputs.size() stands for "no match yet" and also ends the loops, so the first matching
        // device wins. The identity is tried on all outputs before the friendly name is
        // considered, so a name never beats an identity match.
        size_t found = outputs.size();
        if (!projector.deviceId.empty()) {
            for (size_t d = 0; d < outputs.size() && found == outputs.size(); ++d) {
                if (outputs[d].identity == projector.deviceId) {
                    found = d;
                }
            }
        }
        if (found == outputs.size() && !projector.friendlyName.empty()) {
            for (size_t d = 0; d < outputs.size() && found == outputs.size(); ++d) {
                if (outputs[d].name == projector.friendlyName) {
                    found = d;
                }
            }
        }
        if (found == outputs.size()) {
            continue;
        }
        // Source_Stream 3 is stored as 2. When two sections match the same device, the later one
        // replaces the earlier one's stream and geometry.
        show.streamMap[found] = projector.sourceStream - 1;
        show.geometry[found] = {projector.swapXy, projector.sizeX, projector.sizeY};
    }
    return show;
}

}  // namespace vorix::sampler
