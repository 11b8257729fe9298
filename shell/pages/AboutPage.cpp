#include "shell/pages/AboutPage.h"

#include <QPlainTextEdit>

#include "shell/AboutText.h"

namespace vorix::shell {

AboutPage::AboutPage(pagekit::PageHost& host, QWidget* parent) : Page(host, parent) {
    auto* about = new QPlainTextEdit(QString::fromUtf8(kAboutText), this);
    about->setObjectName("Memo_About");
    about->setReadOnly(true);
    about->setGeometry(0, 0, 692, 451);
}

}  // namespace vorix::shell
