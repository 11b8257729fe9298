// Closing the window: every page stops, and a device the program lit is dark afterwards but
// stays open.
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "WindowFixture.h"
#include "devicelink/DeviceTable.h"
#include "pagekit/Synchronize.h"
#include "support/PlayOut.h"

namespace vorix::testing {
namespace {

using WindowClose = WindowTest;

TEST_F(WindowClose, StreamingDeviceIsDarkAfterTheWindowClosed) {
    Serve({Device(60)});
    StartWindow();
    // The open's own blank first, then the lit point (as the Manual Control test shows it).
    const auto played = [&] { return host().device(0).counters().completeBuffers; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return played() > 0; }, 2000));
    const uint64_t before = played();
    control<QSlider>("TrackBar_R")->setValue(255);
    control<QSlider>("TrackBar_G")->setValue(128);
    ASSERT_TRUE(QTest::qWaitFor([&] { return played() > before; }, 2000));
    QTest::qWait(100);

    const uint64_t lit = played();
    window().close();
    // The blank frame arrives: the window waited until it was sent, the device plays it next.
    ASSERT_TRUE(QTest::qWaitFor([&] { return played() > lit; }, 2000));
    QTest::qWait(100);
    const DeviceHandle handle = window().deviceList().at(0).handle;
    EXPECT_NE(SlotOfDevice(handle), kNoDevice) << "the device stays open";
    for (const char* timer : {"Timer_DMX", "Timer_Network_Stats", "Timer1", "Timer_ILDA_Preview"}) {
        EXPECT_FALSE(control<QTimer>(timer)->isActive()) << timer;
    }

    StopDevicesKeepingTheirState();
    const auto& frame = FrameOncePlayedOut(host().stoppedDevice(0), IsBlankFrame);
    ASSERT_EQ(frame.points.size(), 1u);
    const LaserPoint& point = frame.points[0];
    EXPECT_EQ(point.red, 0);
    EXPECT_EQ(point.green, 0);
    EXPECT_EQ(point.blue, 0);
    for (uint16_t channel : point.channel) {
        EXPECT_EQ(channel, 0);
    }
}

TEST_F(WindowClose, SetupModeIsLeftWhenTheWindowCloses) {
    devsim::SimDeviceConfig device = Device(61);
    device.applicationDate = 2020010101;
    Serve({device});
    StartWindow();
    window().show();
    QTabBar* tabs = control<QTabWidget>("PageControl")->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {},
                      tabs->tabRect(static_cast<int>(shell::Page::SetupMode)).center());
    ASSERT_EQ(setupEntered_, std::vector<int>{0});
    window().close();
    EXPECT_EQ(setupLeft_, std::vector<int>{0});
    window().close();
    EXPECT_EQ(setupLeft_, std::vector<int>{0}) << "stopped once";
}

// A worker hands a call to the window thread and goes on only once it ran there.
TEST(PageKit, SynchronizeRunsTheCallOnTheWindowThreadAndWaits) {
    QObject windowObject;
    QThread* callThread = nullptr;
    std::atomic<bool> returned{false};
    bool delivered = false;
    std::thread worker([&] {
        delivered =
            pagekit::Synchronize(&windowObject, [&] { callThread = QThread::currentThread(); });
        // The call's effects are visible here: it ran before Synchronize returned.
        EXPECT_EQ(callThread, windowObject.thread());
        returned = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 2000));
    worker.join();
    EXPECT_TRUE(delivered);
    EXPECT_EQ(callThread, QThread::currentThread());

    bool ranAtOnce = false;
    EXPECT_TRUE(pagekit::Synchronize(&windowObject, [&] { ranAtOnce = true; }));
    EXPECT_TRUE(ranAtOnce) << "on the window thread itself the call runs at once";
}

}  // namespace
}  // namespace vorix::testing
