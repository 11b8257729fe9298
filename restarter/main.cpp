// Rekindo: shows a small window for a few seconds, then starts the show editor that sits beside
// it and ends. Closing its only window ends the program with exit code 0.
#include <QApplication>

#include "restarter/EditorLauncher.h"
#include "restarter/RekindoWindow.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    rekindo::RekindoWindow window(
        [] { rekindo::StartEditorDetached(QCoreApplication::applicationDirPath()); });
    window.show();
    return application.exec();
}
