#pragma once
// The hidden "Color Correction" and "Safety" pages: their controls take part in the shared
// correction routines, so file values pass through their ranges and steps.
#include "pagekit/Page.h"

namespace vorix::correction {

class ColorCorrectionPage : public pagekit::Page {
    Q_OBJECT

  public:
    explicit ColorCorrectionPage(pagekit::PageHost& host, QWidget* parent = nullptr);
};

class SafetyPage : public pagekit::Page {
    Q_OBJECT

  public:
    explicit SafetyPage(pagekit::PageHost& host, QWidget* parent = nullptr);
};

// TrackBar_Glb_Master_Lev ("Master Brightness", vertical, 0 at the top) and its label, on the
// page that shows them (the Sampler tab).
void AddGlobalMasterLevel(pagekit::PageHost& host, QWidget* parent, int x, int y);

}  // namespace vorix::correction
