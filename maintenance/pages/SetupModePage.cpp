#include "maintenance/pages/SetupModePage.h"

#include <QTabWidget>

namespace vorix::maintenance {

SetupModePage::SetupModePage(pagekit::PageHost& host, SetupModeHooks hooks, QWidget* parent)
    : Page(host, parent), hooks_(std::move(hooks)) {
    AddSubPages("PageControl_SM", {{"Manual DMX Control", "TabSheet_DmxModeSetup"},
                                   {"Setup Values", "TabSheet_DmxModePro"}})
        ->setCurrentIndex(0);
}

void SetupModePage::Entered() {
    enteredOn_ = host().selectedPosition();
    hooks_.enter(enteredOn_);
}

void SetupModePage::Leaving() {
    hooks_.leave(host().selectedPosition());
    enteredOn_ = -1;
}

void SetupModePage::Stop() {
    Page::Stop();
    if (enteredOn_ != -1) {
        hooks_.leave(enteredOn_);
        enteredOn_ = -1;
    }
}

}  // namespace vorix::maintenance
