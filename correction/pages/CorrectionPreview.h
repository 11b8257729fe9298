#pragma once
// Image_CorrectionPreview: a hue sweep at full and at half saturation and a grey ramp, each put
// through the selected device's colour stages (mapping, level and curve) by the same code as
// the device's worker, so the operator sees what the projector will get.
#include <QWidget>

namespace vorix::correction {

class CorrectionControlSet;

class CorrectionPreview : public QWidget {
    Q_OBJECT

  public:
    CorrectionPreview(CorrectionControlSet& controls, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    CorrectionControlSet& controls_;
};

}  // namespace vorix::correction
