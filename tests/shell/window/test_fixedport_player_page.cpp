// The Player page by its design names against simulated devices: the hidden tab opened by
// -DEFAULT_TAB, a show loaded from the list, play, pause, stop with the devices dark, messages
// with their captions, and the window's close ending a playing show dark. One show of either
// player plays at a time. A show loads under a progress bar while the window goes on; projector
// 1's frame is previewed while a show plays on the shown page.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ScratchFolder.h"
#include "WindowFixture.h"
#include "content/PlayerPreview.h"
#include "content/pages/PlayerPage.h"
#include "pagekit/MessageBoxes.h"
#include "pagekit/ShowFloor.h"
#include "support/IldaWriter.h"
#include "support/PlayOut.h"
#include "support/VxsWriter.h"

namespace vorix::testing {
namespace {

class Boxes final : public pagekit::MessageBoxes {
  public:
    Boxes() { pagekit::InstallMessageBoxes(this); }
    ~Boxes() override { pagekit::InstallMessageBoxes(nullptr); }
    pagekit::MessageAnswer Show(QWidget*, const QString& caption, const QString& text,
                                pagekit::MessageButtons) override {
        shown.push_back(caption + ": " + text);
        return pagekit::MessageAnswer::Ok;
    }
    std::vector<QString> shown;
};

// A square, its sides red, green, blue and white, around the middle of the field.
std::vector<IldaRecord> Square() {
    constexpr int16_t a = -16384;
    constexpr int16_t b = 16383;
    return {{a, b, 0, 0x40, 0, 0, 0},
            {b, b, 0, 0, 255, 0, 0},
            {b, a, 0, 0, 0, 255, 0},
            {a, a, 0, 0, 0, 0, 255},
            {a, b, 0, 0, 255, 255, 255}};
}

class PlayerPageTest : public WindowTest {
  protected:
    // Two devices, a show folder with a two-projector show and a broken one.
    void StartWithShows() {
        Serve({Device(70), Device(71)});
        const std::string dir = shows_.path().string();
        IldaWriter ilda;
        for (int i = 0; i < 100; ++i) {
            ilda.Frame(5, NumberedFrame(i, 300));
        }
        ASSERT_TRUE(ilda.Save(dir + "/frames.ild"));
        std::ofstream(dir + "/a_show.ini")
            << "[Show]\nNumber_Of_Projectors=2\n[Projector_01]\nFrame_File=frames.ild\n"
               "[Projector_02]\nFrame_File=FRAMES.ILD\nOffset=500\n";
        std::ofstream(dir + "/b_broken.ini") << "[Show]\n[Projector_01]\nFrame_File=gone.vxs\n";
        // Projector 2's file is made by the test that loads this show.
        std::ofstream(dir + "/c_held.ini")
            << "[Show]\nNumber_Of_Projectors=2\n[Projector_01]\nFrame_File=frames.ild\n"
               "[Projector_02]\nFrame_File=held.ild\n";
        IldaWriter square;  // 20 s at 25 frames a second
        for (int i = 0; i < 500; ++i) {
            square.Frame(5, Square());
        }
        ASSERT_TRUE(square.Save(dir + "/square.ild"));
        std::ofstream(dir + "/d_square.ini") << "[Show]\n[Projector_01]\nFrame_File=square.ild\n";
        WriteSettings("[Global]\nShow_Folder=" + dir + "/\n");
        StartWindow({"-DEFAULT_TAB", "Player"});
    }
    // Selects a show; unless told not to, waits until the page has taken it.
    void Choose(const std::string& file, bool wait = true) {
        auto* list = control<QComboBox>("ComboBox_VorixFrames");
        list->setCurrentIndex(
            list->findText(QString::fromStdString(shows_.path().string() + "/" + file)));
        if (wait) {
            // The show loads on a thread of its own; the page takes it when the bar goes.
            auto* bar = control<QProgressBar>("ProgressBar_Player_Load");
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return bar->isHidden() && list->isEnabled(); }, 20000))
                << "the load never ends";
        }
    }
    // Whether the device is lit once its play-out caught up with the frames it took.
    bool Lit(size_t device) {
        const auto dark = [](const devsim::DecodedFrame& frame) {
            return std::none_of(frame.points.begin(), frame.points.end(),
                                [](const LaserPoint& p) { return p.red + p.green + p.blue != 0; });
        };
        return !dark(FrameOncePlayedOut(host().stoppedDevice(device), dark));
    }

    ScratchFolder shows_{"vorix-player-shows"};
    Boxes boxes_;
};

TEST_F(PlayerPageTest, HiddenTabOpensLoadsPlaysPausesAndStopsDark) {
    StartWithShows();
    auto* pages = control<QTabWidget>("PageControl");
    ASSERT_EQ(pages->currentWidget()->objectName(), "TabSheet_Player");
    auto* play = control<QPushButton>("Button_PlayerPlay");
    auto* stop = control<QPushButton>("Button_PlayerStop");
    auto* position = control<QSlider>("TrackBar_PlayerPosition");
    auto* speed = control<QSlider>("TrackBar_Player_FrameSpeed");
    auto* volume = control<QSlider>("TrackBar_Player_Volume");
    auto* time = control<QLabel>("Label_PlayerTime");
    auto* timer = control<QTimer>("Timer_Player");
    // At start: nothing to play, the speed slider off at 25, the volume at 200.
    EXPECT_FALSE(play->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(stop->text(), QString(QChar(0x00B7)));
    EXPECT_FALSE(position->isEnabled());
    EXPECT_FALSE(speed->isEnabled());
    EXPECT_EQ(speed->value(), 25);
    EXPECT_EQ((std::vector<int>{volume->minimum(), volume->maximum(), volume->value()}),
              (std::vector<int>{1, 1000, 200}));
    EXPECT_EQ(position->maximum(), 999);
    EXPECT_EQ(control<QComboBox>("ComboBox_VorixFrames")->itemText(0),
              "--- select a show file to be loaded ---");

    Choose("a_show.ini");
    EXPECT_EQ(time->text().toStdString(), "100 frames, 39 indices, show 4sec, audio 0sec");
    EXPECT_EQ(control<QLineEdit>("Edit_Player_FrameFile")->text(), "frames.ild");
    EXPECT_TRUE(play->isEnabled());
    EXPECT_TRUE(position->isEnabled());
    EXPECT_TRUE(speed->isEnabled());
    EXPECT_TRUE(boxes_.shown.empty());

    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_EQ(play->text(), "| |");
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_FALSE(speed->isEnabled());
    EXPECT_TRUE(timer->isActive());
    QTest::qWait(600);
    EXPECT_TRUE(time->text().endsWith("/ 0:04")) << time->text().toStdString();
    QTest::mouseClick(play, Qt::LeftButton);  // pause
    EXPECT_EQ(play->text(), ">");
    EXPECT_TRUE(timer->isActive());
    SaveScreenshot("player_page_paused");
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(position->value(), 0);
    EXPECT_EQ(time->text().toStdString(), "0:00 / 0:04");
    QTest::qWait(200);
    StopDevicesKeepingTheirState();
    EXPECT_FALSE(Lit(0));
    EXPECT_FALSE(Lit(1));
}

TEST_F(PlayerPageTest, LoadProblemsAreShownWithTheirCaptions) {
    StartWithShows();
    Choose("b_broken.ini");
    EXPECT_EQ(boxes_.shown, (std::vector<QString>{"Error: Couldn't open frame file!"}));
    EXPECT_FALSE(control<QPushButton>("Button_PlayerPlay")->isEnabled());
}

TEST_F(PlayerPageTest, ClosingTheWindowStopsAPlayingShowDark) {
    StartWithShows();
    Choose("a_show.ini");
    QTest::mouseClick(control<QPushButton>("Button_PlayerPlay"), Qt::LeftButton);
    QTest::qWait(300);
    window().close();
    EXPECT_FALSE(control<QTimer>("Timer_Player")->isActive());
    QTest::qWait(200);
    StopDevicesKeepingTheirState();
    EXPECT_FALSE(Lit(0));
    EXPECT_FALSE(Lit(1));
}

// A frame file that is a named pipe: its load waits, blocked in the open, until the test writes
// the file's bytes into it. Whatever happens, the pipe is opened and closed at the end, so the
// load ends (with nothing read) before the window goes.
class HeldFrameFile {
  public:
    explicit HeldFrameFile(std::string path) : path_(std::move(path)) {
        EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0);
    }
    ~HeldFrameFile() {
        const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            close(fd);
        }
    }
    HeldFrameFile(const HeldFrameFile&) = delete;
    HeldFrameFile& operator=(const HeldFrameFile&) = delete;
    // Writes the bytes of the regular file from and closes the pipe.
    void Release(const std::string& from) {
        std::ifstream in(from, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        const int fd = open(path_.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = write(fd, bytes.data() + sent, bytes.size() - sent);
            ASSERT_GT(n, 0);
            sent += static_cast<size_t>(n);
        }
        close(fd);
    }

  private:
    std::string path_;
};

TEST_F(PlayerPageTest, ShowLoadsUnderAProgressBarWhileTheWindowGoesOn) {
    StartWithShows();
    const std::string dir = shows_.path().string();
    HeldFrameFile held(dir + "/held.ild");
    auto* bar = control<QProgressBar>("ProgressBar_Player_Load");
    auto* list = control<QComboBox>("ComboBox_VorixFrames");
    auto* play = control<QPushButton>("Button_PlayerPlay");
    auto* time = control<QLabel>("Label_PlayerTime");
    EXPECT_TRUE(bar->isHidden());
    std::vector<int> shown;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) { shown.push_back(value); });

    Choose("c_held.ini", false);
    // Projector 1's file is read, projector 2's holds the load: halfway, and the window's
    // events go on meanwhile. The page polls the loader, so the bar shows what the load had
    // reached at each look.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::find(shown.begin(), shown.end(), 500) != shown.end(); }, 20000))
        << ::testing::PrintToString(shown);
    bool ticked = false;
    QTimer::singleShot(50, [&] { ticked = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticked; }, 5000));
    EXPECT_FALSE(bar->isHidden());
    EXPECT_FALSE(list->isEnabled());
    EXPECT_FALSE(play->isEnabled());
    EXPECT_EQ(bar->value(), 500) << "the bar holds where the load waits";
    SaveScreenshot("player_page_loading");

    held.Release(dir + "/frames.ild");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isHidden(); }, 20000));
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << ::testing::PrintToString(shown);
    EXPECT_EQ(shown.back(), 1000);
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(play->isEnabled());
    EXPECT_EQ(time->text().toStdString(), "100 frames, 39 indices, show 4sec, audio 0sec");
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(PlayerPageTest, PreviewDrawsProjectorOnesFrameWhileAShowPlaysOnTheShownPage) {
    StartWithShows();
    window().show();  // the preview runs only on a page that is shown
    auto* preview = control<QLabel>("Image_Player_Preview");
    auto* previewTimer = control<QTimer>("Timer_Player_Preview");
    auto* pages = control<QTabWidget>("PageControl");
    const auto pixel = [&](uint16_t x, uint16_t y) {
        const QImage image = preview->pixmap().toImage();
        return image.pixel(content::PreviewColumn(x, image.width()),
                           content::PreviewRow(y, image.height())) &
               0xFFFFFFu;
    };
    const auto black = [&] {
        const QImage image = preview->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if ((image.pixel(x, y) & 0xFFFFFFu) != 0) {
                    return false;
                }
            }
        }
        return true;
    };
    // The device's coordinates of the square's corners: X as the file's, Y turned over.
    constexpr uint16_t kLeft = 0x8000 - 16384;
    constexpr uint16_t kRight = 0x8000 + 16383;
    constexpr uint16_t kTop = 0x7FFF - 16383;
    constexpr uint16_t kBottom = 0x7FFF + 16384;
    constexpr uint16_t kMiddle = 0x8000;
    Choose("d_square.ini");
    EXPECT_FALSE(previewTimer->isActive());
    EXPECT_TRUE(black());

    QTest::mouseClick(control<QPushButton>("Button_PlayerPlay"), Qt::LeftButton);
    EXPECT_TRUE(previewTimer->isActive());
    EXPECT_EQ(previewTimer->interval(), 40);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pixel(kMiddle, kTop) == 0xFF0000u; }, 5000));
    EXPECT_EQ(pixel(kRight, kMiddle), 0x00FF00u);
    EXPECT_EQ(pixel(kMiddle, kBottom), 0x0000FFu);
    EXPECT_EQ(pixel(kLeft, kMiddle), 0xFFFFFFu);
    EXPECT_EQ(pixel(kMiddle, kMiddle), 0u);
    SaveScreenshot("player_page_preview");

    // Another page: no preview; back on this one, it goes on.
    const int player = pages->currentIndex();
    pages->setCurrentIndex(player == 0 ? 1 : 0);
    EXPECT_FALSE(previewTimer->isActive());
    pages->setCurrentIndex(player);
    EXPECT_TRUE(previewTimer->isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return pixel(kMiddle, kTop) == 0xFF0000u; }, 5000));

    QTest::mouseClick(control<QPushButton>("Button_PlayerStop"), Qt::LeftButton);
    EXPECT_FALSE(previewTimer->isActive());
    EXPECT_TRUE(black());
    QTest::qWait(200);
    EXPECT_TRUE(black()) << "drawn after the stop";
}

TEST(ShowFloor, APlayerThatStartsStopsTheOtherOnce) {
    std::vector<std::string> stopped;
    const int frameShow = 0;
    const int samplerShow = 0;
    pagekit::TakeShowFloor(&frameShow, [&] { stopped.push_back("frame"); });
    pagekit::TakeShowFloor(&frameShow, [&] { stopped.push_back("frame"); });  // its own again
    EXPECT_TRUE(stopped.empty());
    pagekit::TakeShowFloor(&samplerShow, [&] { stopped.push_back("sampler"); });
    EXPECT_EQ(stopped, std::vector<std::string>{"frame"});
    pagekit::LeaveShowFloor(&samplerShow);  // its show ended by itself
    pagekit::TakeShowFloor(&frameShow, [&] { stopped.push_back("frame"); });
    EXPECT_EQ(stopped, std::vector<std::string>{"frame"});
    pagekit::LeaveShowFloor(&frameShow);
}

}  // namespace
}  // namespace vorix::testing
