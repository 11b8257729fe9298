#pragma once
// The animation image as files: a .set file of the whole set, the older .set layout read back
// into the set, one SD card image per animation, and the first frame of an SD card image.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "content/AnimationImage.h"
#include "content/AnimationSet.h"

namespace vorix::content {

inline constexpr const char* kSetFileFilter = "Setup File|*.set";
inline constexpr const char* kSdCardFileFilter = "SD Card File|*.*";

// What an operation ended with: empty message = done.
struct ImageFileResult {
    bool done = false;
    std::string message;  // the refusal, for a box captioned "Error"
};

// The whole image into the file (created or replaced whole); refused over kImageFileLimit.
ImageFileResult SaveAnimationImage(AnimationSet& set, const std::string& path);

// One animation of the older layout, as read.
struct OlderImageAnimation {
    uint16_t dmxValue = 0;
    uint16_t divider = 0;
    uint16_t frameTime = 0;
    uint16_t flags = 0;
    std::vector<std::vector<LaserPoint>> frames;
};

// Reads the older layout: count c at 4, entries of 14 bytes from 6, frame tables and 6-byte
// points at absolute offsets; X and Y = X12, Y12 x 16, colours = 7-bit value << 9. Refuses
// (message, nothing returned) an image written by SaveAnimationImage, more than 64 animations or
// 32 frames, a divider of 0 or above 28000, and tables or points outside the bytes.
struct OlderImage {
    std::vector<OlderImageAnimation> animations;
    std::string refusal;  // empty when read
};
OlderImage ParseOlderImage(const uint8_t* bytes, size_t length);

// "Load from file": the set becomes the file's animations, positions 0..c-1 holding records
// 0..c-1 and every other record freed; a refused file leaves the set unchanged.
ImageFileResult LoadAnimationImage(AnimationSet& set, const std::string& path);

// "Save SD Card": the single-animation image of each position k into folder + "%03d" (created
// or replaced whole; one that cannot be written is skipped). Refused, nothing written, when an
// image exceeds kSdImageLimit (naming each such animation).
struct SdImagesResult {
    std::vector<std::string> written;
    std::string refusal;
};
SdImagesResult SaveSdImages(AnimationSet& set, const std::string& folder);

// "Load SD Card": frame 0 of the first animation of an SD card image, every point decoded as
// resolution 0 with X = X12 x 16 and Y = Y12 x 16. Refuses files over kSdImageLimit, without
// the image magic, without a frame, or with tables or points outside the file.
struct SdImageFrame {
    bool read = false;  // false: not opened, or refused
    std::vector<LaserPoint> points;
    std::string refusal;  // empty when read
};
SdImageFrame ParseSdImage(const uint8_t* bytes, size_t length);
SdImageFrame ShowSdImage(const std::string& path);

// The file name of position k in a folder: folder + "/" + "%03d".
std::string SdImageName(const std::string& folder, int position);

}  // namespace vorix::content
