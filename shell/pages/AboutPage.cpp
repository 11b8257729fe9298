/*
 * Fills the page with one text box, written once in the constructor: the version, a blank line,
 * then kAboutText.
 */
#include "shell/pages/AboutPage.h"

#include <QPlainTextEdit>

#include "VorixVersion.h"
#include "shell/AboutText.h"

namespace vorix::shell {

AboutPage::AboutPage(pagekit::PageHost& host, QWidget* parent) : Page(host, parent) {
    // The same version as `vorixnet --version`.
    const QString text =
        QStringLiteral("Version ") + QStringLiteral(VORIX_VERSION_FULL) + "\n\n" + kAboutText;
    // The page is the parent, so Qt deletes the box with it.
    auto* about = new QPlainTextEdit(text, this);
    about->setObjectName("Memo_About");
    about->setReadOnly(true);
    about->setGeometry(0, 0, 692, 451);
}

}  // namespace vorix::shell
