/*
 * Draws and edits the curve nodes and hue profile nodes of the selected record. Both editors work
 * alike: a press looks for a node and keeps its index in the shared control set, a move hands the
 * mouse position to the drag routine for the current mapping channel, and the tables are then
 * rebuilt before the listeners run. Painting reads the record directly, so the record must be
 * changed before the repaint. With no record, presses and moves do nothing and the graphs stay
 * without nodes.
 */
#include "correction/pages/NodeEditorWidgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <cmath>

#include "correction/CorrectionTables.h"
#include "correction/NodeEditors.h"

namespace vorix::correction {
namespace {

constexpr int kRadius = 5;

// The small face the editors' text positions are laid out for.
void UseEditorFont(QPainter& painter) {
    // A size in pixels, not points, so the text keeps to the fixed pixel offsets used below
    // whatever the font resolution of the screen.
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
}

QString Text(const char* format, double value) {
    return QString::asprintf(format, value);
}

// Text with its top-left corner at (x, y).
void TextAt(QPainter& painter, int x, int y, const QString& text) {
    painter.drawText(QRect(x, y, 400, 20), Qt::AlignLeft | Qt::AlignTop, text);
}

void DrawNode(QPainter& painter, int channel, Pixel at, bool selected) {
    painter.setPen(QPen(ChannelColour(channel), 1));
    painter.setBrush(ChannelDarkColour(channel));
    painter.drawEllipse(QPoint(at.x, at.y), kRadius, kRadius);
    // The square goes on after the circle and without a brush, otherwise it would cover the node
    // it marks.
    if (selected) {
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(at.x - kRadius, at.y - kRadius, 2 * kRadius, 2 * kRadius);
    }
}

// An outlined bar w x 10 at (x, y), filled to fraction.
void Bar(QPainter& painter, int x, int y, int w, double fraction, const QColor& colour) {
    painter.setPen(colour);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(x, y, w, 10);
    // The clamp keeps the filling inside the outline for a fraction outside 0 to 1; the product is
    // cut to whole pixels, so 0.5 of a width of 77 fills 38.
    const int filled = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * w);
    painter.fillRect(x, y, filled, 10, colour);
}

}  // namespace

QColor ChannelColour(int channel) {
    static const QColor colours[] = {QColor(255, 0, 0),   QColor(0, 255, 0),   QColor(0, 0, 255),
                                     QColor(255, 255, 0), QColor(0, 255, 255), QColor(255, 0, 255)};
    // An index outside the table takes the nearest end: -1 gives red and 9 gives magenta.
    return colours[std::clamp(channel, 0, 5)];
}

QColor ChannelDarkColour(int channel) {
    static const QColor colours[] = {QColor(128, 0, 0),   QColor(0, 128, 0),   QColor(0, 0, 160),
                                     QColor(128, 128, 0), QColor(0, 160, 160), QColor(160, 0, 160)};
    // Limited in the same way as ChannelColour, so outline and fill stay a pair.
    return colours[std::clamp(channel, 0, 5)];
}

CurveEditor::CurveEditor(CorrectionControlSet& controls, QWidget* parent)
    : QWidget(parent), controls_(controls) {
    setObjectName("Image_ColorCurve");
}

void CurveEditor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    UseEditorFont(painter);
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), Qt::black);
    const ProjectorCorrection* record = controls_.record();
    if (record == nullptr) {
        return;
    }
    const int c = controls_.channels().mapping;
    const ChannelCorrection& channel = record->channel[c];
    // The stored count is limited before it is used as an index: 2 guarantees one segment, and
    // kMaxCurvePoints is the upper limit. A stored 0 therefore still draws points 0 and 1.
    const int count = std::clamp(channel.curve_points, 2, kMaxCurvePoints);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(ChannelColour(c), 2));
    for (int i = 0; i + 1 < count; ++i) {
        const Pixel a = CurveNodePixel(channel.curve_point_x[i], channel.curve_point_y[i], w, h);
        const Pixel b =
            CurveNodePixel(channel.curve_point_x[i + 1], channel.curve_point_y[i + 1], w, h);
        painter.drawLine(a.x, a.y, b.x, b.y);
    }
    const int selected = controls_.selectedCurveNode;
    // Nodes are drawn after the segments so that they lie on top of the curve.
    for (int i = 0; i < count; ++i) {
        DrawNode(painter, c,
                 CurveNodePixel(channel.curve_point_x[i], channel.curve_point_y[i], w, h),
                 i == selected);
    }
    // The index is held by the control set and not by the channel, so it is tested against the
    // count of the channel being drawn; -1 means no selection.
    if (selected >= 0 && selected < count) {
        painter.setPen(Qt::white);
        // Stored values run to 65535, so 32768 shows as 50.0. Inside a format a percent sign is
        // doubled, while the last one is appended as plain text.
        TextAt(painter, w - 112, h - 13,
               Text("In:%3.1f", channel.curve_point_x[selected] / 65535.0 * 100.0) +
                   Text("%%   Out:%3.1f", channel.curve_point_y[selected] / 65535.0 * 100.0) + "%");
    }
}

void CurveEditor::mousePressEvent(QMouseEvent* event) {
    const ProjectorCorrection* record = controls_.record();
    if (record == nullptr) {
        return;
    }
    const QPoint at = event->position().toPoint();
    // A negative result means the press hit no node: it clears the selection and leaves dragging_
    // false, so the moves that follow change nothing.
    controls_.selectedCurveNode = CurveNodeAt(record->channel[controls_.channels().mapping], at.x(),
                                              at.y(), width(), height());
    dragging_ = controls_.selectedCurveNode >= 0;
    update();
}

void CurveEditor::mouseMoveEvent(QMouseEvent* event) {
    ProjectorCorrection* record = controls_.record();
    // The record is fetched again and tested on each move, because the selection may have changed
    // since the press.
    if (!dragging_ || record == nullptr) {
        return;
    }
    const QPoint at = event->position().toPoint();
    DragCurveNode(record->channel[controls_.channels().mapping], controls_.selectedCurveNode,
                  at.x(), at.y(), width(), height());
    update();
    // The tables are rebuilt before Changed, so the listeners find them in step with the edited
    // record.
    BuildCorrectionTables(*record);
    controls_.Changed();
}

// A release also rebuilds and notifies after a click that moved nothing. The drag flag is cleared
// first, even when there is no record.
void CurveEditor::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
    if (ProjectorCorrection* record = controls_.record()) {
        BuildCorrectionTables(*record);
        controls_.Changed();
    }
}

// The bars are kept as plain pointers and the colour bars are read while painting, so they must
// stay alive for as long as this widget can repaint.
HueEditor::HueEditor(CorrectionControlSet& controls, QSlider* damping, QSlider* red, QSlider* green,
                     QSlider* blue, QWidget* parent)
    : QWidget(parent),
      controls_(controls),
      damping_(damping),
      red_(red),
      green_(green),
      blue_(blue) {
    setObjectName("Image_HSV_Graph");
}

void HueEditor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    UseEditorFont(painter);
    const int w = width();
    const int h = height();
    // The graph starts at x = 5 and is 9 narrower than the widget, which leaves 4 columns free on
    // the right.
    const int graph = w - 9;
    painter.fillRect(rect(), Qt::black);
    // The hue bar: red, magenta, blue, cyan, green, yellow, red from left to right.
    for (int p = 0; p < graph; ++p) {
        // Whole-number arithmetic picks one of six sectors and r is the way through it. With graph
        // = 600, p = 150 gives 900: sector 1 and r = 300 / 600 = 0.5, a violet of 0.5, 0, 1. As p
        // stays below graph, sector stays below 6, and a graph of zero or less never reaches the
        // division.
        const int sector = p * 6 / graph;
        const double r = static_cast<double>(p * 6 % graph) / graph;
        double rgb[3];
        switch (sector) {
            case 0:
                rgb[0] = 1;
                rgb[1] = 0;
                rgb[2] = r;
                break;
            case 1:
                rgb[0] = 1 - r;
                rgb[1] = 0;
                rgb[2] = 1;
                break;
            case 2:
                rgb[0] = 0;
                rgb[1] = r;
                rgb[2] = 1;
                break;
            case 3:
                rgb[0] = 0;
                rgb[1] = 1;
                rgb[2] = 1 - r;
                break;
            case 4:
                rgb[0] = r;
                rgb[1] = 1;
                rgb[2] = 0;
                break;
            default:
                rgb[0] = 1;
                rgb[1] = 1 - r;
                rgb[2] = 0;
                break;
        }
        painter.setPen(QColor(static_cast<int>(rgb[0] * 255), static_cast<int>(rgb[1] * 255),
                              static_cast<int>(rgb[2] * 255)));
        painter.drawLine(p + 5, h - 55, p + 5, h - 40);
    }
    const ProjectorCorrection* record = controls_.record();
    if (record == nullptr) {
        return;
    }
    const int selectedChannel = controls_.channels().mapping;
    // Every channel's profile, the selected one last, on top.
    for (int k = 1; k <= kCorrectionChannels; ++k) {
        // Starting at k = 1 makes the last step wrap round to the selected channel: with six
        // channels and channel 2 selected the order is 3, 4, 5, 0, 1, 2.
        const int c = (selectedChannel + k) % kCorrectionChannels;
        const ChannelCorrection& channel = record->channel[c];
        const int count = std::clamp(channel.HSV_points, 2, kMaxHsvPoints);
        painter.setPen(QPen(ChannelColour(c), 1));
        for (int i = 0; i + 1 < count; ++i) {
            const Pixel a = HueNodePixel(channel.HSV_point_x[i], channel.HSV_point_y[i], w, h);
            const Pixel b =
                HueNodePixel(channel.HSV_point_x[i + 1], channel.HSV_point_y[i + 1], w, h);
            painter.drawLine(a.x, a.y, b.x, b.y);
        }
    }
    const ChannelCorrection& channel = record->channel[selectedChannel];
    const int count = std::clamp(channel.HSV_points, 2, kMaxHsvPoints);
    const int selected = controls_.selectedHueNode;
    for (int i = 0; i < count; ++i) {
        DrawNode(painter, selectedChannel,
                 HueNodePixel(channel.HSV_point_x[i], channel.HSV_point_y[i], w, h), i == selected);
    }
    painter.setPen(Qt::white);
    if (selected >= 0 && selected < count) {
        // Node x is in tenths of a degree and y runs to 255: x = 1200 and y = 128 show as H:120.0
        // and V:0.50.
        TextAt(painter, 15, h - 73,
               Text("H:%4.1f\u00b0", channel.HSV_point_x[selected] / 10.0) +
                   Text("  V:%3.2f", channel.HSV_point_y[selected] / 255.0));
    }
    // The test colour.
    const TestColourPreview test =
        PreviewTestColour(*record, red_->value(), green_->value(), blue_->value());
    painter.setPen(Qt::white);
    TextAt(painter, 5, h - 36, "Color:");
    painter.fillRect(QRect(QPoint(35, h - 35), QPoint(65, h - 25)),
                     QColor(red_->value(), green_->value(), blue_->value()));
    // A test colour without a hue shows dashes here and gets no marker line further down.
    TextAt(painter, 95, h - 35,
           test.hasHue ? Text("H: %4.1f\u00b0", test.hueDegrees) : QString("H:  ---"));
    TextAt(painter, 186, h - 36, Text("S: %3.2f", test.saturation));
    Bar(painter, 186 + 50, h - 34, 120, test.saturation, Qt::white);
    // Halfway between the start of the saturation group at 186 and the right end of the graph at
    // graph + 5: a graph of 781 gives 486.
    const int valueAt = (graph - 181) / 2 + 186;
    painter.setPen(Qt::white);
    TextAt(painter, valueAt, h - 36, Text("V: %3.2f", test.value));
    Bar(painter, valueAt + 50, h - 34, 120, test.value, Qt::white);
    if (test.hasHue) {
        painter.setPen(QPen(Qt::gray, 1, Qt::DotLine));
        // Hue falls from left to right, as on the bar above. For 120 degrees and graph = 600 this
        // is 600 x 240 / 360 + 5 = 405, the column where the bar is pure green; hue 0 lands at the
        // right end.
        const int x = static_cast<int>(graph * (360.0 - test.hueDegrees) / 360.0 + 5);
        painter.drawLine(x, 5, x, h - 40);
    }
    for (int i = 0; i < kCorrectionChannels; ++i) {
        // Outputs are scaled from 16 bits and the percentage is cut, not rounded. Each channel
        // takes a step of 90 pixels, so bars 77 wide do not touch.
        const double fraction = test.output[i] / 65535.0;
        painter.setPen(ChannelColour(i));
        TextAt(painter, i * 90 + 5, h - 23,
               QString("Ch%1: %2%").arg(i + 1).arg(static_cast<int>(fraction * 100.0)));
        Bar(painter, i * 90 + 5, h - 11, 77, fraction, ChannelColour(i));
    }
}

void HueEditor::mousePressEvent(QMouseEvent* event) {
    const ProjectorCorrection* record = controls_.record();
    if (record == nullptr) {
        return;
    }
    const QPoint at = event->position().toPoint();
    // The hue selection is separate from the curve selection, so picking a node here leaves the
    // one in the curve editor as it was.
    controls_.selectedHueNode =
        HueNodeAt(record->channel[controls_.channels().mapping], at.x(), at.y(), width(), height());
    dragging_ = controls_.selectedHueNode >= 0;
    update();
}

void HueEditor::mouseMoveEvent(QMouseEvent* event) {
    ProjectorCorrection* record = controls_.record();
    if (!dragging_ || record == nullptr) {
        return;
    }
    const QPoint at = event->position().toPoint();
    // The channel is looked up on each move, while the node index stays the one found at the
    // press.
    DragHueNode(record->channel[controls_.channels().mapping], controls_.selectedHueNode, at.x(),
                at.y(), width(), height());
    update();
    BuildCorrectionTables(*record);
    controls_.Changed();
}

void HueEditor::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
    // The same closing step as in the curve editor: tables first, then the listeners, whether or
    // not a node was dragged.
    if (ProjectorCorrection* record = controls_.record()) {
        BuildCorrectionTables(*record);
        controls_.Changed();
    }
}

}  // namespace vorix::correction
