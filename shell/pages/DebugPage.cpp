#include "shell/pages/DebugPage.h"

namespace vorix::shell {

DebugPage::DebugPage(pagekit::PageHost& host, QWidget* parent) : Page(host, parent) {
    AddTimer("Timer_Network_Stats", 200, true);
}

}  // namespace vorix::shell
