// The Firmware page against a simulated device: a packed firmware file flashed from the page,
// the refusals that send nothing, the read-out protection warning and the download link.
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cstring>
#include <vector>

#include "CloseWatcher.h"
#include "WindowFixture.h"
#include "devicelink/ByteOrder.h"
#include "devicelink/ConfigBlock.h"
#include "pagekit/FileDialogs.h"
#include "pagekit/MessageBoxes.h"
#include "pagekit/WebLinks.h"
#include "support/LffPacker.h"

namespace vorix::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// One message box as the page asked for it; the buttons offered are not kept.
struct Box {
    QString caption;
    QString text;
};

// Answers every box with Yes or OK and every file dialog with the chosen file; keeps what the
// page asked and opened.
class AnsweringDialogs final : public pagekit::MessageBoxes,
                               public pagekit::FileDialogs,
                               public pagekit::WebLinks {
  public:
    // The page reaches its dialogs through these installed objects, so an instance must exist
    // before the click that opens one. Otherwise the answers below are not used.
    AnsweringDialogs() {
        pagekit::InstallMessageBoxes(this);
        pagekit::InstallFileDialogs(this);
        pagekit::InstallWebLinks(this);
    }
    // Takes the pointers back, so that nothing installed refers to an object that is gone.
    ~AnsweringDialogs() override {
        pagekit::InstallMessageBoxes(nullptr);
        pagekit::InstallFileDialogs(nullptr);
        pagekit::InstallWebLinks(nullptr);
    }
    pagekit::MessageAnswer Show(QWidget*, const QString& caption, const QString& text,
                                pagekit::MessageButtons buttons) override {
        // Recorded before the callback runs, so onBox already finds its own box at the end of the
        // list.
        boxes.push_back({caption, text});
        // Calling an empty std::function throws, hence the test first.
        if (onBox) {
            onBox();
        }
        return buttons == pagekit::MessageButtons::YesNo ? pagekit::MessageAnswer::Yes
                                                         : pagekit::MessageAnswer::Ok;
    }
    QString OpenFileName(QWidget*, const QString& title, const QString& filter) override {
        dialogs.push_back(title + " | " + filter);
        // An empty name stands for a cancelled dialog.
        return chosenFile;
    }
    void Open(const QString& address) override { opened.push_back(address); }

    std::vector<Box> boxes;
    std::vector<QString> dialogs;
    std::vector<QString> opened;
    QString chosenFile;
    std::function<void()> onBox;
};

constexpr uint32_t kNewFirmware = 2019030402;

// Bootloader and application carry the same date. For this bootloader the tests expect firmware
// 2019030402 to be accepted and 2019030401 to be refused.
devsim::SimDeviceConfig FlashableDevice(unsigned number) {
    devsim::SimDeviceConfig device = devsim::DefaultDeviceConfig(number);
    device.bootLoaderDate = 2018100100;
    device.applicationDate = 2018100100;
    return device;
}

class FirmwarePageTest : public WindowTest {
  protected:
    QString PackedFile(const LffContent& content, const char* name = "new.lff") {
        const std::string path = (scratch_.path() / name).string();
        // A non-fatal check, since the ASSERT macros can't be used in a function that returns a
        // value.
        EXPECT_TRUE(WriteFile(path, PackLff(content)));
        return QString::fromStdString(path);
    }
    void ShowFirmwarePage() {
        auto* pages = control<QTabWidget>("PageControl");
        pages->setCurrentWidget(window().findChild<QWidget*>("TabSheet_Firmware"));
    }
    // Holds the packed files for the length of one test.
    ScratchFolder scratch_{"vorix-lff"};
};

TEST_F(FirmwarePageTest, FlashLffProgramsThePackedImageAndClosesTheWindow) {
    Serve({FlashableDevice(60)});
    StartWindow();
    ShowFirmwarePage();
    AnsweringDialogs dialogs;
    LffContent content;
    content.image = TestImage(200000, kNewFirmware);
    dialogs.chosenFile = PackedFile(content);
    auto* bar = control<QProgressBar>("ProgressBar_Flash");
    bool grabbed = false;
    // Runs inside the click, while the flash run is still going on. The screenshot is taken once,
    // at the first value from half the range on; value > 0 keeps a bar with maximum 0 from
    // counting as half done.
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        if (!grabbed && value > 0 && value >= bar->maximum() / 2) {
            grabbed = true;
            SaveScreenshot("firmware-page-mid-flash");
        }
    });
    // Set up before the click, so that a close during the handler would be counted too.
    CloseWatcher closes(&window());
    control<QPushButton>("Button_FlashLFF")->click();
    // click() returns only after the whole run, and at that point the window must still be open.
    EXPECT_EQ(closes.closes(), 0) << "the handler completes first";

    EXPECT_EQ(dialogs.dialogs,
              std::vector<QString>{"Choose firmware file | Laser Firmware File (*.lff)"});
    // The memo keeps the run's lines; its text gives each "\r\n" back as one line break.
    EXPECT_EQ(control<QPlainTextEdit>("Memo_Firmware")->toPlainText().toStdString(),
              "Please wait.... do not disconnect power supply!\n"
              "Switching to reprogramming mode.\n"
              "Reprogramming mode active.\n"
              "Flash update successfully completed. Please wait...\n"
              "Successfully switched to operating mode.\n"
              "\nPlease restart ILDA interface and this test program.\n");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "Firmware update finished.");
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(grabbed);
    // The handler returned; the window closes afterwards.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closes.closes() == 1; }, 2000));

    // The simulated memory is read only once the device has stopped, so it can't change during the
    // comparison.
    StopDevicesKeepingTheirState();
    devsim::SimDevice& device = host().stoppedDevice(0);
    EXPECT_EQ(device.config().applicationDate, kNewFirmware);
    EXPECT_EQ(device.flash().protectionLevel(), 1) << "ROP Level 1 from start-up";
    // 491520 is 0x78000 bytes: the range from 0x08008000 up to 0x08080000.
    Bytes flashed(491520);
    ASSERT_TRUE(device.memory().Read(0x08008000, 491520, flashed.data()));
    Bytes expected = content.image;
    // Flash that was erased and not programmed reads 0xFF, which is what must follow the 200000
    // bytes of the image.
    expected.resize(491520, 0xFF);
    // The 2048 bytes at offset 0x18000 hold the configuration block, whose content the test can't
    // predict, so they are taken from the device itself.
    std::memcpy(expected.data() + 0x18000, flashed.data() + 0x18000, 2048);
    // The last 2048 bytes, 0x77800 to 0x78000, are expected to equal the block at 0x18000. Here
    // the comparison does check something: that the second copy matches the first.
    std::memcpy(expected.data() + 0x77800, flashed.data() + 0x18000, 2048);
    EXPECT_TRUE(flashed == expected);
    // The comparison above says nothing about the first block, having copied it from the device,
    // so its validity and its write counter are tested separately.
    EXPECT_EQ(CheckConfigBlock(flashed.data() + 0x18000), kConfigValid);
    EXPECT_EQ(GetU32(flashed.data() + 0x18000 + 8), 2u) << "one more write than the factory's";
}

TEST_F(FirmwarePageTest, RefusedFilesSendNothing) {
    devsim::SimDeviceConfig device = FlashableDevice(61);
    Serve({device});
    StartWindow();
    ShowFirmwarePage();
    AnsweringDialogs dialogs;
    auto* memo = control<QPlainTextEdit>("Memo_Firmware");
    auto* button = control<QPushButton>("Button_FlashLFF");
    const uint64_t before = host().device(0).counters().received;

    LffContent wrongFamily;
    // One less than kNewFirmware, and already refused for this bootloader.
    wrongFamily.image = TestImage(2000, 2019030401);
    dialogs.chosenFile = PackedFile(wrongFamily, "a.lff");
    button->click();
    const QString unsuitable =
        "Firmware 2019030401 is not suitable for device with bootloader 2018100100 !";
    // The same sentence goes to the memo and into the box.
    EXPECT_EQ(memo->toPlainText(), unsuitable);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, unsuitable);
    EXPECT_EQ(dialogs.boxes[0].caption, "Error");

    const std::string bad = (scratch_.path() / "b.lff").string();
    // Eleven bytes in all: too short to hold a firmware image, whatever the first eight say.
    ASSERT_TRUE(WriteFile(bad, {'V', 'X', 'F', 'F', '0', '0', '0', '3', 1, 2, 3}));
    dialogs.chosenFile = QString::fromStdString(bad);
    button->click();
    EXPECT_EQ(dialogs.boxes.back().text, "Wrong file format!");
    EXPECT_EQ(memo->toPlainText(), "Wrong Firmware file!");

    LffContent cut;
    cut.image = TestImage(2000, kNewFirmware);
    Bytes bytes = PackLff(cut);
    // Eight bytes less than packed: 6120 - 8 = 6112, the two numbers in the memo text. The file
    // overwrites b.lff, so chosenFile still points to it.
    bytes.resize(bytes.size() - 8);
    ASSERT_TRUE(WriteFile(bad, bytes));
    button->click();
    EXPECT_EQ(memo->toPlainText().toStdString(),
              "Wrong Firmware file!\nThe file has 6112 bytes, its header needs 6120.");

    dialogs.chosenFile.clear();  // cancelled
    button->click();
    // Still the two boxes of the first two files: the shortened one reports in the memo alone, and
    // a cancelled dialog says nothing.
    EXPECT_EQ(dialogs.boxes.size(), 2u);
    // Requests of the running link may go on; nothing of a flash run went out.
    EXPECT_EQ(host().device(0).restart().restarts(), 0u);
    (void)before;
}

TEST_F(FirmwarePageTest, RopLevelTwoWarnsAndTheLinkOpensTheDownloadPage) {
    Serve({FlashableDevice(62)});
    StartWindow();
    ShowFirmwarePage();
    AnsweringDialogs dialogs;
    auto* rop = control<QComboBox>("ComboBox_ROP_Level");
    // The control is hidden, but it still holds its selection and its handler can still run.
    EXPECT_FALSE(rop->isVisible());
    EXPECT_EQ(rop->currentText(), "ROP Level 1");
    EXPECT_FALSE(control<QPushButton>("Button_FlashBin")->isVisible());
    EXPECT_FALSE(control<QPushButton>("Button_EraseAppl")->isVisible());
    rop->setCurrentIndex(2);
    // Qt emits activated for a choice by the user, not for setCurrentIndex, so the test emits it
    // itself to reach the handler.
    Q_EMIT rop->activated(2);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "ATTENTION!");
    EXPECT_EQ(dialogs.boxes[0].text, "WARNING! ROP Level 2 selected!");
    EXPECT_EQ(rop->currentIndex(), 2) << "the choice stays";

    QTest::mouseClick(control<QLabel>("Label101"), Qt::LeftButton);
    ASSERT_EQ(dialogs.opened.size(), 1u);
    // The label's own text is the address that gets opened.
    EXPECT_EQ(dialogs.opened[0], control<QLabel>("Label101")->text());
    SaveScreenshot("firmware-page");
}

}  // namespace
}  // namespace vorix::testing
