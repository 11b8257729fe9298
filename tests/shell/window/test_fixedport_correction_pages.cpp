// The correction pages against a simulated device: the controls store into the selected
// device's record and show it, the node editors move nodes at computed pixels, "Write INI
// File" saves what the next start binds again.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <fstream>
#include <sstream>

#include "WindowFixture.h"
#include "correction/NodeEditors.h"
#include "devicelink/DeviceTable.h"
#include "shell/window/PageTable.h"

namespace vorix::testing {
namespace {

// Each test takes a device number of its own, 60 to 64, and checks the record that the controls
// write to. Start returns that record by reference, so a test sees a change as soon as a control
// stores it.
class CorrectionPages : public WindowTest {
  protected:
    // A window on one device whose record starts from its defaults.
    ProjectorCorrection& Start(unsigned number) {
        Serve({Device(number)});
        StartWindow();
        ProjectorCorrection& record = window().selectedSlot()->correction;
        record.Reset();
        // The global level is kept beside the records, so Reset does not touch it, and a test that
        // moved it would otherwise affect the next one.
        Devices().globalMasterLevel = 1.0;
        // Reset changes the record behind the controls' back; selecting it again makes them show
        // the defaults.
        window().Reselect();
        return record;
    }
    // The sub-page is an index into the colour tabs: 0 the mapping, 1 the hue editor, 2 the curve
    // editor. With -1 the tab stays as it is.
    void Show(shell::Page page, int subPage = -1) {
        window().ShowPage(page, true);
        window().ActivatePage(page);
        if (subPage >= 0) {
            control<QTabWidget>("PageControl_ColorCor")->setCurrentIndex(subPage);
        }
    }
    QString Label(const char* name) { return control<QLabel>(name)->text(); }
};

TEST_F(CorrectionPages, MappingRowsStoreIntoTheSelectedChannel) {
    ProjectorCorrection& record = Start(60);
    Show(shell::Page::ColorMapping, 0);
    control<QComboBox>("ComboBox_ColorCurveSelectColor")->setCurrentIndex(1);  // Green
    EXPECT_EQ(control<QSlider>("TrackBar_CS_Ch2")->value(), 100);
    EXPECT_EQ(control<QSlider>("TrackBar_CS_Ch1")->value(), 0);
    struct Row {
        const char* bar;
        const char* label;
        int source;
    };
    const Row rows[] = {
        {"TrackBar_CS_Ch1", "Label_CS_Ch1", 0}, {"TrackBar_CS_Ch2", "Label_CS_Ch2", 1},
        {"TrackBar_CS_Ch3", "Label_CS_Ch3", 2}, {"TrackBar_CS_Ch4", "Label_CS_Ch4", 3},
        {"TrackBar_CS_Ch5", "Label_CS_Ch5", 4}, {"TrackBar_CS_Ch6", "Label_CS_Ch6", 5}};
    // The sliders get 10, 27, 44, 61, 78 and 95, so the six weights all differ and two rows stored
    // in each other's place would be noticed. Row 2, for example, stores 0.44 and shows "Ch3:
    // 0.44".
    for (const Row& row : rows) {
        control<QSlider>(row.bar)->setValue(10 + row.source * 17);
        const double weight = (10 + row.source * 17) * 0.01;
        EXPECT_DOUBLE_EQ(record.channel[1].mapping_source[row.source], weight) << row.bar;
        EXPECT_EQ(Label(row.label), QString("Ch%1: %2").arg(row.source + 1).arg(weight, 0, 'f', 2));
    }
    EXPECT_DOUBLE_EQ(record.channel[0].mapping_source[0], 1.0);  // red is not the edited one
    control<QComboBox>("ComboBox_color_mixing_mode")->setCurrentIndex(1);
    EXPECT_EQ(record.channel[1].mixing_mode, 1);
    EXPECT_EQ(record.channel[0].mixing_mode, 0);

    // The mode shows its sub-page and is stored.
    control<QComboBox>("ComboBox_ColorCorMode")->setCurrentIndex(2);
    EXPECT_EQ(record.color_correction_mode, 2);
    EXPECT_EQ(control<QTabWidget>("PageControl_ColorCor")->currentIndex(), 1);
    control<QComboBox>("ComboBox_ColorCorMode")->setCurrentIndex(1);
    EXPECT_EQ(control<QTabWidget>("PageControl_ColorCor")->currentIndex(), 0);

    control<QSlider>("TrackBar_Prj_Master_Lev")->setValue(29);
    EXPECT_DOUBLE_EQ(record.Master_Level, 0.29);
    EXPECT_EQ(Label("Label_Prj_Master_Lev"), "Master Level: 0.29");
    // The preview's grey ramp ends in white put through the same stages: red and blue
    // 255 x 0.29 = 73; green mixes its sources at most 0.44 ("maximum"): 112 x 0.29 = 32.
    QWidget* preview = control<QWidget>("Image_CorrectionPreview");
    const QImage image = preview->grab().toImage();
    // The 0.44 is the weight of the third source, 10 + 2 x 17 = 44. The heavier weights of sources
    // four to six do not count for this white, or green would come out brighter.
    EXPECT_EQ(image.pixelColor(preview->width() - 1, preview->height() - 5), QColor(73, 32, 73));
    auto* global = control<QSlider>("TrackBar_Glb_Master_Lev");
    EXPECT_EQ(global->orientation(), Qt::Vertical);
    // The slider runs the other way round: 25 gives 1 - 0.25 = 0.75.
    global->setValue(25);
    EXPECT_DOUBLE_EQ(Devices().globalMasterLevel.load(), 0.75);
    EXPECT_EQ(Label("Label_Glb_Master_Lev"), "Master Brightness: 0.75");

    // Back to red: its own values are shown.
    control<QComboBox>("ComboBox_ColorCurveSelectColor")->setCurrentIndex(0);
    EXPECT_EQ(control<QSlider>("TrackBar_CS_Ch1")->value(), 100);
    EXPECT_EQ(control<QComboBox>("ComboBox_color_mixing_mode")->currentIndex(), 0);
    SaveScreenshot("color-mapping-standard");
}

TEST_F(CorrectionPages, GeometryControlsLinkAndLabels) {
    ProjectorCorrection& record = Start(61);
    Show(shell::Page::Geometry);
    EXPECT_TRUE(control<QCheckBox>("CheckBox_GeoLinkSize")->isChecked());
    control<QCheckBox>("CheckBox_GeoCorEnable")->setChecked(true);
    EXPECT_EQ(record.geo_correction_enabled, 1);
    // Forty steps make a size of 1, so 80 is 2.0 and 20 is 0.5. While the sizes are linked, moving
    // x takes y along.
    control<QSlider>("TrackBar_GeoSizeX")->setValue(80);
    EXPECT_EQ(control<QSlider>("TrackBar_GeoSizeY")->value(), 80);
    EXPECT_DOUBLE_EQ(record.geo_size_x, 2.0);
    EXPECT_DOUBLE_EQ(record.geo_size_y, 2.0);
    EXPECT_EQ(Label("Label_GeoSizeY"), "size y: 2.00");
    control<QCheckBox>("CheckBox_GeoInvertX")->setChecked(true);
    // Mirroring is stored as the sign of the size, while the slider and the label go on showing
    // the magnitude.
    EXPECT_DOUBLE_EQ(record.geo_size_x, -2.0);
    EXPECT_EQ(Label("Label_GeoSizeX"), "size x: 2.00");
    control<QCheckBox>("CheckBox_GeoLinkSize")->setChecked(false);
    control<QSlider>("TrackBar_GeoSizeY")->setValue(20);
    EXPECT_EQ(control<QSlider>("TrackBar_GeoSizeX")->value(), 80);
    EXPECT_DOUBLE_EQ(record.geo_size_y, 0.5);
    control<QSlider>("TrackBar_GeoShiftX")->setValue(-35);
    EXPECT_DOUBLE_EQ(record.geo_shift_x, -0.35);
    EXPECT_EQ(Label("Label_GeoPosX"), "shift x: -0.35");
    control<QCheckBox>("CheckBox_SwapXY")->setChecked(true);
    EXPECT_EQ(record.geo_swap_xy, 1);
    // Any move passes every field through its control: the hidden tabs' values take their steps.
    EXPECT_DOUBLE_EQ(record.channel[0].limit_cor, 80.0);
    EXPECT_EQ(Label("Label_ColorLimit"), "limit: 80.0%");
    EXPECT_EQ(Label("Label_SafetyPointDecrement"), "point decrement: 0.70");
    SaveScreenshot("geometry");

    // Another record selected shows its own values.
    record.geo_size_x = 0.5;
    record.geo_size_y = -1.25;
    window().Reselect();
    EXPECT_EQ(control<QSlider>("TrackBar_GeoSizeX")->value(), 20);
    EXPECT_EQ(control<QSlider>("TrackBar_GeoSizeY")->value(), 50);
    EXPECT_TRUE(control<QCheckBox>("CheckBox_GeoInvertY")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("CheckBox_GeoInvertX")->isChecked());
    EXPECT_DOUBLE_EQ(record.geo_size_y, -1.25) << "showing the record stores nothing";
}

TEST_F(CorrectionPages, CurveEditorDragsAtComputedPixels) {
    ProjectorCorrection& record = Start(62);
    Show(shell::Page::ColorMapping, 2);
    control<QComboBox>("ComboBox_ColorCurveSelectColor")->setCurrentIndex(2);  // Blue
    auto* count = control<QSlider>("TrackBar_ColorCurveNumPoints");
    count->setValue(3);
    EXPECT_EQ(record.channel[2].curve_points, 3);
    EXPECT_EQ(Label("Label_ColorCurveNumPoints"), "number of nodes: 3");
    QWidget* editor = control<QWidget>("Image_ColorCurve");
    const int w = editor->width();
    const int h = editor->height();
    // Node 1 copies the last node (65535, 65535); drag it to input and output halfway.
    const correction::Pixel node = correction::CurveNodePixel(65535, 65535, w, h);
    // Pressed 2 pixels left of the node and 3 below it, since a node must be caught by the box
    // around it and not only at its exact pixel.
    QTest::mousePress(editor, Qt::LeftButton, {}, QPoint(node.x - 2, node.y + 3));
    // The first node found within the box is node 1 (node 2 lies on it too).
    QTest::mouseMove(editor, QPoint(w / 2, h / 2));
    QTest::mouseRelease(editor, Qt::LeftButton, {}, QPoint(w / 2, h / 2));
    const ChannelCorrection& blue = record.channel[2];
    // Reverses the drawing with its margin of 5 pixels on each side. With a width of 210, pixel
    // 105 gives 100 / (200 / 65535) = 32767.5, cut to 32767. The output below is counted from the
    // bottom edge, because pixel rows grow downwards.
    EXPECT_EQ(blue.curve_point_x[1], static_cast<int>((w / 2 - 5) / ((w - 10) / 65535.0)));
    EXPECT_EQ(blue.curve_point_y[1], static_cast<int>((h - h / 2 - 5) / ((h - 10) / 65535.0)));
    EXPECT_EQ(blue.curve_point_x[2], 65535);
    {
        // The braces end the hold on the tables before the next drag changes the record.
        const HeldTables held(record.tables);
        const int input = blue.curve_point_x[1];
        const int output = blue.curve_point_y[1];
        // Entry 128 stands for input 128 x 256 = 32768. The expected value follows the line from
        // (0, 0) through the dragged node and is scaled down by 256: a node at (32767, 32767)
        // gives 32768 / 256 = 128.
        EXPECT_EQ(held.tables().channel[2].curve_lut[128],
                  static_cast<int>(static_cast<double>(output) * 32768 / input) / 256);
    }
    SaveScreenshot("color-mapping-curve");

    // The first node keeps input 0 wherever it is dragged.
    const correction::Pixel first = correction::CurveNodePixel(0, 0, w, h);
    QTest::mousePress(editor, Qt::LeftButton, {}, QPoint(first.x, first.y));
    QTest::mouseMove(editor, QPoint(w - 20, h - 40));
    QTest::mouseRelease(editor, Qt::LeftButton, {}, QPoint(w - 20, h - 40));
    EXPECT_EQ(blue.curve_point_x[0], 0);
    EXPECT_GT(blue.curve_point_y[0], 0);
    // Lowering the count keeps the old last node last.
    count->setValue(2);
    EXPECT_EQ(blue.curve_points, 2);
    // Simply dropping node 2 would leave the node dragged halfway as the last one, and the curve
    // would no longer reach full input.
    EXPECT_EQ(blue.curve_point_x[1], 65535);
}

TEST_F(CorrectionPages, HueEditorSortsAndKeepsTheSelection) {
    ProjectorCorrection& record = Start(63);
    Show(shell::Page::ColorMapping, 1);
    control<QComboBox>("ComboBox_ColorCurveSelectColor")->setCurrentIndex(1);  // Green
    control<QSlider>("TrackBar_HSV_R")->setValue(255);
    control<QSlider>("TrackBar_HSV_G")->setValue(128);
    EXPECT_EQ(Label("Label_HSV_R"), "R: 1.00");
    QWidget* editor = control<QWidget>("Image_HSV_Graph");
    const int w = editor->width();
    const int h = editor->height();
    const int graph = w - 9;
    const ChannelCorrection& green = record.channel[1];
    // Node 1 (600, 255) dragged past node 2 (1800): to 200 degrees.
    const correction::Pixel node = correction::HueNodePixel(600, 255, w, h);
    QTest::mousePress(editor, Qt::LeftButton, {}, QPoint(node.x + 4, node.y - 4));
    // Adding 359 rounds the pixel up, so that the editor's way back does not fall short of 160.
    // With graph = 391 this gives 174, and 174 x 360 / 391 is 160; rounded down, 173 would give
    // 159. The hue axis starts at 40 degrees, which makes 200.
    const int x200 = 5 + (160 * graph + 359) / 360;  // (x - 5) * 360 / graph = 160
    QTest::mouseMove(editor, QPoint(x200, h / 2));
    // Hues are stored in tenths of a degree. The dragged node has passed its neighbour at 1800 but
    // still has index 1; the nodes are put in order by the end of the drag.
    EXPECT_EQ(green.HSV_point_x[1], 2000);
    QTest::mouseMove(editor, QPoint(x200, h / 2 + 10));
    QTest::mouseRelease(editor, Qt::LeftButton, {}, QPoint(x200, h / 2 + 10));
    EXPECT_EQ(green.HSV_point_x[1], 1800);
    EXPECT_EQ(green.HSV_point_x[2], 2000);
    // The node now at index 2 has the height of the last move, so the drag stayed with it through
    // the sorting. The base line is at h - 60 and full height spans h - 65 pixels: with h = 265
    // the pointer ends at 142, and 63 x 255 / 200 gives 80.
    EXPECT_EQ(green.HSV_point_y[2], ((h - 60) - (h / 2 + 10)) * 255 / (h - 65));
    {
        const HeldTables held(record.tables);
        // Hue 1900 lies midway between the nodes at 1800 and 2000, so the table must hold the mean
        // of their heights, cut to a whole number: for 255 and 80 that is 167.
        EXPECT_EQ(held.tables().channel[1].hue_table[1900],
                  static_cast<int>(255 + (green.HSV_point_y[2] - 255) * 100 / 200.0));
    }
    auto* count = control<QSlider>("TrackBar_HSV_NumOfPoints");
    count->setValue(7);
    EXPECT_EQ(green.HSV_points, 7);
    // However many nodes there are, the last one has to close the circle at 360 degrees.
    EXPECT_EQ(green.HSV_point_x[6], 3600);
    EXPECT_EQ(Label("Label_HSV_NumOfPoints"), "number of nodes: 7");
    control<QSlider>("TrackBar_HSV_SatDamp")->setValue(40);
    EXPECT_DOUBLE_EQ(green.HSV_saturation_damping, 0.4);
    EXPECT_EQ(Label("Label_HSV_SatDamp"), "saturation damping: 0.40");
    SaveScreenshot("color-mapping-hsv");
}

TEST_F(CorrectionPages, WrittenFileIsBoundAgainAtTheNextStart) {
    ProjectorCorrection& record = Start(64);
    Show(shell::Page::Geometry);
    control<QSlider>("TrackBar_GeoShiftY")->setValue(42);
    // Set in the record without a control, and on a channel that is not being edited, so it
    // reaches the file only if the whole record is written.
    record.channel[3].curve_points = 5;
    control<QPushButton>("Button_WriteIni")->click();
    const std::string id = window().selectedSlot()->device.identityText;
    std::ifstream in(window().settingsPath());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[Projector_01]\nDevice_ID=" + id + "\n"), std::string::npos);
    EXPECT_NE(text.str().find("geo_shift_y=0.420000\n"), std::string::npos);

    // The next start reads it back into the record and shows it.
    for (DeviceSlot& slot : Devices().slots) {
        // The records outlive the window. Without the reset the old values would still be there
        // after the restart, and the checks would pass even if nothing had been read.
        slot.correction.Reset();
    }
    RestartWindow();
    const ProjectorCorrection& loaded = window().selectedSlot()->correction;
    // The value comes back from the file as a float, and 0.42f widened to double is not equal to
    // 0.42.
    EXPECT_DOUBLE_EQ(loaded.geo_shift_y, static_cast<double>(0.42f));
    EXPECT_EQ(loaded.channel[3].curve_points, 5);
    // 0.42f lies just below 0.42, yet the slider has to land on 42 and not on 41.
    EXPECT_EQ(control<QSlider>("TrackBar_GeoShiftY")->value(), 42);
}

}  // namespace
}  // namespace vorix::testing
