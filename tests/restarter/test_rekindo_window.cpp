// The window on its own, with a recording launch action in place of the editor.
#include <gtest/gtest.h>

#include <QtCore/qtestsupport_core.h>
#include <QLabel>
#include <QTimer>
#include <stdexcept>

#include "restarter/RekindoWindow.h"

namespace {

using rekindo::RekindoWindow;

// Gives null unless the window has exactly one timer below it, so a second timer makes the
// callers' null check fail instead of letting them test the wrong one.
QTimer* PauseTimerOf(RekindoWindow& window) {
    const auto timers = window.findChildren<QTimer*>();
    return timers.size() == 1 ? timers.front() : nullptr;
}

TEST(RekindoWindow, LooksAsDesigned) {
    RekindoWindow window([] {});
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Rekindo"));
    EXPECT_EQ(window.size(), QSize(304, 125));
    EXPECT_EQ(window.windowType(), Qt::Tool);  // kept off the task bar
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(window.testAttribute(Qt::WA_Moved));  // the window system chooses the place

    const auto labels = window.findChildren<QLabel*>();
    // Must stop the test when it fails, since front() on an empty list is undefined.
    ASSERT_EQ(labels.size(), 1);
    const QLabel* label = labels.front();
    EXPECT_EQ(label->text(), QStringLiteral("Rekindo"));
    EXPECT_EQ(label->font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(label->font().pointSize(), 24);
    EXPECT_EQ(label->geometry(), QRect(24, 40, 260, 45));
}

TEST(RekindoWindow, PauseStartsWhenShown) {
    RekindoWindow window([] {});
    QTimer* pause = PauseTimerOf(window);
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->interval(), 5000);
    EXPECT_EQ(pause->timerType(), Qt::PreciseTimer);  // never ends early
    // Constructing the window must not start the pause; show() does that, so the five seconds
    // count from the moment the window appears.
    EXPECT_FALSE(pause->isActive());

    window.show();
    EXPECT_TRUE(pause->isActive());
    EXPECT_TRUE(window.isVisible());
}

TEST(RekindoWindow, PauseOverLaunchesOnceAndCloses) {
    for (const bool launchThrows : {false, true}) {
        SCOPED_TRACE(launchThrows ? "starting the editor fails" : "editor started");
        int launches = 0;
        // Starts as true so that the check below passes only if the action ran and found the timer
        // already stopped.
        bool pauseActiveAtLaunch = true;
        // Declared before the window because the launch action captures it by reference, while the
        // timer exists only once the window is built. It is filled in before show(), so the action
        // never sees it null.
        QTimer* pause = nullptr;
        RekindoWindow window([&] {
            ++launches;
            pauseActiveAtLaunch = pause->isActive();
            if (launchThrows) {
                // The action runs from the timer's tick, inside Qt's event loop. The window has to
                // catch the exception itself and close just as it does after a successful start.
                throw std::runtime_error("editor missing");
            }
        });
        pause = PauseTimerOf(window);
        ASSERT_NE(pause, nullptr);
        // A short pause lets further ticks happen quickly if the timer kept running.
        pause->setInterval(1);

        window.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return launches > 0; }));
        EXPECT_FALSE(pauseActiveAtLaunch);
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(window.testAttribute(Qt::WA_QuitOnClose));  // closing ends the program
        // Fifty milliseconds leave room for dozens of ticks at the 1 ms interval, so a timer that
        // was still running would raise the count above one.
        QTest::qWait(50);
        EXPECT_EQ(launches, 1);
    }
}

}  // namespace
