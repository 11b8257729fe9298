#pragma once
// The "Audio" page: two wave images and a view selector without a function. Its timer Timer1
// draws only in a test-signal mode that is never entered.
#include "pagekit/Page.h"

namespace vorix::shell {

class AudioPage : public pagekit::Page {
    Q_OBJECT

  public:
    explicit AudioPage(pagekit::PageHost& host, QWidget* parent = nullptr);
};

}  // namespace vorix::shell
