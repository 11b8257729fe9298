/*
 * Converts between node values and pixels for the curve and hue editors, and computes the output
 * of a test colour. Drags must stay the inverse of the pixel functions, which the hit tests also
 * use, or a node would jump away from the mouse. Edits go straight into the channel's node arrays
 * and counts; the preview reads the record's finished tables instead, so moved nodes have no
 * effect there until the tables are rebuilt.
 */
#include "correction/NodeEditors.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorix::correction {
namespace {

constexpr int kCurveTop = 65535;
constexpr int kHueTop = 3600;
constexpr int kLevelTop = 255;
constexpr int kHitDistance = 5;

// A pixel formula's result as an int, limited first so that no conversion overflows.
int Whole(double value, int lo, int hi) {
    // A width of 10 makes the curve formulas divide by zero: 0 / 0 gives NaN, which std::clamp
    // would pass through, while infinities are caught by the limits.
    if (std::isnan(value)) {
        return lo;
    }
    return static_cast<int>(std::clamp(value, static_cast<double>(lo), static_cast<double>(hi)));
}

// The lowest index wins, so of several nodes on one spot, as SetCount leaves them, the first is
// picked.
template <typename PixelOf>
int NodeAt(const int* xs, const int* ys, int count, int px, int py, PixelOf pixelOf) {
    for (int i = 0; i < count; ++i) {
        const Pixel node = pixelOf(xs[i], ys[i]);
        if (std::abs(px - node.x) < kHitDistance && std::abs(py - node.y) < kHitDistance) {
            return i;
        }
    }
    return -1;
}

// Growing from 3 to 5 fills entries 3 and 4 with copies of entry 2; shrinking from 5 to 3 moves
// entry 4 into entry 2, so the graph keeps its end point.
void SetCount(int* xs, int* ys, int& count, int wanted, int most) {
    wanted = std::clamp(wanted, 2, most);
    const int old = std::clamp(count, 1, most);
    if (wanted > old) {
        for (int i = old; i < wanted; ++i) {
            xs[i] = xs[old - 1];
            ys[i] = ys[old - 1];
        }
    } else if (wanted < old) {
        xs[wanted - 1] = xs[old - 1];
        ys[wanted - 1] = ys[old - 1];
    }
    count = wanted;
}

}  // namespace

Pixel CurveNodePixel(int x, int y, int w, int h) {
    return {static_cast<int>(x * (w - 10) / 65535.0 + 5),
            static_cast<int>((h - 5) - y * (h - 10) / 65535.0)};
}

int CurveNodeAt(const ChannelCorrection& channel, int px, int py, int w, int h) {
    return NodeAt(channel.curve_point_x, channel.curve_point_y,
                  std::clamp(channel.curve_points, 0, kMaxCurvePoints), px, py,
                  [&](int x, int y) { return CurveNodePixel(x, y, w, h); });
}

void DragCurveNode(ChannelCorrection& channel, int node, int px, int py, int w, int h) {
    const int count = std::clamp(channel.curve_points, 2, kMaxCurvePoints);
    if (node < 0 || node >= count) {
        return;
    }
    const int input = Whole((px - 5) / ((w - 10) / 65535.0), -kCurveTop, 2 * kCurveTop);
    const int output = Whole((h - py - 5) / ((h - 10) / 65535.0), 0, kCurveTop);
    int* xs = channel.curve_point_x;
    if (node == 0) {
        xs[node] = 0;
    } else if (node == count - 1) {
        xs[node] = kCurveTop;
    } else {
        // std::clamp needs a lower bound no higher than the upper one; the max ensures that even
        // if the neighbours are out of order.
        xs[node] = std::clamp(input, xs[node - 1], std::max(xs[node - 1], xs[node + 1]));
    }
    channel.curve_point_y[node] = output;
}

void SetCurveNodeCount(ChannelCorrection& channel, int count) {
    SetCount(channel.curve_point_x, channel.curve_point_y, channel.curve_points, count,
             kMaxCurvePoints);
}

Pixel HueNodePixel(int x, int y, int w, int h) {
    const int graph = w - 9;
    return {graph * (kHueTop - x) / kHueTop + 5, (h - 60) - y * (h - 65) / kLevelTop};
}

int HueNodeAt(const ChannelCorrection& channel, int px, int py, int w, int h) {
    return NodeAt(channel.HSV_point_x, channel.HSV_point_y,
                  std::clamp(channel.HSV_points, 0, kMaxHsvPoints), px, py,
                  [&](int x, int y) { return HueNodePixel(x, y, w, h); });
}

void DragHueNode(ChannelCorrection& channel, int& selected, int px, int py, int w, int h) {
    const int count = std::clamp(channel.HSV_points, 2, kMaxHsvPoints);
    const int graph = std::max(w - 9, 1);
    // The division yields whole degrees before the factor 10, so a drag moves the hue in steps of
    // 10: with w = 369, px 275 gives 3600 - 10 * 270 = 900.
    const int hue = std::clamp(kHueTop - 10 * ((px - 5) * 360 / graph), 0, kHueTop);
    const int level = std::clamp(((h - 60) - py) * kLevelTop / std::max(h - 65, 1), 0, kLevelTop);
    int* xs = channel.HSV_point_x;
    int* ys = channel.HSV_point_y;
    for (int pass = 0; pass < count - 1; ++pass) {
        for (int j = 0; j + 1 < count; ++j) {
            // Equal hues are not swapped, so nodes lying on one another keep their order and the
            // selection does not jump between them.
            if (xs[j] > xs[j + 1]) {
                std::swap(xs[j], xs[j + 1]);
                std::swap(ys[j], ys[j + 1]);
                if (selected == j) {
                    selected = j + 1;
                } else if (selected == j + 1) {
                    selected = j;
                }
            }
        }
    }
    if (selected < 0 || selected >= count) {
        return;
    }
    if (selected != 0 && selected != count - 1) {
        xs[selected] = hue;
    }
    ys[selected] = level;
}

void SetHueNodeCount(ChannelCorrection& channel, int count) {
    SetCount(channel.HSV_point_x, channel.HSV_point_y, channel.HSV_points, count, kMaxHsvPoints);
}

TestColourPreview PreviewTestColour(const ProjectorCorrection& record, int red, int green,
                                    int blue) {
    TestColourPreview p;
    p.r = red / 255.0;
    p.g = green / 255.0;
    p.b = blue / 255.0;
    const double mn = std::min({p.r, p.g, p.b});
    const double mx = std::max({p.r, p.g, p.b});
    if (mn != mx) {
        p.hasHue = true;
        const double range = mx - mn;
        // When two components share the maximum, the later branch replaces the earlier result with
        // the same hue: yellow gives 60 both ways; magenta gives -60, then 300.
        if (mx == p.r) {
            p.hueDegrees = (p.g - p.b) / range * 60.0;
        }
        if (mx == p.g) {
            p.hueDegrees = ((p.b - p.r) / range + 2.0) * 60.0;
        }
        if (mx == p.b) {
            p.hueDegrees = ((p.r - p.g) / range + 4.0) * 60.0;
        }
        if (p.hueDegrees < 0.0) {
            p.hueDegrees += 360.0;
        }
    }
    p.saturation = mx != 0.0 ? (mx - mn) / mx : 0.0;
    p.value = mx;
    const HeldTables held(record.tables);
    const int index = p.hasHue ? std::clamp(static_cast<int>(p.hueDegrees * 10.0), 0, 3599) : -1;
    for (int c = 0; c < kCorrectionChannels; ++c) {
        // Without a hue the profile takes no part, as in the output transform.
        const double f = index < 0 ? 0.0 : held.tables().channel[c].hue_table[index] / 255.0;
        const double d = record.channel[c].HSV_saturation_damping;
        // f is the profile's share, and only the rest is damped: with f = 0.2, saturation 0.5, d =
        // 1 and value 1, the result is 0.8 * 0.5 + 0.2 = 0.6 of full output.
        const double out = ((1.0 - f) * (1.0 - p.saturation) * d + f) * p.value * 65535.0;
        p.output[c] = Whole(out, 0, 65535);
    }
    return p;
}

}  // namespace vorix::correction
