#pragma once
// The "ILDA" page: animations in device memory, the frame preview and the SD image. For now its
// preview timer Timer_ILDA_Preview, which runs without a handler.
#include "pagekit/Page.h"

namespace vorix::content {

class IldaPage : public pagekit::Page {
    Q_OBJECT

  public:
    explicit IldaPage(pagekit::PageHost& host, QWidget* parent = nullptr);
};

}  // namespace vorix::content
