// The sampler's Player sub-page against simulated devices: a show loads into the lists by
// design name, PLAY / pause / STOP drive the devices and the captions, the controls keep their
// ranges and labels, Screen Blackout goes through the monitor switch (or says why it cannot),
// and closing the window stops the show first and leaves the devices dark.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <clocale>
#include <filesystem>

#include "WindowFixture.h"
#include "devicelink/DeviceTable.h"
#include "pagekit/MessageBoxes.h"
#include "sampler/Sampler.h"
#include "sampler/pages/ShowPlayerPage.h"
#include "support/FakeMonitorPower.h"
#include "support/SampleShowWriter.h"
#include "support/WavWriter.h"

namespace vorix::testing {
namespace {

// Plays a show from a scratch folder on two simulated devices and follows it from the lists in the
// window to the devices' block counters and last frames. StartWith opens the window first and
// writes the full show afterwards, because the show names its projectors by the identities of the
// devices found; Load then selects it. Message boxes are answered Ok at once and kept as "caption:
// text", so a test can check that none appeared. Playback state is read from SharedSamplerState,
// and a device's final state after StopDevicesKeepingTheirState.
class RecordedMessages final : public pagekit::MessageBoxes {
  public:
    pagekit::MessageAnswer Show(QWidget*, const QString& caption, const QString& text,
                                pagekit::MessageButtons) override {
        shown.push_back((caption + ": " + text).toStdString());
        return pagekit::MessageAnswer::Ok;
    }
    std::vector<std::string> shown;
};

class SamplerPlayer : public WindowTest {
  protected:
    // The handler installed before is kept so that TearDown can put it back.
    void SetUp() override {
        WindowTest::SetUp();
        previous_ = pagekit::InstallMessageBoxes(&messages_);
    }
    // The base class tears down first, while messages_ is still installed, so a box raised during
    // that step is recorded too.
    void TearDown() override {
        WindowTest::TearDown();
        pagekit::InstallMessageBoxes(previous_);
    }

    // Two devices, a show of two 3 s streams (one each) with 3 s of audio in folder.
    void StartWith(const std::string& extraProjectorKeys = {}) {
        devsim::SimDeviceConfig recorder = Device(72);
        recorder.hardwareId = 3;  // records too: its sub-page shows while nothing plays
        Serve({recorder, Device(73)});
        const std::string dir = folder.path().string();
        WriteSettings(
            "[Global]\nDefault_Tab=Sampler_Player\nSampler_Interface=127.0.0.1\nShow_Folder=" +
            dir + "/\n");
        // An empty show reserves the name: the window lists a.ini at its start, and the same file
        // is overwritten with the real show further down.
        ASSERT_TRUE(WriteShowFile(dir + "/a.ini", {}));  // listed at the start
        StartWindow();
        // Number formatting and parsing in the C library use a decimal point from here on,
        // whatever the user's locale. The setting is process-wide and is made after StartWindow,
        // so nothing done during start-up can override it.
        std::setlocale(LC_NUMERIC, "C");
        ASSERT_TRUE(WriteSampleStream(dir + "/a_01.lsd", {300000, 3, 0, 6, 0}));
        ASSERT_TRUE(WriteSampleStream(dir + "/a_02.lsd", {300000, 3, 0, 6, 0}));
        WavTone tone;
        // 132,300 frames, which is 3 s at 44,100 frames a second, as long as the two streams.
        tone.frames = 44100 * 3;
        ASSERT_TRUE(WriteWav(dir + "/tone.wav", tone));
        ShowFileSpec spec;
        spec.audioFile = "tone.wav";
        spec.streams = {{"a_01.lsd", "R1", "", "one"}, {"a_02.lsd", "R2", "", "two"}};
        std::vector<std::string> ids;
        for (int i = 0; i < 2; ++i) {
            // Resolved through the window's device list, so this works only once StartWindow has
            // found both devices.
            ids.push_back(SlotOf(DeviceOfListIndex(i))->device.identityText);
        }
        // Projector 01 is bound to the first listed device and 02 to the second. The extra keys go
        // to 01 alone.
        spec.projectors = {{"01", ids[0], "", extraProjectorKeys}, {"02", ids[1], "", ""}};
        ASSERT_TRUE(WriteShowFile(dir + "/a.ini", spec));
    }
    sampler::ShowPlayerPage& page() { return *control<sampler::ShowPlayerPage>("ShowPlayerPage"); }
    // Needs StartWith first. The entry was listed while the file was still empty, so the streams
    // seen after this come from reading the file again on selection.
    void Load() { control<QComboBox>("ComboBox_ADC_Path")->setCurrentText(Path("a.ini")); }
    QString Path(const char* name) const {
        return QString::fromStdString((folder.path() / name).string());
    }
    QPushButton* Play() { return control<QPushButton>("Button_Sampleplayer_Play"); }
    QPushButton* Stop() { return control<QPushButton>("Button_Sampleplayer_Stop"); }
    // A running count of the sample blocks a device has received. Compare it with an earlier
    // reading to see new traffic.
    uint64_t Blocks(int device) { return host().device(device).counters().sampleBlocks; }

    ScratchFolder folder{"vorix-player-page"};
    RecordedMessages messages_;
    pagekit::MessageBoxes* previous_ = nullptr;
};

TEST_F(SamplerPlayer, ControlsStartWithTheirRangesAndLabels) {
    StartWith();
    struct Bar {
        const char* name;
        int minimum, maximum, value;
    };
    // One step of the offset bar is 50 ms, as the label check below shows: -25 gives -1.250s. The
    // range of 2000 steps each way is therefore 100 s.
    const Bar bars[] = {{"TrackBar_DAC_Player_Volume", 1, 1000, 1000},
                        {"TrackBar_DAC_Player_Offset", -2000, 2000, 0},
                        {"TrackBar_DAC_Pause_Len", 1, 30, 3},
                        {"TrackBar_DAC_Player_Position", 0, 999, 0}};
    for (const Bar& bar : bars) {
        QSlider* slider = control<QSlider>(bar.name);
        EXPECT_EQ(slider->minimum(), bar.minimum) << bar.name;
        EXPECT_EQ(slider->maximum(), bar.maximum) << bar.name;
        EXPECT_EQ(slider->value(), bar.value) << bar.name;
    }
    EXPECT_EQ(Play()->text(), "PLAY");
    // Nothing is loaded yet, so there is nothing to play; PLAY becomes enabled after Load in the
    // next test.
    EXPECT_FALSE(Play()->isEnabled());
    EXPECT_FALSE(Stop()->isEnabled());
    // 555 of 1000 is 55.5%, and the label must cut it to 55%, not round it up.
    control<QSlider>("TrackBar_DAC_Player_Volume")->setValue(555);
    EXPECT_EQ(control<QLabel>("Label_DAC_Volume")->text(), "Volume: 55%");
    control<QSlider>("TrackBar_DAC_Player_Offset")->setValue(-25);
    EXPECT_EQ(control<QLabel>("Label_DAC_Offset")->text(), "Audio Offset: -1.250s");
    EXPECT_EQ(control<QCheckBox>("CheckBox_DAC_Blackout")->text(), "Screen Blackout");
    EXPECT_EQ(control<QCheckBox>("CheckBox_DAC_Loop")->toolTip(),
              "show playback in an infinite loop");
    // The show folder's shows are listed.
    auto* shows = control<QComboBox>("ComboBox_ADC_Path");
    ASSERT_EQ(shows->count(), 1);
    EXPECT_EQ(shows->itemText(0), Path("a.ini"));
}

TEST_F(SamplerPlayer, LoadPlayPauseStopByDesignNames) {
    StartWith();
    Load();
    EXPECT_TRUE(messages_.shown.empty());
    auto* streams = control<QListWidget>("CheckListBox_SampleStreams");
    ASSERT_EQ(streams->count(), 2);
    // Built from the stream's number in the show, its name and its projector tag: the first entry
    // in StartWith has "one" and "R1".
    EXPECT_EQ(streams->item(0)->text(), "1:one@R1");
    auto* devices = control<QListWidget>("CheckListBox_OutputDevices");
    ASSERT_EQ(devices->count(), 2);
    EXPECT_EQ(devices->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(devices->item(1)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(devices->item(1)->flags() & Qt::ItemIsEnabled) << "plays another stream";
    EXPECT_EQ(control<QLabel>("Label_DAC_Offset")->text(), "Audio Offset:0ms");
    EXPECT_TRUE(Play()->isEnabled());

    const uint64_t before = Blocks(0);
    QTest::mouseClick(Play(), Qt::LeftButton);
    EXPECT_EQ(Play()->text(), "| |");
    EXPECT_TRUE(Stop()->isEnabled());
    // The Recorder tab is hidden during playback and returns after STOP. It exists at all only
    // because StartWith gives the first device a recording hardware id.
    EXPECT_FALSE(control<QTabWidget>("PageControl_ADC_RecPlay")->isTabVisible(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Blocks(0) > before + 200; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Blocks(1) > 200; }, 3000));
    QTest::qWait(300);
    // The position must still lie within the first second, so the waits between PLAY and this line
    // have to stay short.
    EXPECT_TRUE(control<QLabel>("Label42")->text().startsWith("0:00."));
    EXPECT_TRUE(control<QPlainTextEdit>("Memo_Sampler")->toPlainText().contains("Total:"));
    // The preview draws the selected device's samples, so a row is chosen before the screenshot.
    devices->setCurrentRow(0);
    QTest::qWait(100);
    SaveScreenshot("sampler_player_playing");

    QTest::mouseClick(Play(), Qt::LeftButton);  // pause
    EXPECT_EQ(Play()->text(), "PLAY");
    // The caption reads PLAY both when paused and when idle, so the shared state is what proves
    // the pause.
    EXPECT_EQ(sampler::SharedSamplerState().load(), sampler::SamplerState::PlaybackPaused);
    QTest::qWait(200);
    QTest::mouseClick(Stop(), Qt::LeftButton);  // STOP works from the pause too
    EXPECT_EQ(sampler::SharedSamplerState().load(), sampler::SamplerState::Idle);
    EXPECT_FALSE(Stop()->isEnabled());
    EXPECT_EQ(control<QSlider>("TrackBar_DAC_Player_Position")->value(), 0);
    EXPECT_TRUE(control<QTabWidget>("PageControl_ADC_RecPlay")->isTabVisible(1));

    // The devices are stopped before their internals are read, and they keep their last mode and
    // frame for the checks below.
    StopDevicesKeepingTheirState();
    for (int d = 0; d < 2; ++d) {
        devsim::SimDevice& device = host().stoppedDevice(d);
        EXPECT_EQ(device.control().sampleMode(), devsim::SampleMode::Off) << d;
        for (const LaserPoint& point : device.player().LastPlayedFrame().points) {
            EXPECT_EQ(point.red + point.green + point.blue, 0) << d;
        }
    }
}

TEST_F(SamplerPlayer, ScreenBlackoutThroughTheMonitorSwitchOrAMessage) {
    struct Case {
        bool available;
        std::vector<std::string> calls;
        bool message;
    };
    const Case cases[] = {{true, {"blank", "wake"}, false}, {false, {}, true}};
    for (const Case& c : cases) {
        StartWith();
        // The page takes ownership of the switch. The raw pointer stays valid for reading the
        // calls until TearDown destroys the window.
        auto power = std::make_unique<FakeMonitorPower>(c.available);
        FakeMonitorPower* fake = power.get();
        page().SetMonitorPower(std::move(power));
        Load();
        control<QCheckBox>("CheckBox_DAC_Blackout")->setChecked(true);
        QTest::mouseClick(Play(), Qt::LeftButton);
        QTest::qWait(100);
        auto* message = window().findChild<QMessageBox*>("Message_ScreenBlackout");
        // With a working switch, PLAY blanks and STOP wakes, and no message appears. Without one,
        // no call is made and the message must be visible.
        EXPECT_EQ(message != nullptr && message->isVisible(), c.message) << c.available;
        if (message != nullptr) {
            // A modal message would block input to the window, and the STOP click below has to get
            // through.
            EXPECT_FALSE(message->isModal());
        }
        EXPECT_EQ(sampler::SharedSamplerState().load(), sampler::SamplerState::Playing)
            << "the show plays on";
        QTest::mouseClick(Stop(), Qt::LeftButton);
        EXPECT_EQ(fake->calls, c.calls) << c.available;
        // Each case needs a fresh window and devices. Ending the pass with SetUp also leaves a
        // live fixture for the TearDown that GoogleTest runs after the test.
        TearDown();
        SetUp();
    }
}

TEST_F(SamplerPlayer, ClosingTheWindowStopsTheShowAndDarkens) {
    StartWith();
    Load();
    QTest::mouseClick(Play(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Blocks(0) > 300; }, 3000));
    // STOP is never pressed: closing alone must bring the state to Idle, and before close()
    // returns, since no wait follows.
    window().close();
    EXPECT_EQ(sampler::SharedSamplerState().load(), sampler::SamplerState::Idle);
    StopDevicesKeepingTheirState();
    devsim::SimDevice& device = host().stoppedDevice(0);
    EXPECT_EQ(device.control().sampleMode(), devsim::SampleMode::Off);
    for (const LaserPoint& point : device.player().LastPlayedFrame().points) {
        EXPECT_EQ(point.red + point.green + point.blue, 0);
    }
}

}  // namespace
}  // namespace vorix::testing
