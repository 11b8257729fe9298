// The AutoProgram page in batch mode against simulated devices: the station starts by itself,
// the memo shows each device's line, the table a row per device, and finished devices go to
// autoprogram.log in the working folder. A file that cannot be loaded starts nothing.
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "WindowFixture.h"
#include "devsim/DeviceKeys.h"
#include "maintenance/BatchTestPicture.h"
#include "maintenance/pages/AutoProgramPage.h"
#include "pagekit/MessageBoxes.h"
#include "support/LffPacker.h"
#include "support/PlayOut.h"

namespace vorix::testing {
namespace {

// Goes into the test image and comes back as the firmware number in the memo, the table and the
// log.
constexpr uint32_t kImageNumber = 2019030401;

// Answers each box with Ok and keeps it as "caption | text". The destructor takes the object out
// again, so no later box can reach it once it is gone.
class RecordedBoxes final : public pagekit::MessageBoxes {
  public:
    RecordedBoxes() { pagekit::InstallMessageBoxes(this); }
    ~RecordedBoxes() override { pagekit::InstallMessageBoxes(nullptr); }
    pagekit::MessageAnswer Show(QWidget*, const QString& caption, const QString& text,
                                pagekit::MessageButtons) override {
        boxes.push_back(caption + " | " + text);
        return pagekit::MessageAnswer::Ok;
    }
    std::vector<QString> boxes;
};

// Puts the settings shared by the simulated devices in front of the test's own and parses them as
// one list. EXPECT is used because ASSERT cannot leave a function that returns a value.
devsim::SimDeviceConfig StationDevice(const std::string& spec) {
    devsim::SimDeviceConfig config;
    std::string error;
    EXPECT_TRUE(devsim::ApplyDeviceSpec(
        "restart-silence=100,erase-busy=5,boot-date=2013011900," + spec, config, error))
        << error;
    return config;
}

// The test's own working folder for autoprogram.log; the previous one comes back at the end.
class WorkingFolder {
  public:
    // The current folder belongs to the whole process. The initializer saves the old one before
    // the body switches, and the destructor restores it even when an ASSERT leaves the test early.
    explicit WorkingFolder(const std::filesystem::path& path)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingFolder() { std::filesystem::current_path(previous_); }

  private:
    std::filesystem::path previous_;
};

class AutoProgramPageTest : public WindowTest {
  protected:
    // Has to stay above lff_, whose initializer reads it: members are initialized in the order of
    // their declaration.
    ScratchFolder work_{"vorix-autoprogram"};
    std::string lff_ = (work_.path() / "station.lff").string();
};

TEST_F(AutoProgramPageTest, ProgramsDevicesAndLogsThem) {
    const std::string card = (work_.path() / "card").string();
    std::filesystem::create_directories(card);
    LffContent content;
    content.image = TestImage(300000, kImageNumber);
    ASSERT_TRUE(WriteFile(lff_, PackLff(content)));
    // The first device has a card and is to be programmed. The second has none and reports
    // hardware-kind 1, so it must be refused; its firmware number has to stay the same in the log.
    Serve(
        {StationDevice(
             "address=127.0.0.2,identity=C0000001:00000000:00000001,protection=0,sd-card=" + card),
         StationDevice("address=127.0.0.3,identity=C0000002:00000000:00000002,hardware-kind=1")});
    // Placed before StartWindow so that the log is written to the scratch folder.
    WorkingFolder here(work_.path());
    RecordedBoxes boxes;
    StartWindow({"-AUTO_PROGRAM", "-AUTO_PROGRAM_FILE", lff_});
    auto* memo = control<QPlainTextEdit>("Memo_AutoProgram");
    auto* table = control<QTableWidget>("Table_AutoProgram");
    ASSERT_NE(memo, nullptr);
    ASSERT_NE(table, nullptr);
    auto* page = window().findChild<maintenance::AutoProgramPage*>("TabSheet_AutoProgram");
    ASSERT_NE(page, nullptr);
    bool sawProgramming = false;
    bool askedWhileFlashing = false;
    // The predicate also acts while it waits, as flashing can only be caught in progress. The two
    // flags make each action happen once, and exactly one question is expected in boxes
    // afterwards. The recorded answer is Ok, which the window must not take as consent to close.
    const bool finished = QTest::qWaitFor(
        [&] {
            // Closing while a device is flashed asks first; the answer here is no.
            if (!askedWhileFlashing && page->Flashing()) {
                askedWhileFlashing = true;
                EXPECT_FALSE(window().close());
            }
            const QString text = memo->toPlainText();
            if (text.contains("Step 3.") && !sawProgramming) {
                sawProgramming = true;
                SaveScreenshot("autoprogram-page-programming");
            }
            return text.contains("FINISHED");
        },
        30000);
    ASSERT_TRUE(finished) << memo->toPlainText().toStdString();
    // Without this check a run in which flashing was never caught would skip the closing question
    // unnoticed.
    EXPECT_TRUE(askedWhileFlashing);
    EXPECT_EQ(boxes.boxes,
              std::vector<QString>{"Confirm | A device is being programmed. Closing now leaves "
                                   "it half-flashed. Close anyway?"});
    // QPlainTextEdit keeps paragraphs: the memo's "\r\n" reads back as "\r\n" or "\n".
    QString text = memo->toPlainText();
    text.replace("\r", "");
    EXPECT_TRUE(
        text.startsWith("Firmware to be flashed: 2019030401\n"
                        "Connected devices:2, Unprogrammed devices:0, Opened devices:2\n\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Device C0000001-00000000-00000001: FINISHED WITH SUCCESS!\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(
        "Device C0000002-00000000-00000002: ERROR:No SD-Card! REFUSED: 2 KiB flash pages, not "
        "programmed here!\n"))
        << text.toStdString();

    ASSERT_EQ(table->rowCount(), 2);
    bool sawRow = false;
    // The order of the rows is not assumed: the programmed device is looked up by its identity,
    // and sawRow makes sure that it was found.
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, 0)->text() != "C0000001-00000000-00000001") {
            continue;
        }
        sawRow = true;
        EXPECT_EQ(table->item(r, 1)->text(), "127.0.0.2");
        EXPECT_EQ(table->item(r, 2)->text(), QString("2018100100 \u2192 2019030401"));
        EXPECT_EQ(table->item(r, 3)->text(), "finished");
        EXPECT_EQ(table->item(r, 4)->text(), "100 %");
        EXPECT_EQ(table->item(r, 5)->text(), "success");
        EXPECT_FALSE(table->item(r, 6)->text().isEmpty());
    }
    EXPECT_TRUE(sawRow);
    SaveScreenshot("autoprogram-page");

    // Both devices ended with a final pass: one line each after the header.
    QTest::qWait(1200);
    std::ifstream log(work_.path() / "autoprogram.log");
    const std::string logged((std::istreambuf_iterator<char>(log)), {});
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // log begins with the header.
    EXPECT_EQ(
        logged.rfind("identity,address,firmware before,firmware after,step,result,seconds\n", 0),
        0u)
        << logged;
    // The pattern stops at the comma before the seconds, which differ from run to run.
    EXPECT_NE(logged.find("C0000001-00000000-00000001,127.0.0.2,2018100100,2019030401,finished,"
                          "success,"),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find("C0000002-00000000-00000002,127.0.0.3,2018100100,2018100100,refused,"
                          "refused: 2 KiB pages,"),
              std::string::npos)
        << logged;

    // Closing the window ends batch mode: the device that shows the test picture goes dark.
    EXPECT_TRUE(window().close());
    // Has to come before stoppedDevice is read. It also closes the handles without blanking, so
    // the dark frame checked below is owed to the closing of the window and not to the fixture.
    StopDevicesKeepingTheirState();
    devsim::SimDevice& shown = host().stoppedDevice(0);
    const auto& plays = shown.player().playLog();
    // Shows that the picture was really played; a device that never lit up would pass the dark
    // check just as well.
    EXPECT_TRUE(std::any_of(plays.begin(), plays.end(), [](const devsim::PlayStart& start) {
        return start.points == maintenance::kTestPicturePoints;
    }));
    const auto& last = FrameOncePlayedOut(shown, IsBlankFrame);
    // A blank frame is a single point, and OR-ing its colours gives 0 only when all three are 0.
    ASSERT_EQ(last.points.size(), 1u);
    EXPECT_EQ(last.points[0].red | last.points[0].green | last.points[0].blue, 0);
}

TEST_F(AutoProgramPageTest, UnreadableFileSaysSoAndScansNothing) {
    Serve({StationDevice("address=127.0.0.2,identity=C0000003:00000000:00000003")});
    RecordedBoxes boxes;
    // none.lff is never created, so loading has to fail.
    StartWindow({"-AUTO_PROGRAM", "-AUTO_PROGRAM_FILE", (work_.path() / "none.lff").string()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.boxes.empty(); }, 2000));
    EXPECT_EQ(boxes.boxes.front(), "Error | Could not open firmware file!");
    // Gives a wrongly started scan time to show itself before the memo and the device's exchange
    // counter are checked.
    QTest::qWait(1500);
    EXPECT_TRUE(control<QPlainTextEdit>("Memo_AutoProgram")->toPlainText().isEmpty());
    EXPECT_EQ(host().device(0).exchanges(), 0u);
}

}  // namespace
}  // namespace vorix::testing
