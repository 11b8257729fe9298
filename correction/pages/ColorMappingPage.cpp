#include "correction/pages/ColorMappingPage.h"

#include <QTabWidget>

namespace vorix::correction {

ColorMappingPage::ColorMappingPage(pagekit::PageHost& host, QWidget* parent) : Page(host, parent) {
    AddSubPages("PageControl_ColorCor", {{"Standard Mapping", "TabSheet_StandardMapping"},
                                         {"HSV Transformation", "TabSheet_HSV"},
                                         {"Characteristic Curve", "TabSheet_CharacteristicCurve"}})
        ->setCurrentIndex(0);
}

}  // namespace vorix::correction
