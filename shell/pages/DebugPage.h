#pragma once
// The "Debug" page: low-level device commands and tests. For now only its network statistics
// timer, Timer_Network_Stats.
#include "pagekit/Page.h"

namespace vorix::shell {

class DebugPage : public pagekit::Page {
    Q_OBJECT

  public:
    explicit DebugPage(pagekit::PageHost& host, QWidget* parent = nullptr);
};

}  // namespace vorix::shell
