#pragma once
// The node editors of the Color Mapping tab: Image_ColorCurve (characteristic curve,
// DrawColorCurve_2) and Image_HSV_Graph (hue profiles and the test colour, DrawHSVCurve).
// Mouse down picks a node, moves drag it, mouse up ends the drag; every change rebuilds the
// tables the device's worker reads.
#include <QWidget>

#include "correction/pages/CorrectionControlSet.h"

class QSlider;

namespace vorix::correction {

// Outline and dark fill of each channel's drawing.
QColor ChannelColour(int channel);
QColor ChannelDarkColour(int channel);

class CurveEditor : public QWidget {
    Q_OBJECT

  public:
    CurveEditor(CorrectionControlSet& controls, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    CorrectionControlSet& controls_;
    bool dragging_ = false;
};

class HueEditor : public QWidget {
    Q_OBJECT

  public:
    // The damping and test-colour track bars are read at every redraw.
    HueEditor(CorrectionControlSet& controls, QSlider* damping, QSlider* red, QSlider* green,
              QSlider* blue, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    CorrectionControlSet& controls_;
    QSlider* damping_;
    QSlider* red_;
    QSlider* green_;
    QSlider* blue_;
    bool dragging_ = false;
};

}  // namespace vorix::correction
