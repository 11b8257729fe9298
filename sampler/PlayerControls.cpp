/*
 * Works out what the player's controls display, from plain values and, for the show list, from the
 * file system. The functions share no state and can be called in any order. ListShowFiles returns
 * full names, which ShowNameOf shortens for display.
 */
#include "sampler/PlayerControls.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/AsciiCase.h"

namespace vorix::sampler {

std::string VolumeLabel(int position) {
    return "Volume: " + std::to_string(position / 10) + "%";
}

std::string OffsetLabel(int position) {
    char text[48];
    // Dividing by 1000.0 keeps the fraction: position 25 is 1250 ms and gives 1.250.
    std::snprintf(text, sizeof text, "Audio Offset: %5.3fs", position * 50 / 1000.0);
    return text;
}

std::string LoadedOffsetLabel(int offsetMs) {
    return "Audio Offset:" + std::to_string(offsetMs) + "ms";
}

std::vector<DeviceTick> DeviceTicks(const std::vector<int>& streamMap, int selectedStream) {
    std::vector<DeviceTick> ticks;
    for (int stream : streamMap) {
        // Without the test for >= 0, a selection of -1 would equal the -1 of idle devices and tick
        // them all.
        const bool plays = selectedStream >= 0 && stream == selectedStream;
        ticks.push_back({plays, plays || stream < 0});
    }
    return ticks;
}

std::vector<std::string> ListShowFiles(const std::string& showFolder) {
    std::vector<std::string> files;
    if (showFolder.empty()) {
        return files;
    }
    const std::filesystem::path prefix(showFolder);
    // The argument is a prefix, not strictly a folder: "shows/a" searches "shows" for names
    // beginning with "a", while "shows/" takes them all.
    std::filesystem::path folder = prefix.has_filename() ? prefix.parent_path() : prefix;
    if (folder.empty()) {
        folder = ".";
    }
    std::error_code error;
    // A folder that cannot be opened gives an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().string();
        const bool regular = entry.is_regular_file(error);
        if (!regular || name.size() < 4 || ToLowerAscii(name.substr(name.size() - 4)) != ".ini") {
            continue;
        }
        const std::string full = (folder / entry.path().filename()).string();
        // The bare file name is compared as well, because a prefix such as "demo" yields
        // "./demo1.ini", which does not start with it.
        if (full.rfind(showFolder, 0) == 0 || prefix.filename().empty() ||
            entry.path().filename().string().rfind(prefix.filename().string(), 0) == 0) {
            files.push_back(full);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string ShowNameOf(const std::string& file) {
    std::string name = std::filesystem::path(file).filename().string();
    if (name.size() >= 4 && ToLowerAscii(name.substr(name.size() - 4)) == ".ini") {
        name.resize(name.size() - 4);
    }
    return name;
}

}  // namespace vorix::sampler
