#include "restarter/EditorLauncher.h"

#include <QDir>
#include <QProcess>

namespace rekindo {

void StartEditorDetached(const QString& folder) {
    const QString editor = QDir(folder).filePath(QString::fromLatin1(kEditorFileName));
    // The result is deliberately dropped: there is nobody to tell, and Rekindo ends anyway.
    QProcess::startDetached(editor, {}, folder);
}

}  // namespace rekindo
