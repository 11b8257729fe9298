// The Player page by its design names against simulated devices: the hidden tab opened by
// -DEFAULT_TAB, a show loaded from the list, play, pause, stop with the devices dark, messages
// with their captions, and the window's close ending a playing show dark. One show of either
// player plays at a time.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "WindowFixture.h"
#include "content/pages/PlayerPage.h"
#include "pagekit/MessageBoxes.h"
#include "pagekit/ShowFloor.h"
#include "support/IldaWriter.h"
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
        WriteSettings("[Global]\nShow_Folder=" + dir + "/\n");
        StartWindow({"-DEFAULT_TAB", "Player"});
    }
    void Choose(const std::string& file) {
        auto* list = control<QComboBox>("ComboBox_VorixFrames");
        list->setCurrentIndex(
            list->findText(QString::fromStdString(shows_.path().string() + "/" + file)));
    }
    bool Lit(size_t device) {
        const auto& frame = host().stoppedDevice(device).player().LastPlayedFrame();
        for (const LaserPoint& p : frame.points) {
            if (p.red + p.green + p.blue != 0) {
                return true;
            }
        }
        return false;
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
