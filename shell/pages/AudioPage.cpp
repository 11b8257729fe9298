#include "shell/pages/AudioPage.h"

namespace vorix::shell {

AudioPage::AudioPage(pagekit::PageHost& host, QWidget* parent) : Page(host, parent) {
    AddTimer("Timer1", 20, true);
}

}  // namespace vorix::shell
