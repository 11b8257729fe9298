#pragma once
// The two node editors of the Color Mapping tab as pixel arithmetic on a channel's nodes: the
// characteristic curve (input 0..65535 left to right, output bottom to top) and the hue
// profile (hue 3600..0 left to right, level bottom to top). The widgets pass mouse positions
// and their size; these functions move the nodes.
#include "devicelink/ProjectorCorrection.h"

namespace vorix::correction {

struct Pixel {
    int x;
    int y;
};

// Characteristic curve in an image of width w and height h.
Pixel CurveNodePixel(int x, int y, int w, int h);
// The first node within 4 pixels both ways of (px, py), else -1.
int CurveNodeAt(const ChannelCorrection& channel, int px, int py, int w, int h);
// Moves node to the mouse position: the ends keep their inputs, a middle node stays between
// its neighbours' inputs; the output follows the mouse within 0..65535.
void DragCurveNode(ChannelCorrection& channel, int node, int px, int py, int w, int h);
// A new node count: added nodes copy the last one; on shrinking the old last node becomes the
// new last one.
void SetCurveNodeCount(ChannelCorrection& channel, int count);

// Hue profile in an image of width w and height h.
Pixel HueNodePixel(int x, int y, int w, int h);
int HueNodeAt(const ChannelCorrection& channel, int px, int py, int w, int h);
// Sorts the nodes by hue (the selection follows its node), then moves the selected node to the
// mouse: the level always, the hue unless it is the first or last node.
void DragHueNode(ChannelCorrection& channel, int& selected, int px, int py, int w, int h);
void SetHueNodeCount(ChannelCorrection& channel, int count);

// The test colour of the HSV page through every channel's hue profile and damping.
struct TestColourPreview {
    double r = 0, g = 0, b = 0;  // 0..1
    bool hasHue = false;
    double hueDegrees = 0.0;
    double saturation = 0.0;
    double value = 0.0;
    int output[kCorrectionChannels] = {};  // 0..65535
};
TestColourPreview PreviewTestColour(const ProjectorCorrection& record, int red, int green,
                                    int blue);

}  // namespace vorix::correction
