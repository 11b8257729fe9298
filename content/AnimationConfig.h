#pragma once
// The animations configuration file (.acf): a private-profile file naming the ILDA file and the
// settings of each position of the animation set.
//
//   [Global]       Inifile_Version=1, Tool_Version=138
//   [Animation_00] ILDA_File, Scan_Speed, Time_per_Frame, Playback_Mode, ILDA_Load_Mode,
//   ...            Compression_Mode (a free position has an empty ILDA_File only)
//   [Animation_63]
#include <functional>
#include <string>
#include <vector>

#include "content/AnimationSet.h"

namespace vorix::content {

inline constexpr const char* kAnimationConfigFilter = "Animations Configuration File|*.acf";
inline constexpr const char* kAnimationConfigExtension = "acf";

// Writes the Global keys and the 64 position sections into the file (other lines of an
// existing file stay). False when the file cannot be written.
bool SaveAnimationConfig(const AnimationSet& set, const std::string& path);

// Replaces the set by the file's: every record is freed first; each section j naming a file
// loads it into record j (names as stored files: relative to the .acf's folder, "\\" as "/",
// case-blind) with the given load mode and appends it to the order; its keys then replace the
// defaults (a scan speed below 1, or a value that is not a number, keeps the default). Returns
// the ILDA reader's messages in order. progress is told after each of the 64 sections.
using AnimationConfigProgress = std::function<void(int sectionsDone, int sections)>;
std::vector<std::string> LoadAnimationConfig(AnimationSet& set, const std::string& path,
                                             PaletteMode loadMode,
                                             const AnimationConfigProgress& progress = {});

}  // namespace vorix::content
