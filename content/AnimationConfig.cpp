/*
 * Writes the names and settings of an animation set to an ini file and builds the set again from
 * such a file. Both directions share the key constants and SectionName, so a change to either
 * affects files already saved. The frames themselves are not stored: loading reads them again from
 * the named ILDA files, then lays the stored settings over what that reading left in the record.
 */
#include "content/AnimationConfig.h"

#include <cstdio>

#include "platform/IniBatch.h"
#include "platform/IniFile.h"
#include "platform/StoredPath.h"

namespace vorix::content {
namespace {

constexpr const char* kGlobal = "Global";
constexpr const char* kIniVersionKey = "Inifile_Version";
constexpr const char* kToolVersionKey = "Tool_Version";
// Both version numbers are only written; LoadAnimationConfig does not look at the Global section.
constexpr int kIniVersion = 1;
constexpr int kToolVersion = 138;
constexpr const char* kFileKey = "ILDA_File";
constexpr const char* kScanSpeedKey = "Scan_Speed";
constexpr const char* kFrameTimeKey = "Time_per_Frame";
constexpr const char* kPlaybackKey = "Playback_Mode";
constexpr const char* kLoadModeKey = "ILDA_Load_Mode";
constexpr const char* kCompressionKey = "Compression_Mode";

// Two digits at least: position 7 gives "Animation_07". The buffer has room for the ten letters
// and signs, five digits and the ending zero.
std::string SectionName(int position) {
    char name[16];
    std::snprintf(name, sizeof name, "Animation_%02d", position);
    return name;
}

// "%d" reading of a key; fallback when absent or not a number.
int ReadNumber(const IniDocument& document, const std::string& section, const char* key,
               int fallback) {
    const std::string* text = document.Find(section, key);
    int value = 0;
    return text != nullptr && ParseIniInt(*text, value) ? value : fallback;
}

}  // namespace

bool SaveAnimationConfig(const AnimationSet& set, const std::string& path) {
    IniFile file(path);
    return file.Update([&](IniBatch& batch) {
        batch.Set(kGlobal, kIniVersionKey, std::to_string(kIniVersion));
        batch.Set(kGlobal, kToolVersionKey, std::to_string(kToolVersion));
        for (int p = 0; p < kAnimationSlots; ++p) {
            const std::string section = SectionName(p);
            const AnimationRecord* r = set.AnimationAt(p);
            // A free position is written with an empty name, so a name left from an earlier save
            // cannot bring its animation back. Its other old keys may stay, since the loader skips
            // a section without a name.
            batch.Set(section, kFileKey, r == nullptr ? std::string() : r->sourceFile);
            if (r == nullptr) {
                continue;
            }
            batch.Set(section, kScanSpeedKey, std::to_string(r->scanSpeed));
            batch.Set(section, kFrameTimeKey, std::to_string(r->frameTime));
            batch.Set(section, kPlaybackKey, std::to_string(r->flags & kPlaybackModeMask));
            batch.Set(section, kLoadModeKey, std::to_string(r->paletteMode));
            batch.Set(section, kCompressionKey,
                      std::to_string((r->flags & kResolutionMask) >> kResolutionShift));
        }
    });
}

std::vector<std::string> LoadAnimationConfig(AnimationSet& set, const std::string& path,
                                             PaletteMode loadMode,
                                             const AnimationConfigProgress& progress) {
    const IniDocument document = IniDocument::Parse(IniFile(path).Text());
    const std::string folder = StoredFolderOf(path);
    std::vector<std::string> messages;
    // Old frames must not linger in the records the file leaves free.
    set.Clear();
    for (int j = 0; j < kAnimationSlots; ++j) {
        if (progress && j > 0) {
            // Section j is begun here, so j sections are done. Reporting at the top also covers
            // the free sections that leave the loop body early; the last report follows the loop.
            progress(j, kAnimationSlots);
        }
        const std::string section = SectionName(j);
        const std::string* name = document.Find(section, kFileKey);
        if (name == nullptr || name->empty()) {
            continue;
        }
        // A name that cannot be resolved is tried as it stands in the file.
        const std::string file = ResolveStoredPath(folder, *name).value_or(*name);
        IldaReport report = set.LoadAnimation(j, file, loadMode);
        messages.insert(messages.end(), report.messages.begin(), report.messages.end());
        AnimationRecord& r = set.record(j);
        // The divider of the image divides by the scan speed.
        const int scanSpeed = ReadNumber(document, section, kScanSpeedKey, r.scanSpeed);
        if (scanSpeed >= 1) {
            r.scanSpeed = scanSpeed;
        }
        r.frameTime = ReadNumber(document, section, kFrameTimeKey, r.frameTime);
        // This only records the stored mode; the frames have already been read with loadMode.
        r.paletteMode =
            static_cast<uint16_t>(ReadNumber(document, section, kLoadModeKey, r.paletteMode));
        const int playback = ReadNumber(document, section, kPlaybackKey, r.flags);
        const int resolution = ReadNumber(document, section, kCompressionKey, 0);
        // Each mask keeps its value within its own bits, so an out-of-range playback number cannot
        // change the resolution, nor the other way round.
        r.flags = static_cast<uint16_t>((playback & kPlaybackModeMask) |
                                        ((resolution << kResolutionShift) & kResolutionMask));
        set.Append(j);
    }
    if (progress) {
        progress(kAnimationSlots, kAnimationSlots);
    }
    return messages;
}

}  // namespace vorix::content
