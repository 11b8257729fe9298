#pragma once
// The "Color Mapping" page: mode, edited channel and projector level on top; sub-pages
// "Standard Mapping" (source weights and mixing), "HSV Transformation" (hue profile editor,
// damping, test colour) and "Characteristic Curve" (curve editor).
#include "pagekit/Page.h"

class QLabel;
class QSlider;
class QTabWidget;

namespace vorix::correction {

class CorrectionControlSet;
class CurveEditor;
class HueEditor;

class ColorMappingPage : public pagekit::Page {
    Q_OBJECT

  public:
    explicit ColorMappingPage(pagekit::PageHost& host, QWidget* parent = nullptr);

  private:
    void BuildStandardMapping(QWidget* page);
    void BuildHsv(QWidget* page);
    void BuildCurve(QWidget* page);
    // Stores the damping of the edited channel, writes the HSV labels and repaints the editor.
    void RedrawHsv();
    void RedrawCurve();

    CorrectionControlSet& controls_;
    QTabWidget* subPages_ = nullptr;
    QSlider* hsvCount_ = nullptr;
    QSlider* damping_ = nullptr;
    QSlider* testColour_[3] = {};
    QLabel* hsvCountLabel_ = nullptr;
    QLabel* dampingLabel_ = nullptr;
    QLabel* testColourLabel_[3] = {};
    HueEditor* hueEditor_ = nullptr;
    CurveEditor* curveEditor_ = nullptr;
};

}  // namespace vorix::correction
