#pragma once
// The "Audio" page: two wave images and a view selector without a function. Its timer Timer1
// draws only on this page (in a test-signal mode that is never entered), so it runs only while
// the page is the active one: the window thread wakes for nothing on screen otherwise.
#include "pagekit/Page.h"

class QTimer;

namespace vorix::shell {

class AudioPage : public pagekit::Page {
    Q_OBJECT

  public:
    explicit AudioPage(pagekit::PageHost& host, QWidget* parent = nullptr);

    void Entered() override;
    void Leaving() override;

  private:
    QTimer* timer1_ = nullptr;
};

}  // namespace vorix::shell
