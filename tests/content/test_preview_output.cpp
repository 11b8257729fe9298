// "Preview on ILDA output": what reaches device 1 for each sequence of previews, ticks and
// unticks; whatever the preview lit ends dark.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/PreviewOutput.h"

namespace vorix::content {
namespace {

// Logs "frame D:COUNT@RATE" and "blank D".
class LoggingOutput final : public FrameOutputPort {
  public:
    uint32_t WriteFrame(DeviceHandle device, const LaserPoint*, uint32_t count,
                        uint32_t pointsPerSecond) override {
        log += "frame " + std::to_string(device) + ":" + std::to_string(count) + "@" +
               std::to_string(pointsPerSecond) + " ";
        return count;
    }
    void WaitFrameDone(DeviceHandle, uint32_t) override { log += "wait "; }
    void Blank(DeviceHandle device) override { log += "blank " + std::to_string(device) + " "; }
    std::string log;
};

// Steps: 't' tick, 'u' untick, 'f' preview a frame of 3 points at 12 kpps, 'n' preview
// without frames, 's' the page stops.
struct Case {
    const char* steps;
    const char* sent;
};

const Case kCases[] = {
    {"tf", "frame 1:3@12000 "},
    {"tn", "blank 1 "},
    {"f", ""},                             // unticked: nothing
    {"n", ""},                             //
    {"tfu", "frame 1:3@12000 blank 1 "},   // untick darkens what was lit
    {"tu", ""},                            // nothing lit: nothing to darken
    {"tfnu", "frame 1:3@12000 blank 1 "},  // already dark
    {"tfs", "frame 1:3@12000 blank 1 "},   // the page stops
    {"tfus", "frame 1:3@12000 blank 1 "},  // once dark, stays dark
    {"tfuf", "frame 1:3@12000 blank 1 "},  // unticked again: frames stay here
    {"tfutf", "frame 1:3@12000 blank 1 frame 1:3@12000 "},
    {"tt", ""},
    {"s", ""},
};

TEST(PreviewOutput, SendsWhatTheBoxAllowsAndDarkensWhatItLit) {
    const std::vector<LaserPoint> frame(3);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.steps);
        LoggingOutput output;
        PreviewOutput preview(output);
        for (const char* step = c.steps; *step != '\0'; ++step) {
            switch (*step) {
                case 't':
                    preview.SetEnabled(true);
                    break;
                case 'u':
                    preview.SetEnabled(false);
                    break;
                case 'f':
                    preview.Show(frame.data(), frame.size(), 12);
                    break;
                case 'n':
                    preview.Show(nullptr, 0, 12);
                    break;
                case 's':
                    preview.Stop();
                    break;
            }
        }
        EXPECT_EQ(output.log, c.sent);
    }
}

TEST(PreviewOutput, TheRateIsTheScanSpeedInThousandsOfPoints) {
    const struct {
        int32_t kpps;
        const char* sent;
    } cases[] = {
        {1, "frame 7:1@1000 "},
        {60, "frame 7:1@60000 "},
        {0, "frame 7:1@0 "},  // the device link raises it to its lowest rate
        {-5, "frame 7:1@0 "},
    };
    const LaserPoint point;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kpps);
        LoggingOutput output;
        PreviewOutput preview(output, 7);
        preview.SetEnabled(true);
        preview.Show(&point, 1, c.kpps);
        EXPECT_EQ(output.log, c.sent);
    }
}

}  // namespace
}  // namespace vorix::content
