// The window tests run on Qt's off-screen platform: no display is needed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThreadPool>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
#if defined(__SANITIZE_THREAD__)
    // Qt paints large areas of a shown window on its global pool, whose threads hand the task
    // queue over under futex locks the thread checker cannot see. One pool thread that never
    // expires leaves no pair of pool threads to confuse it; the painting is the same.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
