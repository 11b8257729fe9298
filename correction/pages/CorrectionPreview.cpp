/*
 * Paints three horizontal bands of test colours after running them through the colour stages of
 * the selected record. A repaint builds one band at a time as a row of packed samples, one per
 * pixel column, corrects the whole row in place and draws each result as a vertical line. The
 * record and the master level are read afresh and nothing is cached, so a changed setting shows at
 * the next repaint.
 */
#include "correction/pages/CorrectionPreview.h"

#include <QPainter>
#include <vector>

#include "correction/OutputTransform.h"
#include "correction/pages/CorrectionControlSet.h"
#include "devicelink/DeviceTable.h"

namespace vorix::correction {
namespace {

constexpr int kRows = 3;  // full saturation, half saturation, grey

// The colour at fraction t (0..1) of a row, 8 bits per component.
void RowColour(int row, double t, uint8_t rgb[3]) {
    if (row == 2) {
        rgb[0] = rgb[1] = rgb[2] = static_cast<uint8_t>(t * 255.0);
        return;
    }
    // Hue from 0 to 360 degrees, then lightened to half saturation on the second row.
    const double h = t * 6.0;
    // At t = 1, h is 6.0; the limit keeps it in sector 5 with f = 1, which gives red again, so the
    // sweep ends on the colour it began with.
    const int sector = std::min(static_cast<int>(h), 5);
    const double f = h - sector;
    double c[3];
    switch (sector) {
        case 0:
            c[0] = 1;
            c[1] = f;
            c[2] = 0;
            break;
        case 1:
            c[0] = 1 - f;
            c[1] = 1;
            c[2] = 0;
            break;
        case 2:
            c[0] = 0;
            c[1] = 1;
            c[2] = f;
            break;
        case 3:
            c[0] = 0;
            c[1] = 1 - f;
            c[2] = 1;
            break;
        case 4:
            c[0] = f;
            c[1] = 0;
            c[2] = 1;
            break;
        default:
            c[0] = 1;
            c[1] = 0;
            c[2] = 1 - f;
            break;
    }
    for (int k = 0; k < 3; ++k) {
        // On the second row 0 becomes 0.5 and 1 stays 1, so pure red comes out as 255, 127, 127.
        const double v = row == 0 ? c[k] : 0.5 + 0.5 * c[k];
        rgb[k] = static_cast<uint8_t>(v * 255.0);
    }
}

}  // namespace

CorrectionPreview::CorrectionPreview(CorrectionControlSet& controls, QWidget* parent)
    : QWidget(parent), controls_(controls) {
    setObjectName("Image_CorrectionPreview");
}

void CorrectionPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const ProjectorCorrection* record = controls_.record();
    const int w = width();
    if (record == nullptr || w <= 0) {
        return;
    }
    const int rowHeight = height() / kRows;
    std::vector<PackedSample> row(static_cast<size_t>(w));
    for (int r = 0; r < kRows; ++r) {
        for (int x = 0; x < w; ++x) {
            uint8_t rgb[3];
            // Dividing by w - 1 puts t = 1 on the last column; a widget one pixel wide uses 0
            // instead of dividing by zero.
            RowColour(r, w > 1 ? static_cast<double>(x) / (w - 1) : 0.0, rgb);
            row[static_cast<size_t>(x)] =
                PackSample(kSampleCentre, kSampleCentre, rgb[0], rgb[1], rgb[2]);
        }
        // The colour stages only: geometry and blank shift do not change a colour's look.
        CorrectSamplesStages(row.data(), static_cast<uint32_t>(w), *record,
                             OutputLevels{Devices().globalMasterLevel.load()},
                             kStageMapping | kStageLevelCurve);
        for (int x = 0; x < w; ++x) {
            const PackedSample& s = row[static_cast<size_t>(x)];
            painter.setPen(QColor(SampleRed(s), SampleGreen(s), SampleBlue(s)));
            // The end point is drawn too, so with a rowHeight of 20 the first band covers 0 to 18
            // and row 19 stays black as a gap.
            painter.drawLine(x, r * rowHeight, x, (r + 1) * rowHeight - 2);
        }
    }
}

}  // namespace vorix::correction
