#include "content/pages/IldaPage.h"

namespace vorix::content {

IldaPage::IldaPage(pagekit::PageHost& host, QWidget* parent) : Page(host, parent) {
    AddTimer("Timer_ILDA_Preview", 1000, true);
}

}  // namespace vorix::content
