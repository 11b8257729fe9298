#pragma once
// The sampler's live display without a window: the recorder's statistics text of the memo, and
// the preview of the newest samples (the recorder's capture, or what the player just sent to an
// output device), drawn into a plain image that the page shows.
#include <cstdint>
#include <string>
#include <vector>

#include "devicelink/DeviceSlot.h"
#include "devicelink/SampleRing.h"

namespace vorix::sampler {

// "off", "2k low", "2k high", "4k low", "4k high", "8k low", "8k high", "16k low", "32k low".
struct PreviewMode {
    uint32_t span = 0;  // samples before the write position; 0 = off
    bool low = false;   // every sixth sample only
};
inline constexpr const char* kPreviewModeNames[] = {
    "off", "2k low", "2k high", "4k low", "4k high", "8k low", "8k high", "16k low", "32k low"};
PreviewMode PreviewModeAt(int index);
inline constexpr int kPreviewModeOnStart = 3;    // "4k low"
inline constexpr int kPreviewModeRecording = 1;  // "2k low"

// 0x00RRGGBB pixels, row by row.
struct PreviewImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    void Clear(int w, int h) {
        width = w;
        height = h;
        pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    }
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The memo text of a capturing recorder's ring; elapsedMs since the recording start.
std::string MemoText(const SampleRing& ring, uint32_t elapsedMs);

// Black, then the span of newest samples: oldest faint, newest in full colour, X mirrored,
// lines only between two lit samples (a weighted colour above 20).
void DrawPreview(const SampleRing& ring, PreviewMode mode, PreviewImage& image);

// The player's preview of an output device; the caller holds the slot's frame mutex. While a
// pause loop is set: the whole loop at full brightness. Otherwise the span of samples just sent
// (before the read position, at most kOutputPreviewSpanLimit of them: older ones are already
// overwritten by the refill), weighted and stepped like the recorder's. "off": black.
inline constexpr uint32_t kOutputPreviewSpanLimit = 8000;
void DrawOutputPreview(const SlotSampleRings& rings, PreviewMode mode, PreviewImage& image);

}  // namespace vorix::sampler
