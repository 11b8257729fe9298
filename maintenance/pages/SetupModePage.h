#pragma once
// The "Setup Mode" page, sub-pages "Manual DMX Control" and "Setup Values". Setup mode belongs
// to the page: it is entered on the selected device while the page is the active one and left
// when the operator leaves the page, selects another device or closes the window.
#include "maintenance/SetupModeHooks.h"
#include "pagekit/Page.h"

namespace vorix::maintenance {

class SetupModePage : public pagekit::Page {
    Q_OBJECT

  public:
    SetupModePage(pagekit::PageHost& host, SetupModeHooks hooks, QWidget* parent = nullptr);

    void Entered() override;
    void Leaving() override;
    // Leaves setup mode when it is on.
    void Stop() override;

  private:
    SetupModeHooks hooks_;
    int enteredOn_ = -1;  // list position setup mode was entered on; -1 when it is off
};

}  // namespace vorix::maintenance
