// The ILDA page by its design names against a simulated device: the hidden tab opened by
// -DEFAULT_TAB or Default_Tab, its controls as they start, a set built as a new user builds it
// and written into the device's animation memory, the preview on device 1 and its darkening,
// the .acf file through the dialogs, a frame as C code, and the refusals in "Error" boxes.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "WindowFixture.h"
#include "content/AnimationImageFiles.h"
#include "content/pages/IldaPage.h"
#include "devicelink/FrameOutput.h"
#include "maintenance/FirmwareFlash.h"
#include "pagekit/Clipboard.h"
#include "pagekit/FileDialogs.h"
#include "pagekit/MessageBoxes.h"
#include "support/IldaWriter.h"
#include "support/PlayOut.h"
#include "support/TaggedIlda.h"
#include "support/VxsWriter.h"

namespace vorix::testing {
namespace {

// Stands in for message boxes, file dialogs and clipboard at once, so that no test waits for a
// user or touches the system clipboard. It records what the page asked and hands out the names set
// in opened and saved.
class Answers final : public pagekit::MessageBoxes,
                      public pagekit::FileDialogs,
                      public pagekit::Clipboard {
  public:
    // Built as a member of the fixture, hence installed before a test starts its window.
    Answers() {
        pagekit::InstallMessageBoxes(this);
        pagekit::InstallFileDialogs(this);
        pagekit::InstallClipboard(this);
    }
    // Uninstalls all three, so that no pointer to this object is left behind.
    ~Answers() override {
        pagekit::InstallMessageBoxes(nullptr);
        pagekit::InstallFileDialogs(nullptr);
        pagekit::InstallClipboard(nullptr);
    }
    pagekit::MessageAnswer Show(QWidget*, const QString& caption, const QString& text,
                                pagekit::MessageButtons) override {
        // Caption and text are joined, so one comparison with "Error: " checks the caption and the
        // start of the text together.
        boxes.push_back(caption + ": " + text);
        return pagekit::MessageAnswer::Ok;
    }
    QString OpenFileName(QWidget*, const QString& title, const QString& filter) override {
        dialogs.push_back(title + " | " + filter);
        return opened;
    }
    QString SaveFileName(QWidget*, const QString& title, const QString& filter,
                         const QString& suffix) override {
        // The suffix is recorded too. It may be empty, which leaves the entry ending in " | ".
        dialogs.push_back(title + " | " + filter + " | " + suffix);
        return saved;
    }
    void SetText(const QString& text) override { clipboard = text; }

    // Both lists grow until a test clears them; boxes.empty() therefore covers everything since
    // the last clear.
    std::vector<QString> boxes;
    std::vector<QString> dialogs;
    QString opened;
    QString saved;
    QString clipboard;
};

bool SamePoint(const LaserPoint& a, const LaserPoint& b) {
    // Exact in all 16 bits of each colour, for points that were stored rather than streamed.
    return a.x == b.x && a.y == b.y && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// A streamed point: coordinates exact, colours to their high bytes (the stream carries 8 bits).
bool SameStreamedPoint(const LaserPoint& played, const LaserPoint& sent) {
    // The shift binds tighter than the comparison, so high bytes are compared: 0x12FF and 0x1200
    // count as equal, 0x1200 and 0x1300 don't.
    return played.x == sent.x && played.y == sent.y && played.red >> 8 == sent.red >> 8 &&
           played.green >> 8 == sent.green >> 8 && played.blue >> 8 == sent.blue >> 8;
}

class IldaPageTest : public WindowTest {
  protected:
    // The base set-up runs first; without the scratch folder no test could write its ILDA files,
    // so its failure is fatal.
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(files_.ok());
    }
    void StartOnPage() {
        Serve({Device(1)});
        StartWindow({"-DEFAULT_TAB", "ILDA"});
    }
    // Looked up at each call, because some tests start several windows one after another and a
    // kept reference would outlive its page. A window must be running.
    content::IldaPage& page() { return *window().findChild<content::IldaPage*>("TabSheet_ILDA"); }
    content::AnimationSet& set() { return page().animations(); }
    void Press(const char* button) { control<QPushButton>(button)->click(); }
    // "Load from ILDA" with the file chosen in the dialog.
    void AddFile(const std::string& path) {
        answers_.opened = QString::fromStdString(path);
        Press("Button_ILDA_Load");
    }
    // The tag is carried in the x coordinate of the points and read back with TagOfFirstX, which
    // tells the animations apart after inserting, saving or writing them.
    std::string Tagged(const char* name, int tag, int frames, int points) {
        return WriteTaggedIlda(files_.path(), name, tag, frames, points);
    }
    std::string Memo() { return control<QPlainTextEdit>("Memo_ILDA")->toPlainText().toStdString(); }
    // In this order: number of frames, time per frame, scan speed. The tests index the result by
    // it.
    std::vector<std::string> Labels() {
        std::vector<std::string> texts;
        for (const char* name :
             {"Label_ILDA_Frames", "Label_ILDA_FrameTime", "Label_ILDA_ScanSpeed"}) {
            texts.push_back(control<QLabel>(name)->text().toStdString());
        }
        return texts;
    }
    // Converted to QImage, which compares pixel by pixel with ==; QPixmap offers no such
    // comparison.
    QImage Picture() { return control<QLabel>("Image1")->pixmap().toImage(); }

    ScratchFolder files_{"vorix-ilda-files"};
    Answers answers_;
};

TEST_F(IldaPageTest, TheHiddenTabOpensByNameWithItsControlsAsTheyStart) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string settings;
        bool opens;
    };
    const Case cases[] = {
        {"not asked for", {}, "", false},
        {"-DEFAULT_TAB ILDA", {"-DEFAULT_TAB", "ILDA"}, "", true},
        {"Default_Tab=ILDA", {}, "[Global]\nDefault_Tab=ILDA\n", true},
    };
    // Each case needs a window of its own, because the start arguments and the settings take
    // effect at start-up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serve({Device(1)});
        // Written before StartWindow, so that the new window finds it.
        WriteSettings(c.settings);
        StartWindow(c.arguments);
        auto* pages = control<QTabWidget>("PageControl");
        const int tab = pages->indexOf(&page());
        EXPECT_EQ(pages->isTabVisible(tab), c.opens);
        // The tab is current exactly when it was asked for; merely being visible would not be
        // enough.
        EXPECT_EQ(pages->currentIndex() == tab, c.opens);
        EXPECT_EQ(pages->tabText(tab), "ILDA");
        // Called by hand to end this round's window and devices, so that the next Serve begins
        // afresh. The test framework calls it once more at the end.
        TearDown();
    }

    Serve({Device(1)});
    StartWindow({"-DEFAULT_TAB", "ILDA"});
    const std::pair<const char*, const char*> buttons[] = {
        {"Button_ILDA_Load", "Load from ILDA"},    {"Button_Anim_Delete", "delete"},
        {"Button_Anim_Move", "move to"},           {"Button_ILDA_SaveConfig", "Save Config"},
        {"Button_ILDA_LoadConfig", "Load Config"}, {"Button_ILDA_WriteDevice", "Write to device"},
        {"Button_ILDA_SaveFile", "Save to file"},  {"Button_ILDA_LoadFile", "Load from file"},
        {"Button_ILDA_SaveSD", "Save SD Card"},    {"Button_ILDA_LoadSD", "Load SD Card"},
        {"Button_ILDA_Convert", "Convert"},        {"Button_ILDA_FrameCode", "Frame C Code"},
    };
    for (const auto& [name, caption] : buttons) {
        EXPECT_EQ(control<QPushButton>(name)->text(), caption) << name;
    }
    const std::pair<const char*, QStringList> selectors[] = {
        {"ComboBox_Anim_ID", {}},
        {"ComboBox_Anim_Move_ID", {}},
        {"ComboBox_ILDA_LoadMode", {"Standard Palette", "ILDA Palette"}},
        {"ComboBox_ILDA_PlaybackMode", {"Cycle", "PingPong"}},
        {"ComboBox_ILDA_Resolution", {"12/24 bit", "8/24 bit", "12/8 bit", "8/8 bit"}},
    };
    for (const auto& [name, items] : selectors) {
        auto* box = control<QComboBox>(name);
        QStringList shown;
        for (int i = 0; i < box->count(); ++i) {
            shown << box->itemText(i);
        }
        EXPECT_EQ(shown, items) << name;
        // A combo box without items has the index -1; one with items starts at its first.
        EXPECT_EQ(box->currentIndex(), items.isEmpty() ? -1 : 0) << name;
    }
    struct Range {
        const char* name;
        int low, high;
    };
    for (const Range& r :
         {Range{"TrackBar_ILDA_PlaybackSpeed", 1, 100}, Range{"TrackBar_ILDA_ScanSpeed", 1, 60},
          Range{"TrackBar_ILDA_ActFrame", 0, 0}}) {
        auto* slider = control<QSlider>(r.name);
        // Compared as pairs, so that one failure message shows both ends of the range.
        EXPECT_EQ(std::make_pair(slider->minimum(), slider->maximum()),
                  std::make_pair(r.low, r.high))
            << r.name;
    }
    EXPECT_EQ(control<QCheckBox>("CheckBox_ILDA_ShowPoints")->text(), "show points");
    EXPECT_TRUE(control<QCheckBox>("CheckBox_ILDA_ShowPoints")->isChecked());
    EXPECT_EQ(control<QCheckBox>("CheckBox_ILDA_Output")->text(), "Preview on ILDA output");
    EXPECT_FALSE(control<QCheckBox>("CheckBox_ILDA_Output")->isChecked());
    EXPECT_EQ(control<QLabel>("Image1")->size(), QSize(313, 289));
    // The picture has exactly the label's size, so it is shown without scaling.
    EXPECT_EQ(Picture().size(), QSize(313, 289));
    EXPECT_TRUE(control<QTimer>("Timer_ILDA_Preview")->isActive());
    EXPECT_EQ(set().count(), 0);

    // With no animation the set's controls do nothing.
    for (const char* name : {"Button_Anim_Delete", "Button_Anim_Move", "Button_ILDA_FrameCode"}) {
        Press(name);
    }
    // Moving the slider with an empty set must not write into the record at position 0, which
    // keeps its scan speed of 10.
    control<QSlider>("TrackBar_ILDA_ScanSpeed")->setValue(40);
    EXPECT_EQ(set().count(), 0);
    EXPECT_EQ(set().record(0).scanSpeed, 10);
    EXPECT_TRUE(answers_.boxes.empty());
}

// A new user loads two files (each inserted at the selected position 0, so the second comes
// first), selects the second animation, sets its scan speed and writes the set to the device,
// which then plays the source frames.
TEST_F(IldaPageTest, ASetBuiltAsANewUserWouldIsWrittenToTheDeviceAndReadBackFrameForFrame) {
    StartOnPage();
    const std::string first = Tagged("first.ild", 1, 3, 40);
    const std::string second = Tagged("second.ild", 2, 5, 24);
    AddFile(first);
    AddFile(second);
    EXPECT_EQ(answers_.dialogs.front(), "Choose ILDA file | ILDA File (*.ild)");
    ASSERT_EQ(set().count(), 2);
    // The file loaded last is at position 0 and carries tag 2.
    EXPECT_EQ(TagOfFirstX(set().AnimationAt(0)->frames[0][0].x), 2);
    EXPECT_EQ(control<QComboBox>("ComboBox_Anim_ID")->count(), 2);
    EXPECT_EQ(control<QComboBox>("ComboBox_Anim_Move_ID")->itemText(1), "2");
    // The labels follow the selected position 0, which is now the second file with its 5 frames.
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Number of Frames: 5", "Time per Frame: 20ms",
                                                  "Scan Speed: 10kpps"}));
    // The maximum is the frame count and not the count less one, because slider value 0 is not a
    // frame.
    EXPECT_EQ(control<QSlider>("TrackBar_ILDA_ActFrame")->maximum(), 5);

    control<QComboBox>("ComboBox_Anim_ID")->setCurrentIndex(1);
    EXPECT_EQ(Labels()[0], "Number of Frames: 3");
    // A point takes 6 bytes: 40 points are 240 bytes, 3 frames of 40 are 120 points and 720 bytes.
    // The other animation adds 5 x 24 = 120 points, which makes 240 points and 1440 bytes in
    // total.
    EXPECT_EQ(Memo(),
              "Frame 1/3\nFrame Size: 40 points, 240 bytes\nAnimation Size: 120 points, "
              "720 bytes\nAnimations Total Size: 240 points, 1440 bytes\n");
    // The frame slider: 0 shows nothing new, n shows frame n - 1.
    auto* frame = control<QSlider>("TrackBar_ILDA_ActFrame");
    frame->setValue(3);
    EXPECT_EQ(Memo().substr(0, 10), "Frame 3/3\n");
    // Kept before the slider goes to 0, to show that the picture stays as well as the text.
    const QImage third = Picture();
    frame->setValue(0);
    EXPECT_EQ(Memo().substr(0, 10), "Frame 3/3\n");
    EXPECT_EQ(Picture(), third);

    control<QSlider>("TrackBar_ILDA_ScanSpeed")->setValue(30);
    // The slider acts on the selected animation only; the one at position 0 keeps 10, which the
    // dividers below confirm.
    EXPECT_EQ(set().AnimationAt(1)->scanSpeed, 30);
    EXPECT_EQ(Labels()[2], "Scan Speed: 30kpps");
    SaveScreenshot("ilda_page_with_a_set");

    Press("Button_ILDA_WriteDevice");
    // The text after << is evaluated only when the check fails, and then the list has a front
    // element.
    EXPECT_TRUE(answers_.boxes.empty()) << answers_.boxes.front().toStdString();
    EXPECT_EQ(Memo().rfind("2 animations written to the device (", 0), 0u) << Memo();
    // The bar is hidden again once the writing has finished.
    EXPECT_TRUE(control<QProgressBar>("ProgressBar_ILDA")->isHidden());

    StopDevicesKeepingTheirState();
    const devsim::StoredAnimations stored = host().stoppedDevice(0).storedAnimations();
    ASSERT_TRUE(stored.valid) << stored.problem;
    // Fatal, as both loop rounds index this list.
    ASSERT_EQ(stored.animations.size(), 2u);
    // The divider is 28,000,000 over the points per second, rounded down: 10,000 gives 2800 and
    // 30,000 gives 933. The second value shows that the changed scan speed reached the device.
    const uint16_t dividers[] = {2800, 933};
    const uint16_t dmx[] = {0, 127};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const devsim::StoredAnimation& played = stored.animations[static_cast<size_t>(k)];
        // The set in the window is still there after the devices have stopped, so it serves as the
        // reference for the stored points.
        const content::AnimationRecord& source = *set().AnimationAt(k);
        EXPECT_EQ(played.divider, dividers[k]);
        EXPECT_EQ(played.dmxValue, dmx[k]);
        EXPECT_EQ(played.frameTime, 20);
        // The sizes are checked fatally at both levels, before the loops use them as common
        // bounds.
        ASSERT_EQ(played.frames.size(), static_cast<size_t>(source.frameCount));
        for (size_t f = 0; f < played.frames.size(); ++f) {
            ASSERT_EQ(played.frames[f].size(), source.frames[f].size()) << "frame " << f;
            for (size_t p = 0; p < played.frames[f].size(); ++p) {
                EXPECT_TRUE(SamePoint(played.frames[f][p], source.frames[f][p]))
                    << "frame " << f << " point " << p;
            }
        }
    }
    // Position 0 must be the second file and position 1 the first. The tag is read from the last
    // frame of the first file, so later frames carry it as well.
    EXPECT_EQ(TagOfFirstX(stored.animations[0].frames[0][0].x), 2);
    EXPECT_EQ(TagOfFirstX(stored.animations[1].frames[2][0].x), 1);
}

// "Preview on ILDA output" sends the previewed frame to device 1; unticking it, and closing the
// window, leave the device dark.
TEST_F(IldaPageTest, ThePreviewReachesDeviceOneAndEndsDark) {
    // Three ways for a round to end. In the first one nothing more happens, which proves that the
    // frame really was on the device and that darkness comes from the other two.
    enum class End { kLeftTicked, kUnticked, kWindowClosed };
    const std::pair<End, const char*> cases[] = {
        {End::kLeftTicked, "left ticked"},
        {End::kUnticked, "unticked"},
        {End::kWindowClosed, "window closed"},
    };
    for (const auto& [end, name] : cases) {
        SCOPED_TRACE(name);
        StartOnPage();
        AddFile(Tagged("one.ild", 3, 2, 30));
        auto* output = control<QCheckBox>("CheckBox_ILDA_Output");
        // Ticked before the slider moves, so frame 0 goes out first and frame 1 follows it.
        output->setChecked(true);
        control<QSlider>("TrackBar_ILDA_ActFrame")->setValue(2);  // frame 1
        // The device plays the frame before anything else happens to it.
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                // Reset at each attempt, so an earlier result can't satisfy the condition. The
                // handle must be valid and the frame done, both in the same call.
                int done = 0;
                return WaitFrameDone(1, 100, nullptr, &done) == kWaitHandleValid && done == 1;
            },
            10000));
        if (end == End::kUnticked) {
            output->setChecked(false);
        } else if (end == End::kWindowClosed) {
            // Closing doesn't destroy the window object, so set() can still be read below.
            window().close();
        }
        StopDevicesKeepingTheirState();
        // A frame the device took waits behind the pass of the one playing; frame 0, sent at
        // the tick, has as many points as frame 1, so only the points themselves tell them apart.
        const std::vector<LaserPoint>& want = set().AnimationAt(0)->frames[1];
        // The condition passed in describes the frame this round waits for: frame 1 if the box
        // stayed ticked, otherwise one without light.
        const auto& played =
            FrameOncePlayedOut(host().stoppedDevice(0), [&](const devsim::DecodedFrame& frame) {
                if (end == End::kLeftTicked) {
                    // The sizes must be compared first: this form of std::equal takes its length
                    // from want alone and would read past a shorter frame.
                    return frame.points.size() == want.size() &&
                           std::equal(want.begin(), want.end(), frame.points.begin(),
                                      [](const LaserPoint& sent, const LaserPoint& got) {
                                          return SameStreamedPoint(got, sent);
                                      });
                }
                // A frame without points passes as dark, since it gives no light either.
                bool dark = true;
                for (const LaserPoint& p : frame.points) {
                    dark = dark && (p.red | p.green | p.blue) == 0;
                }
                return dark;
            }).points;
        if (end == End::kLeftTicked) {
            // Compared once more, point by point, so that a failure names the point instead of
            // just saying that no frame fitted.
            ASSERT_EQ(played.size(), want.size());
            for (size_t p = 0; p < want.size(); ++p) {
                EXPECT_TRUE(SameStreamedPoint(played[p], want[p])) << p;
            }
        } else {
            for (const LaserPoint& p : played) {
                EXPECT_EQ(p.red | p.green | p.blue, 0);
            }
        }
        // Ends this round's window and devices by hand, as the next round starts its own.
        TearDown();
    }
}

TEST_F(IldaPageTest, TheConfigurationGoesThroughTheDialogsAndComesBackWhole) {
    StartOnPage();
    AddFile(Tagged("a.ild", 1, 2, 10));
    AddFile(Tagged("b.ild", 2, 4, 12));
    // These three settings go to position 0, which is b.ild because it was loaded last.
    control<QComboBox>("ComboBox_ILDA_PlaybackMode")->setCurrentIndex(1);
    control<QComboBox>("ComboBox_ILDA_Resolution")->setCurrentIndex(3);
    control<QSlider>("TrackBar_ILDA_PlaybackSpeed")->setValue(55);
    const std::string acf = (files_.path() / "set.acf").string();
    // The save dialog returns this name during the press that follows.
    answers_.saved = QString::fromStdString(acf);
    Press("Button_ILDA_SaveConfig");
    EXPECT_EQ(answers_.dialogs.back().toStdString(),
              "Save animations configuration | Animations Configuration File (*.acf) | acf");

    // A cancelled dialog changes nothing.
    set().DeleteAnimation(1);
    // An empty name stands for cancelling. The set has just lost its second animation and must
    // stay at 1 rather than go back to 2.
    answers_.opened.clear();
    Press("Button_ILDA_LoadConfig");
    EXPECT_EQ(set().count(), 1);

    answers_.opened = QString::fromStdString(acf);
    Press("Button_ILDA_LoadConfig");
    EXPECT_EQ(answers_.dialogs.back().toStdString(),
              "Load animations configuration | Animations Configuration File (*.acf)");
    // Loading replaces the set: appending the two saved animations to the one left would make 3.
    ASSERT_EQ(set().count(), 2);
    const content::AnimationRecord& first = *set().AnimationAt(0);
    EXPECT_EQ(TagOfFirstX(first.frames[0][0].x), 2);
    EXPECT_EQ(first.frameTime, 55);
    // Bit 0 is the PingPong choice, and the resolution index starts at bit 2: 1 | (3 << 2) = 13.
    EXPECT_EQ(first.flags, 1 | (3 << 2));
    EXPECT_EQ(TagOfFirstX(set().AnimationAt(1)->frames[0][0].x), 1);
    // 2 frames of 10 points and 4 frames of 12: 20 + 48 = 68.
    EXPECT_EQ(set().totalPoints(), 2 * 10 + 4 * 12);
    // The page shows the set again: position 0 with its settings.
    EXPECT_EQ(control<QComboBox>("ComboBox_Anim_ID")->count(), 2);
    // The controls must be set from the loaded record, not just left as they were, because
    // deleting and loading went past them.
    EXPECT_EQ(control<QComboBox>("ComboBox_ILDA_Resolution")->currentIndex(), 3);
    EXPECT_EQ(control<QComboBox>("ComboBox_ILDA_PlaybackMode")->currentIndex(), 1);
    EXPECT_EQ(Labels()[1], "Time per Frame: 55ms");
    EXPECT_TRUE(control<QProgressBar>("ProgressBar_ILDA")->isHidden());
    EXPECT_TRUE(answers_.boxes.empty());
}

TEST_F(IldaPageTest, FrameCCodeFillsTheMemoSelectedAndTheClipboard) {
    StartOnPage();
    AddFile(Tagged("six.ild", 1, 2, 6));
    Press("Button_ILDA_FrameCode");
    // A copy of what the page put on the clipboard; 6 points of 6 bytes give the 36 in the array's
    // declaration.
    const QString text = answers_.clipboard;
    ASSERT_TRUE(text.startsWith("const unsigned char Laser_Frame[36] = {\r\n"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(",0x00};\r\n")) << text.toStdString();
    // 36 bytes: a line of 32, a line of 4, no comma after the last.
    EXPECT_EQ(text.count("0x"), 36);
    // 36 values have 35 commas between them, including the one at the end of the first line.
    EXPECT_EQ(text.count(','), 35);
    // One break after the opening brace, one after the 32 values and one after the closing brace.
    EXPECT_EQ(text.count("\r\n"), 3);
    auto* memo = control<QPlainTextEdit>("Memo_ILDA");
    EXPECT_EQ(memo->toPlainText(), QString(text).remove('\r'));
    // Only the lengths are compared: selectedText gives each line break as a paragraph separator,
    // still one character, so the contents would differ although everything is selected.
    EXPECT_EQ(memo->textCursor().selectedText().size(), memo->toPlainText().size());
    EXPECT_TRUE(answers_.boxes.empty());
}

TEST_F(IldaPageTest, RefusalsComeInAnErrorBoxAndChangeNothing) {
    StartOnPage();
    // One point more than the 5,333 that fit into a frame as C code. The set itself accepts the
    // frame.
    AddFile(Tagged("big.ild", 1, 1, 5334));
    // Taken after loading, as the state that each refusal must leave behind.
    const std::string memo = Memo();
    const std::string setFile = (files_.path() / "device.set").string();

    struct Case {
        const char* name;
        const char* button;
        std::string chosen;
        const char* boxStart;
    };
    const Case cases[] = {
        {"a frame over 5,333 points as C", "Button_ILDA_FrameCode", "", "Error: "},
        {"an image written by Save to file", "Button_ILDA_LoadFile", setFile, "Error: "},
        {"an SD card file that is no image", "Button_ILDA_LoadSD", setFile + ".txt", "Error: "},
        {"a device image as an SD card file", "Button_ILDA_LoadSD", setFile, "Error: "},
    };
    answers_.saved = QString::fromStdString(setFile);
    // Saving has to work and comes before the loop, because two of the cases load this file again.
    Press("Button_ILDA_SaveFile");
    ASSERT_TRUE(answers_.boxes.empty());
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the page opens the file.
    std::ofstream(setFile + ".txt") << "no image here";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that exactly one box can be demanded for its press.
        answers_.boxes.clear();
        answers_.opened = QString::fromStdString(c.chosen);
        // Taken anew for each case, just before the press, so that the comparison below covers
        // this refusal alone.
        const QImage before = Picture();
        Press(c.button);
        ASSERT_EQ(answers_.boxes.size(), 1u);
        EXPECT_TRUE(answers_.boxes[0].startsWith(c.boxStart)) << answers_.boxes[0].toStdString();
        EXPECT_EQ(Memo(), memo);
        EXPECT_EQ(Picture(), before);
        EXPECT_EQ(set().count(), 1);
        // The oversized frame stays whole: a refusal neither cuts it nor removes it.
        EXPECT_EQ(set().AnimationAt(0)->frames[0].size(), 5334u);
    }
    // The refused C code must not have reached the clipboard, not even in part.
    EXPECT_TRUE(answers_.clipboard.isEmpty());
}

// A first-generation device cannot take animations: one "Error" box with the firmware
// update's text, the memo saying so, the device's animation area untouched.
TEST_F(IldaPageTest, WriteToAFirstGenerationDeviceIsRefusedInOneBox) {
    devsim::SimDeviceConfig device = Device(1);
    // The only difference from the devices that accept a set, so the refusal must come from this
    // value.
    device.hardwareKind = 1;
    Serve({device});
    StartWindow({"-DEFAULT_TAB", "ILDA"});
    AddFile(Tagged("one.ild", 1, 1, 10));
    Press("Button_ILDA_WriteDevice");
    ASSERT_EQ(answers_.boxes.size(), 1u);
    // Compared with the constant of the firmware update, so both places keep using the same
    // wording.
    EXPECT_EQ(answers_.boxes[0].toStdString(),
              std::string("Error: ") + maintenance::kUnsupportedKindText);
    EXPECT_FALSE(Memo().empty());
    EXPECT_TRUE(control<QProgressBar>("ProgressBar_ILDA")->isHidden());
    StopDevicesKeepingTheirState();
    // After the refusal the device's memory holds no valid set of animations.
    EXPECT_FALSE(host().stoppedDevice(0).storedAnimations().valid);
}

// "Save SD Card" writes one image per animation into the chosen file's folder; "Load SD Card"
// draws the first frame of one into the preview and leaves the texts. The page is shown with a
// square for a look at it.
TEST_F(IldaPageTest, SdCardImagesGoToTheFolderAndOneComesBackIntoThePreview) {
    StartOnPage();
    // Coordinates on the 12-bit grid, so that the SD image draws the same picture.
    constexpr int16_t l = -16384;
    // 16368 is 1023 x 16, a multiple of 16 like the left edge at -1024 x 16.
    constexpr int16_t r = 16368;
    // The two heights lie one below a multiple of 16: 16383 = 1024 x 16 - 1 and -16385 = -1024 x
    // 16 - 1.
    constexpr int16_t t = 16383;
    constexpr int16_t b = -16385;
    IldaWriter square;
    // Five points for four corners: the last one returns to the first to close the outline. The
    // first has the ILDA blanking bit 0x40 set, so the beam gets there dark.
    square.Frame(5, {{l, t, 0, 0x40, 0, 0, 0},
                     {r, t, 0, 0, 0, 0, 255},
                     {r, b, 0, 0, 0, 255, 0},
                     {l, b, 0, 0, 255, 0, 0},
                     {l, t, 0, 0, 255, 255, 255}});
    const std::string squareFile = (files_.path() / "square.ild").string();
    ASSERT_TRUE(square.Save(squareFile));
    AddFile(squareFile);
    // Inserted at position 0, which moves the square to position 1. That is why index 1 is
    // selected next, and why file 001 is the square later.
    AddFile(Tagged("tagged.ild", 1, 2, 20));
    control<QComboBox>("ComboBox_Anim_ID")->setCurrentIndex(1);
    // The reference for the end of the test, drawn from the set itself.
    const QImage squarePicture = Picture();
    SaveScreenshot("ilda_page_square");

    const std::filesystem::path folder = files_.path() / "card";
    std::filesystem::create_directory(folder);
    // The chosen name only tells the folder; no file called chosen.bin may appear there.
    answers_.saved = QString::fromStdString((folder / "chosen.bin").string());
    Press("Button_ILDA_SaveSD");
    EXPECT_EQ(answers_.dialogs.back().toStdString(),
              "Choose a file in the SD card folder | SD Card File (*) | ");
    // Files are named by position in three digits, one for each animation: two animations give 000
    // and 001.
    EXPECT_TRUE(std::filesystem::exists(folder / "000"));
    EXPECT_TRUE(std::filesystem::exists(folder / "001"));
    EXPECT_FALSE(std::filesystem::exists(folder / "002"));
    EXPECT_FALSE(std::filesystem::exists(folder / "chosen.bin"));

    // Switching to the other animation changes the preview. Without this the final comparison
    // would hold even if loading drew nothing.
    control<QComboBox>("ComboBox_Anim_ID")->setCurrentIndex(0);
    // Memo and labels describe the selected animation, and they must stay although the picture
    // will come from a file.
    const std::string memo = Memo();
    const std::vector<std::string> labels = Labels();
    // Fatal, because the two pictures must differ for the comparison after loading to prove
    // anything.
    ASSERT_NE(Picture(), squarePicture);
    answers_.opened = QString::fromStdString((folder / "001").string());
    Press("Button_ILDA_LoadSD");
    EXPECT_EQ(Picture(), squarePicture);
    EXPECT_EQ(Memo(), memo);
    EXPECT_EQ(Labels(), labels);
    EXPECT_TRUE(answers_.boxes.empty());
}

// "Convert" turns convert.vxs of the working directory into convert.sfs for the selected
// device, or says why not and writes nothing.
TEST_F(IldaPageTest, ConvertMakesTheSdFrameShowInTheWorkingDirectory) {
    StartOnPage();
    const std::filesystem::path before = std::filesystem::current_path();
    // The page opens convert.vxs and writes convert.sfs by bare name, so the scratch folder
    // becomes the working directory.
    std::filesystem::current_path(files_.path());
    // The first press comes before the input exists, to get the refusal; no output may be left
    // behind by it.
    Press("Button_ILDA_Convert");
    ASSERT_EQ(answers_.boxes.size(), 1u);
    EXPECT_TRUE(answers_.boxes[0].startsWith("Error: Cannot open the frame file convert.vxs"));
    EXPECT_FALSE(std::filesystem::exists("convert.sfs"));

    VxsWriter vxs;
    for (uint32_t i = 0; i < 10; ++i) {
        // Ten frames of 50 points at 20,000 points per second, each starting 20 after the one
        // before.
        vxs.Add({NumberedPoints(static_cast<int>(i), 50), 20000, i * 20});
    }
    ASSERT_TRUE(VxsWriter::Save("convert.vxs", vxs.Bytes()));
    // Drops the box of the first press, so that the check below speaks for the second one only.
    answers_.boxes.clear();
    Press("Button_ILDA_Convert");
    EXPECT_TRUE(answers_.boxes.empty());
    std::ifstream show("convert.sfs", std::ios::binary);
    // The first 8 bytes, with the low byte first: the record count 10 is 10, 0 and the divider
    // 28,000,000 / 20,000 = 1400 = 0x0578 is 0x78, 0x05.
    std::vector<uint8_t> head(8);
    show.read(reinterpret_cast<char*>(head.data()), 8);
    // Only after the output has been opened by its bare name, and before the final checks.
    std::filesystem::current_path(before);
    // The magic, 10 records, divider 28,000,000 / 20,000.
    EXPECT_EQ(head, (std::vector<uint8_t>{0x01, 0x00, 0x21, 0x43, 10, 0, 0x78, 0x05}));
    EXPECT_TRUE(control<QProgressBar>("ProgressBar_ILDA")->isHidden());
}

}  // namespace
}  // namespace vorix::testing
