// The SD Card page against simulated devices on loopback, in both file-system variants: copies
// both ways byte for byte (one cut short and resumed), selection texts, delete by path, format,
// a pulled card, a failed copy that keeps the local file, and a device change while the page is
// open.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "WindowFixture.h"
#include "devsim/SdFaults.h"
#include "pagekit/FileDialogs.h"
#include "pagekit/MessageBoxes.h"

namespace vorix::testing {
namespace {

namespace fs = std::filesystem;

// One message box the page has shown, kept so a test can compare its wording afterwards. The
// buttons offered are not kept.
struct Box {
    QString caption;
    QString text;
};

// Answers Yes to every question, chooses the local folder, and keeps what was shown.
class Answers final : public pagekit::MessageBoxes, public pagekit::FileDialogs {
  public:
    // The object registers itself for both message boxes and file dialogs, and the destructor
    // takes both registrations back. It has to stay alive for as long as the page may ask
    // something.
    explicit Answers(QString folder) : folder_(std::move(folder)) {
        pagekit::InstallMessageBoxes(this);
        pagekit::InstallFileDialogs(this);
    }
    ~Answers() override {
        pagekit::InstallMessageBoxes(nullptr);
        pagekit::InstallFileDialogs(nullptr);
    }
    pagekit::MessageAnswer Show(QWidget*, const QString& caption, const QString& text,
                                pagekit::MessageButtons buttons) override {
        // The box is recorded before it is answered, so the index in boxes is the order of
        // showing. A Yes/No question gets Yes, which lets delete and format go ahead; other boxes
        // get Ok.
        boxes.push_back({caption, text});
        return buttons == pagekit::MessageButtons::YesNo ? pagekit::MessageAnswer::Yes
                                                         : pagekit::MessageAnswer::Ok;
    }
    // An empty name is also what Qt's own file dialog returns when the operator cancels.
    QString OpenFileName(QWidget*, const QString&, const QString&) override { return {}; }
    QString FolderName(QWidget*, const QString&) override { return folder_; }

    std::vector<Box> boxes;

  private:
    QString folder_;
};

// The bytes depend on position and seed, so a lost, repeated or swapped piece shows up in a
// comparison. i * 13 alone would repeat every 256 bytes; the XOR with i >> 9 changes the sequence
// every 512 bytes. With seed 1, byte 0 is 1, but byte 512 is (6657 & 255) ^ 1 = 0.
std::string Pattern(size_t size, uint8_t seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 13 + seed) ^ (i >> 9));
    }
    return bytes;
}

// Missing parent folders are created first, so a test can name a file in a subfolder directly. The
// stream is a temporary, so the file is closed and its bytes are written out before the function
// returns.
void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that is missing or cannot be opened reads as an empty string. Comparing with non-empty
// content therefore also proves that the file exists.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The test parameter is the file-system variant of the simulated card, so each test body runs once
// per variant. Tests place their files, serve their devices and set faults first and call
// OpenPage() last, because the lists are filled from what is there by then.
class SdCardPageTest : public WindowTest, public ::testing::WithParamInterface<uint8_t> {
  protected:
    devsim::SimDeviceConfig CardDevice(unsigned number, const fs::path& card) {
        devsim::SimDeviceConfig config = Device(number);
        config.sdCardFolder = card.string();
        config.fileSystemVariant = GetParam();
        config.applicationDate = 2020010101;
        return config;
    }
    // The window on the SD Card page, its local folder chosen with the "..." button.
    void OpenPage() {
        StartWindow();
        control<QTabWidget>("PageControl")
            ->setCurrentWidget(window().findChild<QWidget*>("TabSheet_SD_Card"));
        // click() runs the button's handler before it returns. The folder dialog inside it is
        // answered by answers_ with the local scratch folder, so the label can be checked at once.
        control<QPushButton>("Button_SD_LocalPath")->click();
        // A failed ASSERT in a helper leaves the helper alone; the calling test goes on.
        ASSERT_EQ(text("Label_SD_LocalPath"), QString::fromStdString(local_.path().string()));
    }
    QString text(const char* label) { return control<QLabel>(label)->text(); }
    QStringList items(const char* list) {
        QStringList all;
        for (int row = 0; row < control<QListWidget>(list)->count(); ++row) {
            all << control<QListWidget>(list)->item(row)->text();
        }
        return all;
    }
    // Checks the item that starts with prefix, as the operator's click does.
    void Check(const char* list, const QString& prefix) {
        QListWidget* widget = control<QListWidget>(list);
        for (int row = 0; row < widget->count(); ++row) {
            // The three spaces and the bracket that precede the size belong to the match, so the
            // whole name has to agree. "001.ILD" finds "001.ILD   (0.004kB)" but not
            // "SHOWS/001.ILD   (0.011kB)".
            if (widget->item(row)->text().startsWith(prefix + "   (")) {
                widget->item(row)->setCheckState(Qt::Checked);
                return;
            }
        }
        // This records a failure without stopping the test, so later expectations may fail as a
        // consequence.
        ADD_FAILURE() << "no item " << prefix.toStdString();
    }
    // The card's spelling of a name: upper-case on short-name cards.
    std::string OnCard(const std::string& name) const {
        return GetParam() == 1 ? QString::fromStdString(name).toUpper().toStdString() : name;
    }

    ScratchFolder card_{"vorix-card"};
    ScratchFolder local_{"vorix-local"};
    // answers_ is built from local_.path(), so it must stay declared after local_. Members are
    // destroyed in reverse order, which unregisters the answers before the folders' objects go.
    Answers answers_{QString::fromStdString(local_.path().string())};
};

TEST_P(SdCardPageTest, CopiesBothWaysByteForByte) {
    // At 5000 bytes the first file reaches past the fault at byte 3000, so its copy is the one
    // interrupted. The different seeds would reveal contents that ended up under the wrong name.
    const std::string first = Pattern(5000, 1);
    const std::string second = Pattern(3000, 2);
    WriteFile(local_.path() / "001.ild", first);
    WriteFile(local_.path() / "002.ild", second);
    WriteFile(local_.path() / "abc.txt", "x");
    Serve({CardDevice(1, card_.path())});
    // The first write crossing byte 3,000 comes back short: the copy resumes there.
    host().sdFaults(0).SetShortWriteAt(3000, false);
    OpenPage();

    // Sizes are in units of 1024 bytes with three decimals: 5000 / 1024 = 4.883, 3000 / 1024 =
    // 2.930 and 1 / 1024 = 0.001.
    EXPECT_EQ(items("CheckListBox_SD_Local"),
              QStringList({"001.ild   (4.883kB)", "002.ild   (2.930kB)", "abc.txt   (0.001kB)"}));
    QListWidget* localList = control<QListWidget>("CheckListBox_SD_Local");
    // The text file is listed and counts towards the "3 files(s)" below, but its item is disabled,
    // so the operator cannot tick it.
    EXPECT_FALSE(localList->item(2)->flags().testFlag(Qt::ItemIsEnabled));
    Check("CheckListBox_SD_Local", "001.ild");
    EXPECT_EQ(text("Label_SD_Status"), "1 out of 3 files(s) selected (5kB)");
    Check("CheckListBox_SD_Local", "002.ild");
    EXPECT_EQ(text("Label_SD_Status"), "2 out of 3 files(s) selected (8kB)");

    control<QPushButton>("Button_SDcopyTo")->click();
    // Only the start and the end of the status are compared, because the time taken stands between
    // them and varies.
    EXPECT_TRUE(text("Label_SD_Status")
                    .startsWith("2 out of 2 selected file(s) successfully copied. 8kB within "))
        << text("Label_SD_Status").toStdString();
    EXPECT_TRUE(text("Label_SD_Status").endsWith("(cnt=1)"))
        << text("Label_SD_Status").toStdString();
    EXPECT_TRUE(answers_.boxes.empty());
    // A copied item loses its check mark; the failed copy in a later test keeps it.
    EXPECT_EQ(localList->item(0)->checkState(), Qt::Unchecked);
    // The card's folder is read directly, so the result does not depend on the page's own listing.
    EXPECT_EQ(ReadFile(card_.path() / OnCard("001.ild")), first);
    EXPECT_EQ(ReadFile(card_.path() / OnCard("002.ild")), second);
    EXPECT_EQ(items("CheckListBox_SD_Remote").size(), 2);
    EXPECT_TRUE(text("Label_SD_RemoteInfo").startsWith("2 file(s), "))
        << text("Label_SD_RemoteInfo").toStdString();
    // Each variant gets its own picture name, so the second run does not overwrite the first.
    SaveScreenshot(GetParam() == 1 ? "sd_card_page_variant1" : "sd_card_page_variant2");

    // And back into a folder that holds neither.
    fs::remove(local_.path() / "001.ild");
    fs::remove(local_.path() / "002.ild");
    Check("CheckListBox_SD_Remote", QString::fromStdString(OnCard("001.ild")));
    Check("CheckListBox_SD_Remote", QString::fromStdString(OnCard("002.ild")));
    control<QPushButton>("Button_SDcopyFrom")->click();
    EXPECT_TRUE(text("Label_SD_Status")
                    .startsWith("2 out of 2 selected file(s) successfully copied. 8kB within "))
        << text("Label_SD_Status").toStdString();
    EXPECT_FALSE(text("Label_SD_Status").contains("cnt"));
    EXPECT_EQ(ReadFile(local_.path() / OnCard("001.ild")), first);
    EXPECT_EQ(ReadFile(local_.path() / OnCard("002.ild")), second);
    EXPECT_EQ(text("Label_SD_LocalPath"), QString::fromStdString(local_.path().string()));
    // The two files copied back and abc.txt, which was never removed.
    EXPECT_EQ(items("CheckListBox_SD_Local").size(), 3);
}

// A file in a folder is deleted by its path, not the root file of the same name; format empties
// the card; a pulled card is reported in red.
TEST_P(SdCardPageTest, DeletesByPathFormatsAndSeesThePulledCard) {
    WriteFile(card_.path() / "001.ILD", "root");
    WriteFile(card_.path() / "SHOWS" / "001.ILD", "in a folder");
    WriteFile(card_.path() / ".HIDDEN" / "002.ILD", "hidden");
    Serve({CardDevice(1, card_.path())});
    OpenPage();
    // The file under .HIDDEN is expected to be left out, and a file in a folder is shown with its
    // path. "root" has 4 bytes, hence 0.004kB, and "in a folder" has 11, hence 0.011kB.
    EXPECT_EQ(items("CheckListBox_SD_Remote"),
              QStringList({"001.ILD   (0.004kB)", "SHOWS/001.ILD   (0.011kB)"}));

    Check("CheckListBox_SD_Remote", "SHOWS/001.ILD");
    control<QPushButton>("Button30")->click();
    // The size is asserted before the element is read, since an index into an empty vector would
    // be undefined.
    ASSERT_EQ(answers_.boxes.size(), 1u);
    EXPECT_EQ(answers_.boxes[0].caption, "Delete Files");
    EXPECT_EQ(text("Label_SD_Status"), "1 out of 1 selected file(s) successfully deleted.");
    EXPECT_TRUE(fs::exists(card_.path() / "001.ILD"));
    EXPECT_FALSE(fs::exists(card_.path() / "SHOWS" / "001.ILD"));
    EXPECT_EQ(items("CheckListBox_SD_Remote"), QStringList({"001.ILD   (0.004kB)"}));

    control<QPushButton>("Button_SD_Format")->click();
    ASSERT_EQ(answers_.boxes.size(), 2u);
    EXPECT_EQ(answers_.boxes[1].caption, "Format SD Card");
    EXPECT_TRUE(text("Label_SD_Status").startsWith("SD card successfully formatted within "))
        << text("Label_SD_Status").toStdString();
    EXPECT_TRUE(items("CheckListBox_SD_Remote").isEmpty());
    EXPECT_TRUE(text("Label_SD_RemoteInfo").startsWith("0 file(s), "));

    // Removing the folder behind the simulated card while the device runs stands for pulling the
    // card. The page learns of it through the refresh.
    fs::remove_all(card_.path());
    control<QPushButton>("Button_SD_RemoteRefresh")->click();
    EXPECT_EQ(text("Label_SD_RemoteInfo"), "No SD card detected!");
    EXPECT_TRUE(control<QLabel>("Label_SD_RemoteInfo")->styleSheet().contains("red"));
    // The refresh still counts as done without a card; the info label and the empty list tell the
    // operator that the card is gone.
    EXPECT_EQ(text("Label_SD_Status"), "Remote file list updated.");
    EXPECT_TRUE(items("CheckListBox_SD_Remote").isEmpty());
}

// A copy from the card that fails part-way leaves the local file of that name as it was.
TEST_P(SdCardPageTest, FailedCopyFromTheCardKeepsTheLocalFile) {
    WriteFile(card_.path() / "001.ILD", Pattern(4000, 3));
    WriteFile(local_.path() / "001.ILD", "the operator's own file");
    Serve({CardDevice(1, card_.path())});
    // The read fails at byte 1000 of 4000, so the copy has already begun when it breaks off.
    host().sdFaults(0).SetReadFailsAt(1000);
    OpenPage();

    Check("CheckListBox_SD_Remote", "001.ILD");
    control<QPushButton>("Button_SDcopyFrom")->click();
    EXPECT_TRUE(
        text("Label_SD_Status").startsWith("0 out of 1 selected file(s) successfully copied."))
        << text("Label_SD_Status").toStdString();
    // The one box is the error report: no question about replacing the local file came before it.
    ASSERT_EQ(answers_.boxes.size(), 1u);
    EXPECT_EQ(answers_.boxes[0].caption, "Error");
    EXPECT_EQ(answers_.boxes[0].text,
              "Failed to copy some files. Check for selected entries in file list and retry.");
    EXPECT_EQ(ReadFile(local_.path() / "001.ILD"), "the operator's own file");
    EXPECT_EQ(control<QListWidget>("CheckListBox_SD_Remote")->item(0)->checkState(), Qt::Checked);
    // One directory entry means that no partial or temporary file was left beside the operator's
    // own.
    EXPECT_EQ(std::distance(fs::directory_iterator(local_.path()), fs::directory_iterator()), 1);
}

// Selecting another device while the page is open lists that device's card.
TEST_P(SdCardPageTest, DeviceChangeListsTheOtherCard) {
    ScratchFolder otherCard{"vorix-card-2"};
    WriteFile(card_.path() / "001.ILD", "first");
    WriteFile(otherCard.path() / "777.ILD", "second device");
    Serve({CardDevice(1, card_.path()), CardDevice(2, otherCard.path())});
    OpenPage();
    EXPECT_EQ(items("CheckListBox_SD_Remote"), QStringList({"001.ILD   (0.005kB)"}));

    // Changing the index runs the page's handlers directly, so the list can be compared on the
    // next line without waiting.
    control<QComboBox>("ComboBox_SelectDevice")->setCurrentIndex(1);
    EXPECT_EQ(items("CheckListBox_SD_Remote"), QStringList({"777.ILD   (0.013kB)"}));
    EXPECT_EQ(text("Label_SD_Status"), "Remote file list updated.");
}

INSTANTIATE_TEST_SUITE_P(Variants, SdCardPageTest, ::testing::Values(uint8_t{1}, uint8_t{2}),
                         [](const auto& variant) {
                             // std::to_string takes the uint8_t as an integer, giving the suffixes
                             // "Variant1" and "Variant2" rather than unprintable characters.
                             return "Variant" + std::to_string(variant.param);
                         });

}  // namespace
}  // namespace vorix::testing
