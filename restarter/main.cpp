// Rekindo: shows a small window for a few seconds, then starts the show editor that sits beside
// it and ends. Closing its only window ends the program with exit code 0.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "VorixVersion.h"

#include "restarter/EditorLauncher.h"
#include "restarter/RekindoWindow.h"

int main(int argc, char* argv[]) {
    // Answered without a display.
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Rekindo %s\n", VORIX_VERSION_FULL);
        return 0;
    }
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf(
            "Usage: Rekindo\n"
            "Shows a small window for five seconds, then starts the show editor KelvaneV7.exe\n"
            "from the folder Rekindo itself is in, and ends. It takes no options besides\n"
            "--help and --version.\n");
        return 0;
    }
    QApplication application(argc, argv);
    rekindo::RekindoWindow window(
        [] { rekindo::StartEditorDetached(QCoreApplication::applicationDirPath()); });
    window.show();
    return application.exec();
}
