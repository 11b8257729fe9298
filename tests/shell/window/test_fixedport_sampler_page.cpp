// The Sampler page around its two sub-pages: the shared controls are one object each, placed on
// the sub-page shown, so a show file chosen on one sub-page is what the other one and the web
// control work with; the sub-page shown is the highlighted one; a click on the offset label
// moves the focus to its track bar; the player's preview follows the preview mode.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <chrono>
#include <clocale>
#include <filesystem>
#include <future>
#include <set>

#include "WindowFixture.h"
#include "devicelink/DeviceTable.h"
#include "pagekit/FileDialogs.h"
#include "pagekit/MessageBoxes.h"
#include "platform/IniFile.h"
#include "sampler/Sampler.h"
#include "sampler/pages/ShowPlayerPage.h"
#include "support/RawHttpClient.h"
#include "support/SampleShowWriter.h"
#include "webcontrol/ControlPage.h"

namespace vorix::testing {
namespace {

constexpr uint16_t kWebPort = 18080;

class Answers final : public pagekit::MessageBoxes, public pagekit::FileDialogs {
  public:
    Answers() {
        pagekit::InstallMessageBoxes(this);
        pagekit::InstallFileDialogs(this);
    }
    ~Answers() override {
        pagekit::InstallMessageBoxes(nullptr);
        pagekit::InstallFileDialogs(nullptr);
    }
    pagekit::MessageAnswer Show(QWidget*, const QString& caption, const QString& text,
                                pagekit::MessageButtons) override {
        boxes.push_back(caption + ": " + text);
        return pagekit::MessageAnswer::Ok;
    }
    QString OpenFileName(QWidget*, const QString& title, const QString&) override {
        dialogs.push_back(title);
        return opened;
    }
    QString SaveFileName(QWidget*, const QString& title, const QString&, const QString&) override {
        dialogs.push_back(title);
        return saved;
    }
    std::vector<QString> boxes;
    std::vector<QString> dialogs;
    QString opened;
    QString saved;
};

class SamplerPage : public WindowTest {
  protected:
    // A recorder and an output device; the show folder "start" holds one show, folder "shows"
    // two shows (one stream each, played by the output device), folder "takes" one.
    void StartRig() {
        devsim::SimDeviceConfig recorder = Device(1);
        recorder.hardwareId = 3;
        recorder.optionFlags = 1;  // records, plays nothing
        devsim::SimDeviceConfig output = Device(2);
        output.optionFlags = 2;  // plays, never records
        Serve({recorder, output});
        for (const char* folder : {"start", "shows", "takes"}) {
            std::filesystem::create_directories(shows_.path() / folder);
        }
        WriteSettings("[Global]\nSampler_Interface=127.0.0.1\nShow_Folder=" + Folder("start") +
                      "/\nWebserver_Enable=1\nWebserver_Port=" + std::to_string(kWebPort) +
                      "\nWebserver_Address=127.0.0.1\n");
        ASSERT_TRUE(WriteShowFile(Folder("start") + "/first.ini", {}));
        StartWindow();
        std::setlocale(LC_NUMERIC, "C");
        for (const char* folder : {"shows", "takes"}) {
            ASSERT_TRUE(WriteSampleStream(Folder(folder) + "/s.lsd", {300000, 3, 0, 6, 0}));
        }
        ShowFileSpec spec;
        spec.streams = {{"s.lsd", "R1", "", "one"}};
        spec.projectors = {{"01", SlotOf(DeviceOfListIndex(1))->device.identityText, "", ""}};
        for (const char* show : {"x", "y"}) {
            ASSERT_TRUE(WriteShowFile(Folder("shows") + "/" + show + ".ini", spec));
        }
        ASSERT_TRUE(WriteShowFile(Folder("takes") + "/old.ini", spec));
        control<QTabWidget>("PageControl")
            ->setCurrentWidget(window().findChild<QWidget*>("TabSheet_Sampler"));
    }
    std::string Folder(const char* name) const { return (shows_.path() / name).string(); }
    QString Show(const char* folder, const char* show) const {
        return QString::fromStdString(Folder(folder) + "/" + show + ".ini");
    }
    void ShowSubPage(const char* name) {
        control<QTabWidget>("PageControl_ADC_RecPlay")
            ->setCurrentWidget(window().findChild<QWidget*>(name));
    }
    bool On(QWidget* control, const char* subPage) {
        return window().findChild<QWidget*>(subPage)->isAncestorOf(control);
    }
    QStringList Items(QComboBox* box) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i) {
            items << box->itemText(i);
        }
        return items;
    }
    // The web control's page for the query, fetched while this thread runs the window.
    std::string WebPage(const std::string& query) {
        const std::string request = "GET /index.html" + query +
                                    " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(kWebPort) +
                                    "\r\n\r\n";
        auto answer =
            std::async(std::launch::async, [request] { return ExchangeRaw(kWebPort, request); });
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            15000));
        return PageOf(answer.get());
    }

    Answers answers_;
    ScratchFolder shows_{"vorix-sampler-page"};
};

TEST_F(SamplerPage, OneSetOfSharedControlsServesBothSubPagesAndTheWebControl) {
    StartRig();
    for (const char* name :
         {"ComboBox_ADC_Path", "Button_SamplerShowFile", "Memo_Sampler", "Image_Sampler",
          "ComboBox_Sampler_PreviewMode", "TrackBar_Glb_Master_Lev", "Label_Glb_Master_Lev"}) {
        EXPECT_EQ(window().findChildren<QWidget*>(name).size(), 1) << name;
    }
    auto* path = control<QComboBox>("ComboBox_ADC_Path");
    auto* choose = control<QPushButton>("Button_SamplerShowFile");
    auto* streams = control<QListWidget>("CheckListBox_SampleStreams");
    EXPECT_EQ(Items(path), QStringList{Show("start", "first")});

    // The Player's "..." loads a show; its folder becomes the show folder.
    ASSERT_TRUE(On(path, "TabSheet_ADC_Player"));
    EXPECT_EQ(choose->contextMenuPolicy(), Qt::CustomContextMenu);  // the file popup menu
    answers_.opened = Show("shows", "x");
    choose->click();
    EXPECT_EQ(answers_.dialogs.back(), "Select name of sampler show file to be loaded");
    EXPECT_EQ(path->currentText(), Show("shows", "x"));
    EXPECT_EQ(Items(path), (QStringList{Show("shows", "x"), Show("shows", "y")}));
    EXPECT_EQ(streams->count(), 1);
    EXPECT_EQ(WebPage(""), webcontrol::BuildPage({{"x", "y"}, 1000}, 0));

    // The Recorder sees the same selector with the same show; its "..." saves.
    ShowSubPage("TabSheet_ADC_Recorder");
    EXPECT_EQ(control<QComboBox>("ComboBox_ADC_Path"), path);
    EXPECT_TRUE(On(path, "TabSheet_ADC_Recorder"));
    EXPECT_TRUE(On(choose, "TabSheet_ADC_Recorder"));
    EXPECT_EQ(choose->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(path->currentText(), Show("shows", "x"));
    // "Master Brightness" comes along, clear of the Recorder's own controls.
    auto* master = control<QSlider>("TrackBar_Glb_Master_Lev");
    EXPECT_TRUE(On(master, "TabSheet_ADC_Recorder"));
    EXPECT_TRUE(On(control<QLabel>("Label_Glb_Master_Lev"), "TabSheet_ADC_Recorder"));
    for (const char* own : {"Memo_Sampler_Losses", "ComboBox_Sampler_PreviewMode",
                            "CheckListBox_Active_Samplers", "Image_Sampler"}) {
        EXPECT_FALSE(master->geometry().intersects(control<QWidget>(own)->geometry())) << own;
    }
    master->setValue(50);
    EXPECT_EQ(control<QLabel>("Label_Glb_Master_Lev")->text(), "Master Brightness: 0.50");
    master->setValue(0);  // full brightness again: the level is the program's own
    answers_.saved = Show("takes", "take");
    choose->click();
    EXPECT_EQ(answers_.dialogs.back(), "Select name of sample show file to be stored");
    EXPECT_EQ(path->currentText(), Show("takes", "take"));
    EXPECT_EQ(Items(path), QStringList{Show("takes", "old")});
    EXPECT_EQ(WebPage(""), webcontrol::BuildPage({{"old"}, 1000}, 0));

    // REC records into the show named there.
    auto* active = control<QListWidget>("CheckListBox_Active_Samplers");
    active->setCurrentRow(0);
    active->item(0)->setCheckState(Qt::Checked);
    control<QCheckBox>("CheckBox_Sampler_AutoTrig")->setChecked(false);
    QTest::qWait(200);
    control<QPushButton>("Button_Sampler_Rec")->click();
    QTest::qWait(400);
    control<QPushButton>("Button_Sampler_Stop")->click();
    active->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(answers_.boxes.empty());
    EXPECT_GT(std::filesystem::file_size(Folder("takes") + "/take.lsd"), 24u);

    // Back on the Player: the recorded show is loaded from the same selector.
    ShowSubPage("TabSheet_ADC_Player");
    EXPECT_TRUE(On(path, "TabSheet_ADC_Player"));
    EXPECT_EQ(path->currentText(), Show("takes", "take"));
    ASSERT_EQ(streams->count(), 1);
    EXPECT_TRUE(streams->item(0)->text().startsWith("1:"))
        << streams->item(0)->text().toStdString();

    // The web control selects in that selector and loads the show, whichever sub-page is shown.
    ShowSubPage("TabSheet_ADC_Recorder");
    EXPECT_EQ(WebPage("?show=0"), webcontrol::BuildPage({{"old"}, 1000}, 0));
    EXPECT_EQ(path->currentText(), Show("takes", "old"));
    EXPECT_EQ(control<sampler::ShowPlayerPage>("ShowPlayerPage")->player().loaded().showFile,
              Show("takes", "old").toStdString());
    ShowSubPage("TabSheet_ADC_Player");
    EXPECT_EQ(path->currentText(), Show("takes", "old"));
    EXPECT_TRUE(answers_.boxes.empty());
}

TEST_F(SamplerPage, TheSubPageShownIsHighlightedAndTheOffsetLabelFocusesItsBar) {
    StartRig();
    auto* tabs = control<QTabWidget>("PageControl_ADC_RecPlay");
    struct Case {
        const char* shown;
        int index;
    };
    for (const Case& c : {Case{"TabSheet_ADC_Recorder", 1}, Case{"TabSheet_ADC_Player", 0},
                          Case{"TabSheet_ADC_Recorder", 1}}) {
        ShowSubPage(c.shown);
        for (const char* page : {"TabSheet_ADC_Player", "TabSheet_ADC_Recorder"}) {
            const bool shown = std::string(page) == c.shown;
            EXPECT_EQ(window().findChild<QWidget*>(page)->property("highlighted").toBool(), shown)
                << c.shown << " " << page;
        }
        EXPECT_NE(tabs->tabBar()->tabTextColor(c.index), tabs->tabBar()->tabTextColor(1 - c.index))
            << c.shown;
    }

    ShowSubPage("TabSheet_ADC_Player");
    // The window is not shown: the focus it will give is its focus widget.
    auto* offset = control<QSlider>("TrackBar_DAC_Player_Offset");
    control<QPushButton>("Button_Sampleplayer_Play")->setFocus();
    ASSERT_NE(window().focusWidget(), offset);
    QTest::mouseClick(control<QLabel>("Label_DAC_Offset"), Qt::LeftButton);
    EXPECT_EQ(window().focusWidget(), offset);
}

// Playing, the preview shows the selected device's newest samples as the preview mode says:
// "off" is black; the show's samples sweep X, so 32,000 of them light every column. (Which
// samples each mode draws is checked pixel by pixel without a window.)
TEST_F(SamplerPage, ThePlayersPreviewFollowsThePreviewMode) {
    StartRig();
    answers_.opened = Show("shows", "x");
    control<QPushButton>("Button_SamplerShowFile")->click();
    control<QListWidget>("CheckListBox_OutputDevices")->setCurrentRow(0);
    control<QCheckBox>("CheckBox_DAC_Loop")->setChecked(true);  // plays on however long it takes
    control<QPushButton>("Button_Sampleplayer_Play")->click();
    ASSERT_EQ(sampler::SharedSamplerState().load(), sampler::SamplerState::Playing);
    struct Case {
        const char* mode;
        int minimumColumns;
        int maximumColumns;
    };
    const Case cases[] = {{"off", 0, 0}, {"2k high", 10, 128}, {"32k low", 120, 128}};
    auto* mode = control<QComboBox>("ComboBox_Sampler_PreviewMode");
    auto* image = control<QLabel>("Image_Sampler");
    for (const Case& c : cases) {
        mode->setCurrentText(c.mode);
        ASSERT_EQ(mode->currentText(), c.mode);
        int columns = -1;
        // The display draws every 40 ms; give it a few passes with the ring well filled.
        for (int pass = 0; pass < 50; ++pass) {
            QTest::qWait(60);
            const QImage preview = image->pixmap().toImage();
            std::set<int> lit;
            for (int y = 0; y < preview.height(); ++y) {
                for (int x = 0; x < preview.width(); ++x) {
                    if ((preview.pixel(x, y) & 0xFFFFFF) != 0) {
                        lit.insert(x);
                    }
                }
            }
            columns = static_cast<int>(lit.size());
            if (columns >= c.minimumColumns && columns <= c.maximumColumns && pass >= 2) {
                break;
            }
        }
        EXPECT_GE(columns, c.minimumColumns) << c.mode;
        EXPECT_LE(columns, c.maximumColumns) << c.mode;
    }
    SaveScreenshot("sampler_player_preview_32k");
    control<QPushButton>("Button_Sampleplayer_Stop")->click();
    ShowSubPage("TabSheet_ADC_Recorder");
    SaveScreenshot("sampler_recorder_idle");
}

}  // namespace
}  // namespace vorix::testing
