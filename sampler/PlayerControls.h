#pragma once
// What the Player page shows for its controls, as plain functions: labels, the output devices'
// ticks for a selected stream, and the show list of the show folder.
#include <string>
#include <vector>

namespace vorix::sampler {

// "Volume: 100%" for position 1000.
std::string VolumeLabel(int position);
// "Audio Offset: 1.250s" while the track bar moves (position in 50 ms steps).
std::string OffsetLabel(int position);
// "Audio Offset:1250ms" after a load.
std::string LoadedOffsetLabel(int offsetMs);

// Per output device with streamMap entry (-1 none), for the stream selected in the list:
// ticked when it plays that stream, enabled when it plays that stream or none.
struct DeviceTick {
    bool ticked = false;
    bool enabled = false;
};
std::vector<DeviceTick> DeviceTicks(const std::vector<int>& streamMap, int selectedStream);

// The show files of the show folder: every regular file whose full name starts with the
// folder prefix and ends in ".ini" (any case), full names, sorted.
std::vector<std::string> ListShowFiles(const std::string& showFolder);

// A show file's name as the web control lists it: without folder and extension.
std::string ShowNameOf(const std::string& file);

}  // namespace vorix::sampler
