// VorixNET: finds Vorix network laser interfaces and administers, tests and drives them.
#include <QApplication>
#include <QMessageBox>
#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "VorixVersion.h"
#include "platform/SettingsLocation.h"
#include "shell/ProgramHelp.h"
#include "shell/window/MainWindow.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Answered before Qt opens its display connection, so that both work without one.
    if (const auto text = vorix::shell::InformationRequest(
            arguments, VORIX_VERSION_FULL,
            vorix::DescribeSettingsFile(vorix::SettingsFilePath("VorixNET.ini")))) {
        std::fputs(text->c_str(), stdout);
        return 0;
    }
    QApplication application(argc, argv);
    // Qt takes the user's locale for the C library too; numbers in files, commands and the
    // audio player's library (which refuses to start otherwise) are written with a point.
    std::setlocale(LC_NUMERIC, "C");
    vorix::shell::StartupEnvironment environment;
    environment.arguments = std::move(arguments);
    environment.settingsPath = vorix::UsableSettingsFile("VorixNET.ini");
    try {
        vorix::shell::TForm1 window(std::move(environment));
        window.show();
        return application.exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, QStringLiteral("Error"), QString::fromUtf8(error.what()));
        return 1;
    }
}
