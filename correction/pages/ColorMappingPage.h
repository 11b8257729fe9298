#pragma once
// The "Color Mapping" page, sub-pages "Standard Mapping", "HSV Transformation" and
// "Characteristic Curve".
#include "pagekit/Page.h"

namespace vorix::correction {

class ColorMappingPage : public pagekit::Page {
    Q_OBJECT

  public:
    explicit ColorMappingPage(pagekit::PageHost& host, QWidget* parent = nullptr);
};

}  // namespace vorix::correction
