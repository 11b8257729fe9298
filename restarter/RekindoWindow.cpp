#include "restarter/RekindoWindow.h"

#include <QFont>
#include <QLabel>
#include <QShowEvent>
#include <utility>

namespace rekindo {

RekindoWindow::RekindoWindow(std::function<void()> launch, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint),  // Tool keeps it off the task bar
      launch_(std::move(launch)),
      caption_(new QLabel(QStringLiteral("Rekindo"), this)),
      pause_(new QTimer(this)) {
    setWindowTitle(QStringLiteral("Rekindo"));
    // Qt clears this for tool windows; closing this one must still end the program.
    setAttribute(Qt::WA_QuitOnClose);
    setFixedSize(304, 125);

    caption_->setFont(QFont(QStringLiteral("MS Sans Serif"), 24));
    caption_->setGeometry(24, 40, 260, 45);

    pause_->setInterval(kPauseMs);
    // A coarse timer may fire up to 5 % early; the pause is a minimum.
    pause_->setTimerType(Qt::PreciseTimer);
    connect(pause_, &QTimer::timeout, this, &RekindoWindow::OnPauseOver);
}

void RekindoWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Showing again (e.g. after the window manager restored it) must not restart the pause.
    if (!pause_->isActive()) {
        pause_->start();
    }
}

void RekindoWindow::OnPauseOver() {
    // Stopped before launching, so that nothing the launch does can lead to a second start.
    pause_->stop();
    try {
        launch_();
    } catch (...) {
        // Starting the editor is best effort; Rekindo ends in any case.
    }
    close();
}

}  // namespace rekindo
