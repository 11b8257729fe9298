#pragma once
// The ILDA page's frame preview drawn into a plain RGB buffer (the page blits it into Image1):
// each point's pixel is X × width / 65,535 and Y × height / 65,535 (truncated); a lit point's
// segment runs from the previous point's pixel (the first from (0, 0)) to its own in the
// colour of its high bytes; a blanked point (all three high bytes 0) is a grey segment from
// (x + 1, y + 1), a dot. With "show points" two more lines mark each segment, from
// (start x − 1, start y − 1) to (x + 1, y + 1) and from (start x − 1, start y + 1) to
// (x + 1, y − 1), in the segment's colour and drawn before it.
//
// Lines are drawn as the window system's pen draws them: every pixel from the start up to, but
// not including, the end (the next segment starts there). Pixels outside the buffer are
// dropped.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devicelink/LaserPoint.h"

namespace vorix::content {

inline constexpr int kPreviewWidth = 313;
inline constexpr int kPreviewHeight = 289;

struct PreviewRgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    bool operator==(const PreviewRgb&) const = default;
};

inline constexpr PreviewRgb kPreviewBlankedGrey{128, 128, 128};

// Row-major pixels, three bytes each (red, green, blue), rows without padding.
class PreviewImage {
  public:
    PreviewImage(int width = kPreviewWidth, int height = kPreviewHeight);

    int width() const { return width_; }
    int height() const { return height_; }
    const uint8_t* data() const { return pixels_.data(); }
    size_t bytesPerLine() const { return static_cast<size_t>(width_) * 3; }

    PreviewRgb Pixel(int x, int y) const;
    // Sets a pixel; nothing outside the image.
    void Plot(int x, int y, PreviewRgb colour);
    void Fill(PreviewRgb colour);

  private:
    int width_;
    int height_;
    std::vector<uint8_t> pixels_;
};

// Fills the image black and draws count points on it as described above. Never allocates.
void DrawPreviewFrame(PreviewImage& image, const LaserPoint* points, size_t count, bool showPoints);

// A line from (x0, y0) towards (x1, y1), the end pixel left out.
void DrawPenLine(PreviewImage& image, int x0, int y0, int x1, int y1, PreviewRgb colour);

}  // namespace vorix::content
