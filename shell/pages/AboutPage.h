#pragma once
// The "About" page: a read-only text with the maker's legal notice that fills the page.
#include "pagekit/Page.h"

namespace vorix::shell {

class AboutPage : public pagekit::Page {
    Q_OBJECT

  public:
    explicit AboutPage(pagekit::PageHost& host, QWidget* parent = nullptr);
};

}  // namespace vorix::shell
