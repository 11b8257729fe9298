// Control positions and stored values of the correction tabs, their labels, and the node
// editors' pixel arithmetic.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "correction/CorrectionControls.h"
#include "correction/NodeEditors.h"

namespace vorix::correction {
namespace {

std::unique_ptr<ProjectorCorrection> DefaultRecord() {
    auto record = std::make_unique<ProjectorCorrection>();
    record->Reset();
    return record;
}

// The record is turned into control positions and these are stored back, so a value comes out
// moved onto its control's steps and into its range. The empty last argument selects channel 0 for
// both tabs.
TEST(CorrectionControls, ValuesTakeTheirControlsStep) {
    struct Case {
        const char* what;
        void (*set)(ProjectorCorrection&);
        double (*get)(const ProjectorCorrection&);
        double expected;
    };
    // Levels go in hundredths and are cut: 29.5 becomes 29. Shifts on and off go in steps of 20
    // us, cut towards zero: 59 / 20 = 2.95 gives 2, hence 40. Rise time and overload factor are
    // squares of the scaled position: sqrt(0.1) x 300 = 94.87 lands on 95, and sqrt(0.1) / 0.005 =
    // 63.25 on 63.
    const Case cases[] = {
        {"limit of 10000 becomes the top of its bar", [](ProjectorCorrection&) {},
         [](const ProjectorCorrection& c) { return c.channel[0].limit_cor.load(); }, 80.0},
        {"a level of 0.295 becomes 0.29", [](ProjectorCorrection& c) { c.Master_Level = 0.295; },
         [](const ProjectorCorrection& c) { return c.Master_Level.load(); }, 0.29},
        {"a level of 0.29 read back in single precision stays 0.29",
         [](ProjectorCorrection& c) { c.Master_Level = static_cast<double>(0.29f); },
         [](const ProjectorCorrection& c) { return c.Master_Level.load(); }, 0.29},
        {"a weight of 0.57f stays 0.57",
         [](ProjectorCorrection& c) {
             // 0.57f widens to slightly less than 0.57, so a plain cut of the weight x 100 would
             // give 56 and lose a step. The position has to come out as 57.
             c.channel[0].mapping_source[1] = static_cast<double>(0.57f);
         },
         [](const ProjectorCorrection& c) { return c.channel[0].mapping_source[1].load(); }, 0.57},
        {"size -1.0 is invert at 40", [](ProjectorCorrection& c) { c.geo_size_x = -1.0; },
         [](const ProjectorCorrection& c) { return c.geo_size_x.load(); }, -1.0},
        {"size 1e38 is the top of its bar", [](ProjectorCorrection& c) { c.geo_size_y = 1e38; },
         [](const ProjectorCorrection& c) { return c.geo_size_y.load(); }, 3.0},
        {"shift 0.127 takes 0.13", [](ProjectorCorrection& c) { c.geo_shift_x = 0.127; },
         [](const ProjectorCorrection& c) { return c.geo_shift_x.load(); }, 0.13},
        {"rise time default 0.1 becomes (95/300)^2", [](ProjectorCorrection&) {},
         [](const ProjectorCorrection& c) { return c.channel[0].t_rise.load(); },
         (95.0 / 300) * (95.0 / 300)},
        {"shift on 59 us is cut to 40",
         [](ProjectorCorrection& c) { c.channel[0].blankshift_on = 59; },
         [](const ProjectorCorrection& c) { return c.channel[0].blankshift_on.load(); }, 40.0},
        {"shift off -59 us is cut to -40",
         [](ProjectorCorrection& c) { c.channel[0].blankshift_off = -59; },
         [](const ProjectorCorrection& c) { return c.channel[0].blankshift_off.load(); }, -40.0},
        {"overload factor 0.1 becomes (63 x 0.005)^2", [](ProjectorCorrection&) {},
         [](const ProjectorCorrection& c) { return c.overload_factor.load(); },
         (63 * 0.005) * (63 * 0.005)},
        {"point decrement 0.7 stays", [](ProjectorCorrection&) {},
         [](const ProjectorCorrection& c) { return c.safety_point_decrement.load(); }, 0.7},
        {"point increment 0 stays", [](ProjectorCorrection&) {},
         [](const ProjectorCorrection& c) { return c.safety_point_increment.load(); }, 0.0},
    };
    for (const Case& c : cases) {
        auto record = DefaultRecord();
        c.set(*record);
        Relaxed<double> global{1.0};
        const CorrectionPositions p = PositionsOf(*record, global, {});
        StorePositions(p, *record, global, {});
        // The tolerance is far below the single precision error of about 8e-9, so 0.29f stored
        // back unchanged would fail; the value has to be rebuilt from the position.
        EXPECT_NEAR(c.get(*record), c.expected, 1e-12) << c.what;
    }
}

TEST(CorrectionControls, GlobalLevelOnTheVerticalBarKeepsItsStep) {
    struct Case {
        double level;
        int position;
        double stored;
    };
    // The bar runs downwards: position = 100 - 100 x level. The cut comes after the subtraction,
    // so 0.295 goes up to 0.30 here, while the projector's own level goes down to 0.29. A level of
    // 2.0 is held at position 0.
    const Case cases[] = {{1.0, 0, 1.0},
                          {0.0, 100, 0.0},
                          {static_cast<double>(0.29f), 71, 0.29},
                          {0.295, 70, 0.30},  // 100 - 29.5 = 70.5 is cut to 70
                          {2.0, 0, 1.0}};
    for (const Case& c : cases) {
        auto record = DefaultRecord();
        Relaxed<double> global{c.level};
        const CorrectionPositions p = PositionsOf(*record, global, {});
        EXPECT_EQ(p.glbMasterLev, c.position) << c.level;
        StorePositions(p, *record, global, {});
        EXPECT_NEAR(global.load(), c.stored, 1e-12) << c.level;
    }
}

// The pair names the edited channels: the first for source weights and mixing mode, the second for
// shifts. csCh[i] is the weight of source i in the edited channel, and by default a channel has
// full weight on its own source.
TEST(CorrectionControls, TheEditedChannelsAreTheTabsOwn) {
    auto record = DefaultRecord();
    record->channel[4].mapping_source[2] = 0.5;
    record->channel[4].mixing_mode = 1;
    record->channel[2].blankshift_on = 200;
    Relaxed<double> global{1.0};
    const CorrectionPositions p = PositionsOf(*record, global, {4, 2});
    EXPECT_EQ(p.csCh[2], 50);
    EXPECT_EQ(p.csCh[4], 100);
    EXPECT_EQ(p.colorMixingMode, 1);
    EXPECT_EQ(p.colorShiftOn, 10);
    // Storing goes through the same pair: 30 becomes weight 0.3 in channel 4, and -3 steps of 20
    // us become -60 in channel 2.
    CorrectionPositions moved = p;
    moved.csCh[0] = 30;
    moved.colorShiftOff = -3;
    StorePositions(moved, *record, global, {4, 2});
    EXPECT_DOUBLE_EQ(record->channel[4].mapping_source[0], 0.3);
    EXPECT_DOUBLE_EQ(record->channel[0].mapping_source[0], 1.0);  // red untouched
    EXPECT_DOUBLE_EQ(record->channel[2].blankshift_off, -60.0);
    EXPECT_DOUBLE_EQ(record->channel[0].blankshift_off, 0.0);
}

// Labels are made from the record, not from control steps: rise time shows 0.1000, where a round
// trip through its bar would give 0.1003. A shift of -79.9 is cut to -79, and size -1.5 shows
// without its sign.
TEST(CorrectionControls, LabelTexts) {
    auto record = DefaultRecord();
    record->channel[1].mapping_source[0] = 0.25;
    record->channel[3].blankshift_on = -79.9;
    record->channel[3].limit_cor = 80.0;
    record->geo_size_x = -1.5;
    std::map<std::string, std::string> labels;
    for (const auto& [name, text] : CorrectionLabels(*record, 0.5, {1, 3})) {
        labels[name] = text;
    }
    const std::map<std::string, std::string> expected = {
        {"Label_CS_Ch1", "Ch1: 0.25"},
        {"Label_CS_Ch2", "Ch2: 1.00"},
        {"Label_CS_Ch6", "Ch6: 0.00"},
        {"Label_Glb_Master_Lev", "Master Brightness: 0.50"},
        {"Label_Prj_Master_Lev", "Master Level: 1.00"},
        {"Label_ColorCurveNumPoints", "number of nodes: 2"},
        {"Label_ColorShiftOn", "shift on: -79\u00b5s"},
        {"Label_ColorShiftOff", "shift off: 0\u00b5s"},
        {"Label_ColorShiftFilter", "shift decay: 0.00"},
        {"Label_ColorTRise", "rise time: 0.1000"},
        {"Label_ColorLimit", "limit: 80.0%"},
        {"Label_ColorFactorFix", "original factor: 1.00"},
        {"Label_ColorFactorCor", "correction factor: 0.00"},
        {"Label_GeoSizeX", "size x: 1.50"},
        {"Label_GeoSizeY", "size y: 1.00"},
        {"Label_GeoPosX", "shift x: 0.00"},
        {"Label_GeoPosY", "shift y: 0.00"},
        {"Label_SafetyMinimumSpeed", "minimum speed:  100sru/s"},
        {"Label_SafetyIncrementLimit", "increment limit: 1000"},
        {"Label_SafetyPointIncrement", "point increment:   0"},
        {"Label_SafetyPointDecrement", "point decrement: 0.70"},
        {"Label_OverloadFactor", "overload factor: 0.1000"},
        {"Label_OverloadLimit", "overload limit:  500sru/s"},
    };
    // labels[name] adds an empty text for an absent name, so a missing label fails here and also
    // raises the count checked below. That count includes three labels not listed above.
    for (const auto& [name, text] : expected) {
        EXPECT_EQ(labels[name], text) << name;
    }
    EXPECT_EQ(labels.size(), 26u);
}

// The graph has a 5 pixel margin: 410 x 270 leaves 400 x 260 for 0 to 65535 on each axis, with
// output rising upwards.
TEST(NodeEditors, CurveNodesFollowTheMouseWithinTheirNeighbours) {
    auto record = DefaultRecord();
    ChannelCorrection& red = record->channel[0];
    const int w = 410;
    const int h = 270;
    SetCurveNodeCount(red, 4);  // nodes 2 and 3 copy the last one
    EXPECT_EQ(red.curve_point_x[3], 65535);
    red.curve_point_x[1] = 20000;
    red.curve_point_y[1] = 10000;
    red.curve_point_x[2] = 40000;
    red.curve_point_y[2] = 30000;
    // Node 1 at px = trunc(20000 x 400 / 65535 + 5) = 127, py = trunc(265 - 10000 x 260 / 65535)
    // = 225.
    EXPECT_EQ(CurveNodePixel(20000, 10000, w, h).x, 127);
    EXPECT_EQ(CurveNodePixel(20000, 10000, w, h).y, 225);
    // A click 4 pixels off in both directions still hits the node at (127, 225); 5 pixels off in
    // one direction misses, and -1 means no node.
    EXPECT_EQ(CurveNodeAt(red, 131, 229, w, h), 1);
    EXPECT_EQ(CurveNodeAt(red, 132, 225, w, h), -1);
    EXPECT_EQ(CurveNodeAt(red, 5, 265, w, h), 0);

    // Past the right neighbour: stops at its input; output from the mouse.
    DragCurveNode(red, 1, 350, 100, w, h);
    // Pixel 350 alone would mean an input of about 345 x 65535 / 400 = 56524, so node 2 at 40000
    // is the bound. The output is 165 x 65535 / 260, cut to 41589.
    EXPECT_EQ(red.curve_point_x[1], 40000);
    EXPECT_EQ(red.curve_point_y[1], static_cast<int>((270 - 100 - 5) / (260 / 65535.0)));
    DragCurveNode(red, 1, 100, -50, w, h);  // inside, above the top
    EXPECT_EQ(red.curve_point_x[1], static_cast<int>(95 / (400 / 65535.0)));
    EXPECT_EQ(red.curve_point_y[1], 65535);
    DragCurveNode(red, 0, 300, 265, w, h);  // the first node keeps input 0
    EXPECT_EQ(red.curve_point_x[0], 0);
    EXPECT_EQ(red.curve_point_y[0], 0);
    DragCurveNode(red, 3, 10, 5, w, h);  // the last keeps 65535
    EXPECT_EQ(red.curve_point_x[3], 65535);
    EXPECT_EQ(red.curve_point_y[3], 65535);

    // Shrinking keeps the old last node as the new last one.
    red.curve_point_y[3] = 50000;
    // Node 3 at (65535, 50000) moves into slot 1 and replaces the inner node dragged there, so the
    // curve still ends at full input.
    SetCurveNodeCount(red, 2);
    EXPECT_EQ(red.curve_points, 2);
    EXPECT_EQ(red.curve_point_x[1], 65535);
    EXPECT_EQ(red.curve_point_y[1], 50000);
}

// Hues are in tenths of a degree. Unlike a curve node, a hue node may pass its neighbour; the next
// drag restores the order, which can change the node's index, so the selection is passed by
// reference.
TEST(NodeEditors, HueNodeDraggedPastItsNeighbourIsSortedAndStaysSelected) {
    auto record = DefaultRecord();
    ChannelCorrection& green = record->channel[1];  // (0,0) (600,255) (1800,255) (2400,0) (3600,0)
    const int w = 549;                              // graph 540 wide
    const int h = 320;
    // Node 1 (600, 255): px = 540 x 3000 / 3600 + 5 = 455, py = 260 - 255 x 255 / 255 = 5.
    EXPECT_EQ(HueNodePixel(600, 255, w, h).x, 455);
    EXPECT_EQ(HueNodePixel(600, 255, w, h).y, 5);
    int selected = HueNodeAt(green, 458, 8, w, h);
    ASSERT_EQ(selected, 1);
    // Move it to hue 2000 (left of node 2 at 1800 means a larger hue... right to left): x for
    // 200 degrees: 3600 - 10 x ((px - 5) x 360 / 540) = 2000 at px = 245.
    DragHueNode(green, selected, 245, 100, w, h);
    EXPECT_EQ(green.HSV_point_x[1], 2000);
    EXPECT_EQ(green.HSV_point_y[1], (260 - 100) * 255 / 255);
    // Still unsorted until the next move: it sorts first, the selection follows.
    DragHueNode(green, selected, 245, 60, w, h);
    // Before this drag slots 1 and 2 held 2000 and 1800. Sorting swaps them and moves the
    // selection along before the new height 260 - 60 = 200 is written, so the height reaches the
    // dragged node and not its neighbour.
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(green.HSV_point_x[1], 1800);
    EXPECT_EQ(green.HSV_point_x[2], 2000);
    EXPECT_EQ(green.HSV_point_y[2], 200);
    // The ends keep their hue.
    int last = 4;
    DragHueNode(green, last, 300, 260, w, h);
    EXPECT_EQ(green.HSV_point_x[4], 3600);
    EXPECT_EQ(green.HSV_point_y[4], 0);
}

TEST(NodeEditors, TestColourPreview) {
    auto record = DefaultRecord();
    const TestColourPreview yellow = PreviewTestColour(*record, 255, 255, 0);
    EXPECT_TRUE(yellow.hasHue);
    EXPECT_DOUBLE_EQ(yellow.hueDegrees, 60.0);
    EXPECT_EQ(yellow.output[0], 65535);
    EXPECT_EQ(yellow.output[1], 65535);
    EXPECT_EQ(yellow.output[2], 0);
    // Equal components have no hue, so hueDegrees is not looked at here. The 8-bit input is spread
    // over the 16-bit output range: 51 / 255 x 65535 = 13107.
    const TestColourPreview grey = PreviewTestColour(*record, 51, 51, 51);
    EXPECT_FALSE(grey.hasHue);
    EXPECT_EQ(grey.output[0], 13107);  // 0.2 of full scale
    EXPECT_EQ(grey.output[5], 13107);  // damping 1 keeps a grey on every channel
}

}  // namespace
}  // namespace vorix::correction
