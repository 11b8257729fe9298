// The sampler's Recorder page against a simulated recorder and an output device: capture and
// monitor ticks, REC / pause / resume / STOP with their captions and colours, the messages,
// the memo and the preview, and the show file's save dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "SavingAnswers.h"
#include "WindowFixture.h"
#include "platform/IniFile.h"

namespace vorix::testing {
namespace {

using Answers = SavingAnswers;

// Drives the window through its named controls and compares what they show with the simulated
// devices' counters and the files on disk. StartRig prepares devices and settings and opens the
// window on the Recorder sub-page; a test then ticks or clicks, lets the event loop run with qWait
// where the display or the devices must catch up, and reads the result. Message boxes and file
// dialogs go to answers_, which notes them and supplies the chosen path. SamplerRoles works apart
// from this: it starts the window on different sets of devices and checks only which pages appear.
class RecorderPageTest : public WindowTest {
  protected:
    // Devices and settings must be in place before StartWindow, which starts the program on them.
    // The order given to Serve fixes the indexes used later: host().device(0) is the recorder and
    // host().device(1) the output.
    void StartRig(std::vector<std::string> arguments = {}) {
        devsim::SimDeviceConfig recorder = Device(1);
        recorder.hardwareId = 3;
        recorder.optionFlags = 1;  // records, plays nothing
        devsim::SimDeviceConfig output = Device(2);
        output.optionFlags = 2;  // plays, never records
        Serve({recorder, output});
        WriteSettings("[Global]\nSampler_Interface=127.0.0.1\n");
        StartWindow(std::move(arguments));
        control<QTabWidget>("PageControl")
            ->setCurrentWidget(window().findChild<QWidget*>("TabSheet_Sampler"));
        control<QTabWidget>("PageControl_ADC_RecPlay")
            ->setCurrentWidget(window().findChild<QWidget*>("TabSheet_ADC_Recorder"));
    }
    QListWidget* active() { return control<QListWidget>("CheckListBox_Active_Samplers"); }
    QListWidget* monitor() { return control<QListWidget>("CheckListBox_Sampler_Monitor"); }
    QPushButton* rec() { return control<QPushButton>("Button_Sampler_Rec"); }
    QPushButton* stop() { return control<QPushButton>("Button_Sampler_Stop"); }
    QString listColour() { return active()->property("listColour").toString(); }
    // Tab 0 is the Player sub-page. This asks whether its tab is available, not whether it is the
    // current one.
    bool playerShown() {
        auto* tabs = control<QTabWidget>("PageControl_ADC_RecPlay");
        return tabs->isTabVisible(0);
    }

    Answers answers_;
    ScratchFolder shows_{"vorix-recorder-page"};
};

TEST_F(RecorderPageTest, CaptureMonitorRecordPauseAndStop) {
    StartRig();
    ASSERT_EQ(active()->count(), 1);
    ASSERT_EQ(monitor()->count(), 1);
    EXPECT_EQ(rec()->text(), "REC");
    EXPECT_EQ(stop()->text(), "STOP");
    EXPECT_FALSE(stop()->isEnabled());
    EXPECT_TRUE(control<QCheckBox>("CheckBox_Sampler_AutoTrig")->isChecked());
    EXPECT_EQ(control<QComboBox>("ComboBox_Sampler_PreviewMode")->currentText(), "4k low");
    EXPECT_FALSE(monitor()->isEnabled());
    EXPECT_TRUE(playerShown());

    active()->setCurrentRow(0);
    // The tick alone starts capture, and the checks below run with no wait, so the tabs, the
    // monitor list and the device state must all change before this call returns.
    active()->item(0)->setCheckState(Qt::Checked);
    EXPECT_FALSE(playerShown());
    EXPECT_TRUE(monitor()->isEnabled());
    EXPECT_EQ(host().device(0).counters().deviceState, 8);  // capturing
    QTest::qWait(400);
    const QString memo = control<QPlainTextEdit>("Memo_Sampler")->toPlainText();
    EXPECT_TRUE(memo.startsWith("Time: 0:00   Systick: 0:00\nSaNoDif: ")) << memo.toStdString();
    EXPECT_TRUE(memo.contains("Drop: 0, Restore:0\nX:")) << memo.toStdString();
    // The preview shows the signal: some pixel is lit.
    const QImage preview = control<QLabel>("Image_Sampler")->pixmap().toImage();
    bool lit = false;
    for (int y = 0; y < preview.height() && !lit; ++y) {
        for (int x = 0; x < preview.width() && !lit; ++x) {
            // The mask drops the alpha byte, so an opaque black pixel, 0xFF000000, counts as dark.
            lit = (preview.pixel(x, y) & 0xFFFFFF) != 0;
        }
    }
    EXPECT_TRUE(lit);

    monitor()->item(0)->setCheckState(Qt::Checked);
    QTest::qWait(300);
    EXPECT_GT(host().device(1).counters().sampleBlocks, 50u);

    rec()->click();
    ASSERT_EQ(answers_.boxes.size(), 1u);
    EXPECT_EQ(answers_.boxes[0], "Error: No file for recording selected.");

    control<QPushButton>("Button_SamplerShowFile")->click();
    ASSERT_EQ(answers_.dialogs.size(), 1u);
    EXPECT_EQ(answers_.dialogs[0],
              "Select name of sample show file to be stored | Laser Sample Show (*.ini) | ini");
    // The first press checked only the dialog's wording. With a path set, the second press must
    // put it into the selector, and the REC press below records under that name.
    answers_.chosen = QString::fromStdString((shows_.path() / "take.ini").string());
    control<QPushButton>("Button_SamplerShowFile")->click();
    EXPECT_EQ(control<QComboBox>("ComboBox_ADC_Path")->currentText(), answers_.chosen);

    // The show takes the player's audio file at REC and again at STOP.
    control<QLineEdit>("Edit_DAC_Audio_File")->setText("intro.wav");
    control<QCheckBox>("CheckBox_Sampler_AutoTrig")->setChecked(false);
    rec()->click();
    const std::string showFile = answers_.chosen.toStdString();
    // Read straight after the click, so REC must write the key before its handler returns.
    // Changing the edit to outro.wav on the next line lets the check after STOP tell a second
    // write from this one.
    EXPECT_EQ(IniFile(showFile).ReadString("Show", "Audio_File", "-"), "intro.wav");
    control<QLineEdit>("Edit_DAC_Audio_File")->setText("outro.wav");
    // One space between the bars here, two after a resume: both captions are compared exactly.
    EXPECT_EQ(rec()->text(), "| |");
    EXPECT_TRUE(stop()->isEnabled());
    EXPECT_EQ(listColour(), "red");
    // The recorder's item is locked while recording, so its tick cannot be removed under a running
    // take.
    EXPECT_FALSE(active()->item(0)->flags() & Qt::ItemIsEnabled);
    EXPECT_FALSE(monitor()->isEnabled());
    EXPECT_EQ(control<QComboBox>("ComboBox_Sampler_PreviewMode")->currentText(), "2k low");
    QTest::qWait(300);
    SaveScreenshot("recorder-page-recording");
    // Pressing again pauses. The caption returns to REC just as when idle, so the yellow list is
    // what tells a pause from a stop.
    rec()->click();
    EXPECT_EQ(rec()->text(), "REC");
    EXPECT_EQ(listColour(), "yellow");
    rec()->click();
    EXPECT_EQ(rec()->text(), "|  |");
    EXPECT_EQ(listColour(), "red");
    QTest::qWait(300);
    stop()->click();
    EXPECT_EQ(rec()->text(), "REC");
    EXPECT_FALSE(stop()->isEnabled());
    EXPECT_EQ(listColour(), "");
    EXPECT_TRUE(monitor()->isEnabled());
    // Still the single box from the REC press without a file: the whole take raised no further
    // message.
    EXPECT_EQ(answers_.boxes.size(), 1u);
    // The samples land beside the show file under the same stem, take.ini giving take.lsd. If the
    // file is missing, file_size throws, which fails the test too.
    EXPECT_GT(std::filesystem::file_size(shows_.path() / "take.lsd"), 24u);
    EXPECT_EQ(IniFile(showFile).ReadString("Show", "Audio_File", "-"), "outro.wav");
    EXPECT_TRUE(control<QPlainTextEdit>("Memo_Sampler_Losses")
                    ->toPlainText()
                    .contains("samples written from stream index"));

    // Removing the tick undoes what setting it did, and the sampler's timer must stop as well.
    active()->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(playerShown());
    EXPECT_FALSE(monitor()->isEnabled());
    EXPECT_FALSE(window().findChild<QTimer*>("Timer_ADC_Sampler")->isActive());
}

// The start-up action ticks every recorder and presses REC, which without a show file named
// says so; capture keeps running.
TEST_F(RecorderPageTest, RecorderAutostartCapturesAndRunsRec) {
    // No wait follows, so the start-up action must have run in full by the time StartRig returns.
    StartRig({"-ACTION", "RECORDER_AUTOSTART"});
    ASSERT_EQ(active()->count(), 1);
    EXPECT_EQ(active()->currentRow(), 0);
    EXPECT_EQ(active()->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(host().device(0).counters().deviceState, 8);  // capturing
    EXPECT_EQ(answers_.boxes, std::vector<QString>{"Error: No file for recording selected."});
    EXPECT_FALSE(playerShown());
    EXPECT_TRUE(monitor()->isEnabled());
}

// Which of the sampler's pages the devices found call for.
struct RoleCase {
    // Becomes the suffix of the test's name, so it must be unique and made of characters
    // GoogleTest accepts there.
    const char* name;
    std::vector<std::pair<int32_t, uint16_t>> devices;  // hardware id, option flags
    bool samplerShown;
    bool playerShown;
    bool recorderShown;
};

// WindowTest is already a test fixture, so the parameter is added through WithParamInterface
// instead of TestWithParam, which would bring in a second Test base.
class SamplerRoles : public WindowTest, public ::testing::WithParamInterface<RoleCase> {};

TEST_P(SamplerRoles, PagesShowForTheRolesFound) {
    std::vector<devsim::SimDeviceConfig> devices;
    for (const auto& [hardwareId, optionFlags] : GetParam().devices) {
        // The size is taken before the push, so the devices are numbered 1, 2 and so on.
        devsim::SimDeviceConfig config = Device(static_cast<int>(devices.size()) + 1);
        config.hardwareId = hardwareId;
        config.optionFlags = optionFlags;
        devices.push_back(config);
    }
    Serve(devices);
    WriteSettings("[Global]\nSampler_Interface=127.0.0.1\n");
    StartWindow();
    auto* subPages = control<QTabWidget>("PageControl_ADC_RecPlay");
    EXPECT_EQ(window().isPageShown(shell::Page::Sampler), GetParam().samplerShown);
    EXPECT_EQ(subPages->isTabVisible(0), GetParam().playerShown);
    EXPECT_EQ(subPages->isTabVisible(1), GetParam().recorderShown);
}

// Flag 1 takes playing away and flag 2 recording, so 3 leaves neither role. The hardware id
// matters too: with flags 0, id 5 gives both sub-pages, but id 1 gives only the Player.
INSTANTIATE_TEST_SUITE_P(
    Devices, SamplerRoles,
    ::testing::Values(RoleCase{"NeitherRole", {{1, 3}, {3, 3}}, false, false, false},
                      RoleCase{"OutputsOnly", {{1, 0}, {2, 2}}, true, true, false},
                      RoleCase{"RecorderOnly", {{4, 1}}, true, false, true},
                      RoleCase{"Both", {{5, 0}}, true, true, true}),
    [](const ::testing::TestParamInfo<RoleCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vorix::testing
