// VorixNET: finds Vorix network laser interfaces and administers, tests and drives them.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <exception>
#include <string>
#include <vector>

#include "shell/window/MainWindow.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    vorix::shell::StartupEnvironment environment;
    for (int i = 1; i < argc; ++i) {
        environment.arguments.emplace_back(argv[i]);
    }
    environment.settingsPath = QDir::currentPath().toStdString() + "/VorixNET.ini";
    try {
        vorix::shell::TForm1 window(std::move(environment));
        window.show();
        return application.exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, QStringLiteral("Error"), QString::fromUtf8(error.what()));
        return 1;
    }
}
