#pragma once
// The animation image: the layout in which the animation set leaves the program, for the
// device's animation memory, a .set file, or one SD card file per animation.
//
//   0   magic 0x12340001          4  offset of the palette (18)
//   8   offset of the settings    12 offset of the animation table    16 number of animations
//   18  palette (768: table A)    then settings (110), animation table (14 each), frame
//   table (6 each), point data; all offsets absolute, all numbers little-endian.
//
// A single-animation image (an SD card file) has no palette and no settings, flags 0 and its
// points at resolution 0.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "content/AnimationSet.h"

namespace vorix::content {

inline constexpr uint32_t kAnimationImageMagic = 0x12340001;
inline constexpr size_t kImageHeaderBytes = 18;
inline constexpr size_t kImagePaletteBytes = 768;
inline constexpr size_t kImageSettingsBytes = 110;
inline constexpr size_t kImageEntryBytes = 14;
inline constexpr size_t kImageFrameEntryBytes = 6;
inline constexpr uint32_t kDividerClock = 28000000;

// The whole image (which = kWholeSet) or the animation at one position.
inline constexpr int kWholeSet = -1;

// Limits: a .set file, the device's animation area, the working area of the point data, and
// an SD card image.
inline constexpr size_t kImageFileLimit = 262144;
inline constexpr size_t kImageDeviceLimit = 389120;
inline constexpr size_t kImagePointDataLimit = 262144;
inline constexpr size_t kSdImageLimit = 20480;

struct AnimationImage {
    std::vector<uint8_t> bytes;
    size_t pointBytes = 0;  // of which point data
};

// Builds the image of the set (which = kWholeSet) or of the animation at position which; each
// animation's DMX value (position x 255 / n) is stored in its record as well.
AnimationImage BuildAnimationImage(AnimationSet& set, int which);

// Empty when the image fits limit and its point data the working area; otherwise the message
// that refuses it, naming the size and the limit.
std::string ImageSizeRefusal(const AnimationImage& image, size_t limit);

// The entry of the 256-colour table A nearest to the colour: the smallest largest-component
// difference, the lowest entry on ties.
uint8_t NearestPaletteIndex(uint8_t red, uint8_t green, uint8_t blue);

// The clock divider of a scan speed in kpps (10 gives 2800); 0 for speeds below 1.
uint16_t ClockDivider(int32_t scanSpeed);

// Appends one point in the given resolution (6, 5, 4 or 3 bytes).
void AppendImagePoint(std::vector<uint8_t>& out, const LaserPoint& point,
                      PointResolution resolution);

}  // namespace vorix::content
