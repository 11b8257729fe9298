/*
 * Turns the correction nodes of each channel into lookup tables. Nodes are first clamped into
 * local copies, then interpolated for every table index, and the hue tables of the first three
 * channels are finally interleaved. Everything is written to the bank obtained from BeginBuild and
 * made current by one Publish at the end.
 */
#include "devicelink/CorrectionTableRules.h"

#include <algorithm>

namespace vorix {
namespace {

constexpr int kCurveTop = 65535;
constexpr int kHueTop = 3600;
constexpr int kLevelTop = 255;

// Nodes of one channel copied with their count and coordinates inside their ranges.
struct ClampedNodes {
    // Sized for the hue nodes, whose limit of 50 also covers the 8 curve nodes.
    int x[kMaxHsvPoints];
    int y[kMaxHsvPoints];
    int count;
};

ClampedNodes Clamp(const int* x, const int* y, int count, int maxCount, int xTop, int yTop) {
    ClampedNodes nodes{};
    // At least two nodes are read even if the count is 0 or 1, so there is always one segment.
    nodes.count = std::clamp(count, 2, maxCount);
    for (int i = 0; i < nodes.count; ++i) {
        nodes.x[i] = std::clamp(x[i], 0, xTop);
        nodes.y[i] = std::clamp(y[i], 0, yTop);
    }
    return nodes;
}

}  // namespace

// Needs a count of at least 1, because the fallback reads the first and last node.
int InterpolateNodes(const int* x, const int* y, int count, int t) {
    for (int k = 0; k + 1 < count; ++k) {
        // The half-open test can only hold when x[k + 1] is greater than x[k], so the division
        // below never meets a zero width.
        if (x[k] <= t && t < x[k + 1]) {
            const double value = y[k] + static_cast<double>(y[k + 1] - y[k]) * (t - x[k]) /
                                            static_cast<double>(x[k + 1] - x[k]);
            return static_cast<int>(value);
        }
    }
    return t < x[0] ? y[0] : y[count - 1];
}

void RebuildCorrectionTables(ProjectorCorrection& correction) {
    CorrectionTables& tables = correction.tables.BeginBuild();
    for (int c = 0; c < kCorrectionChannels; ++c) {
        const ChannelCorrection& channel = correction.channel[c];
        ChannelTables& out = tables.channel[c];
        const ClampedNodes curve =
            Clamp(channel.curve_point_x, channel.curve_point_y, channel.curve_points,
                  kMaxCurvePoints, kCurveTop, kCurveTop);
        for (int j = 0; j < kCurveLutSize; ++j) {
            // Nodes (0, 0) and (65535, 65535) give an identity curve: j = 128 asks for 32768, gets
            // 32768 and stores 128.
            out.curve_lut[j] = static_cast<uint8_t>(
                InterpolateNodes(curve.x, curve.y, curve.count, j * 256) / 256);
        }
        const ClampedNodes hue = Clamp(channel.HSV_point_x, channel.HSV_point_y, channel.HSV_points,
                                       kMaxHsvPoints, kHueTop, kLevelTop);
        for (int h = 0; h < kHueTableSize; ++h) {
            out.hue_table[h] =
                static_cast<uint8_t>(InterpolateNodes(hue.x, hue.y, hue.count, h) & 0xFF);
        }
    }
    for (int h = 0; h < kHueTableSize; ++h) {
        for (int c = 0; c < 3; ++c) {
            tables.hue_rgb[h][c] = tables.channel[c].hue_table[h];
        }
        tables.hue_rgb[h][3] = 0;
    }
    // Must stay last, so that the bank becomes current only with all its tables filled.
    correction.tables.Publish();
}

}  // namespace vorix
