#pragma once
// The "Debug" page: low-level device commands and tests. For now its network statistics timer,
// Timer_Network_Stats, and the USB serial throughput test ("USB Enum", results in Memo1).
#include "pagekit/Page.h"

class QPlainTextEdit;

namespace vorix::shell {

class DebugPage : public pagekit::Page {
    Q_OBJECT

  public:
    explicit DebugPage(pagekit::PageHost& host, QWidget* parent = nullptr);

  private:
    void Button38Click();

    QPlainTextEdit* memo_ = nullptr;
};

}  // namespace vorix::shell
