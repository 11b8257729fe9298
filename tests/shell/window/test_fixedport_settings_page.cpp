// The Settings page against a simulated device: the record shown in the controls, Store Data of
// an edited and of an unchanged record, and what the page hides by lock and DMX port flags.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cstring>
#include <vector>

#include "CloseWatcher.h"
#include "WindowFixture.h"
#include "devicelink/ByteOrder.h"
#include "devicelink/ConfigBlock.h"
#include "devsim/DataSetImage.h"
#include "maintenance/DataSetControls.h"
#include "maintenance/pages/DataSetForm.h"
#include "pagekit/MessageBoxes.h"

namespace vorix::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// The SD Card page's tests have a struct of the same name; both sit in unnamed namespaces, so they
// do not clash.
struct Box {
    QString caption;
    QString text;
};

// Stands in for the program's message boxes from construction to destruction, keeps each one in
// the order shown and answers Yes to a Yes/No question and Ok otherwise. Tests create it just
// before the click they examine, so the recorded boxes belong to that click.
class AnsweringBoxes final : public pagekit::MessageBoxes {
  public:
    AnsweringBoxes() { pagekit::InstallMessageBoxes(this); }
    ~AnsweringBoxes() override { pagekit::InstallMessageBoxes(nullptr); }
    pagekit::MessageAnswer Show(QWidget*, const QString& caption, const QString& text,
                                pagekit::MessageButtons buttons) override {
        boxes.push_back({caption, text});
        return buttons == pagekit::MessageButtons::YesNo ? pagekit::MessageAnswer::Yes
                                                         : pagekit::MessageAnswer::Ok;
    }
    // The captions alone, in order of showing, so that a whole dialogue can be compared in one
    // expectation.
    std::vector<QString> captions() const {
        std::vector<QString> all;
        for (const Box& box : boxes) {
            all.push_back(box.caption);
        }
        return all;
    }
    std::vector<Box> boxes;
};

devsim::SimDeviceConfig StoringDevice(unsigned number) {
    devsim::SimDeviceConfig device = devsim::DefaultDeviceConfig(number);
    device.bootLoaderDate = 2018100100;
    device.restartSilenceMs = 200;
    return device;
}

// The factory record with what showing and storing always makes of it (the bridge-shutter bit
// of the hidden, unchecked box; scan speed and frame rate in range; watchdog "disabled" and
// expert mode 0 as their codes), so that a store of the shown controls changes nothing.
void PutStableRecord(devsim::SimHost& host, const devsim::SimDeviceConfig& config) {
    // The device is reached through stoppedDevice(), so the host has to be stopped before this
    // call and started again afterwards. Only the first device is changed.
    devsim::DataSetBytes record = devsim::FactoryDataSet(config, 5);
    // The OR sets bit 3 and leaves the other bits of byte 40 as the factory record has them.
    record[40] |= 0x08;
    // Two values share this 16-bit word: 50 from bit 6 upwards and 20 in the low six bits,
    // together 3200 + 20 = 3220.
    PutU16(record.data() + 36, (50u << 6) | 20u);
    record[52] = 255;
    record[53] = 255;
    // Sealing comes after the last edit, so that the seal belongs to the bytes that are stored.
    SealConfigBlock(record.data());
    // Both copies receive the same sealed 2048 bytes, so the device starts with two records that
    // agree.
    host.stoppedDevice(0).memory().SetFlash(kConfigCopyAAddress, record.data(), 2048);
    host.stoppedDevice(0).memory().SetFlash(kConfigCopyBAddress, record.data(), 2048);
}

class SettingsPageTest : public WindowTest {
  protected:
    void ShowSettingsPage() {
        control<QTabWidget>("PageControl")
            ->setCurrentWidget(window().findChild<QWidget*>("TabSheet_Settings"));
    }
    // Reads one of the two 2048-byte copies from the first device's memory; the devices have to be
    // stopped first. A failed read fails the test but still returns the buffer.
    Bytes StoredCopy(uint32_t address) {
        Bytes copy(2048);
        EXPECT_TRUE(host().stoppedDevice(0).memory().Read(address, 2048, copy.data()));
        return copy;
    }
};

// Every control set to a value other than the device's, stored, read back from both copies:
// the stored record shows exactly those values.
TEST_F(SettingsPageTest, StoreDataRoundTripsEveryField) {
    Serve({StoringDevice(70)});
    StartWindow();
    ShowSettingsPage();
    EXPECT_EQ(control<QLineEdit>("Edit_UserStr1")->text(), "VorixSim-70");
    EXPECT_TRUE(control<QLineEdit>("Edit_DS_MacAdr")->isReadOnly());
    QTest::qWait(50);  // the layouts settle
    SaveScreenshot("settings-page");

    // Starting from what the form shows keeps every field that is not assigned below at its
    // displayed value. autoPlaySuspend is such a field, and it is still compared after the store.
    maintenance::DataSetControls wanted = maintenance::ReadForm(&window());
    wanted.texts = {"Maker",   "Maker line 2", "SER0001", "SER0002",
                    "Stage L", "Second",       "U-1",     "U-2"};
    wanted.dmx2ArtToBridgeIp = true;
    wanted.expertMode = 11;
    wanted.bridgeFromDip = true;
    wanted.ipAddress = "198.18.2.3";
    wanted.netmask = "255.255.0.0";
    wanted.gateway = "198.18.0.254";
    wanted.bridgeIp = "198.18.2.200";
    wanted.dmx2ArtIp = "198.18.2.201";
    wanted.watchdog = 7;
    wanted.dmxOutSource = 4;
    wanted.dmxInSource = 2;
    wanted.internalDmxSource = 1;
    wanted.djMode = true;
    wanted.dmxSignalIn = true;
    wanted.artPollReply = true;
    wanted.artNetUniverse = "321";
    wanted.dmx2ArtUniverse = "32768";
    wanted.expertDmxAddress = "500";
    wanted.scanSpeed = "45";
    wanted.frameRate = 3;
    wanted.webInterface = true;
    wanted.autoPlayResume = true;
    wanted.ws2811Universe = "77";
    wanted.stripeLength = "120";
    wanted.autoStartIndex = 12;
    wanted.playerOutput = 2;
    wanted.playerDataSource = 1;
    wanted.playerPlayMode = 1;
    // The values go into the controls themselves, so the store button has to collect them from the
    // form as it would after typing.
    maintenance::FillForm(&window(), wanted);

    AnsweringBoxes boxes;
    CloseWatcher closes(&window());
    control<QPushButton>("Button_DS_Write")->click();
    // Two "Write Configuration" boxes come first. The "Firmware update finished." box appears here
    // because something was written; the store of an unchanged record goes without it.
    EXPECT_EQ(boxes.captions(), (std::vector<QString>{"Write Configuration", "Write Configuration",
                                                      "Firmware update finished.", "Success"}));
    // The window is still open when click() returns. The close comes once the event loop runs,
    // which qWaitFor does for up to 2000 ms.
    EXPECT_EQ(closes.closes(), 0) << "the handler completes first";
    EXPECT_TRUE(QTest::qWaitFor([&] { return closes.closes() == 1; }, 2000));
    EXPECT_EQ(control<QLabel>("Label_DS_Validity")->text(), "Data write OK");
    EXPECT_EQ(control<QTabWidget>("PageControl")->currentWidget()->objectName(),
              "TabSheet_Settings");

    // The stored copies can be read only from stopped devices, and their memory must survive the
    // stop.
    StopDevicesKeepingTheirState();
    const Bytes copyA = StoredCopy(kConfigCopyAAddress);
    EXPECT_EQ(copyA, StoredCopy(kConfigCopyBAddress));
    EXPECT_EQ(CheckConfigBlock(copyA.data()), kConfigValid);
    // ShowDataSet gets a copy of its own because it takes a pointer to writable bytes; copyA stays
    // as it was read.
    Bytes shown = copyA;
    uint8_t mac[6] = {};
    // The stored bytes are turned back into control values, so each field can be compared with
    // what was entered. An error then names the field rather than a byte offset.
    const maintenance::DataSetControls stored = maintenance::ShowDataSet(shown.data(), mac);
    EXPECT_EQ(stored.texts, wanted.texts);
    EXPECT_EQ(stored.dmx2ArtToBridgeIp, wanted.dmx2ArtToBridgeIp);
    EXPECT_EQ(stored.expertMode, wanted.expertMode);
    EXPECT_EQ(stored.bridgeFromDip, wanted.bridgeFromDip);
    EXPECT_EQ(stored.ipAddress, wanted.ipAddress);
    EXPECT_EQ(stored.netmask, wanted.netmask);
    EXPECT_EQ(stored.gateway, wanted.gateway);
    EXPECT_EQ(stored.bridgeIp, wanted.bridgeIp);
    EXPECT_EQ(stored.dmx2ArtIp, wanted.dmx2ArtIp);
    EXPECT_EQ(stored.watchdog, wanted.watchdog);
    EXPECT_EQ(stored.dmxOutSource, wanted.dmxOutSource);
    EXPECT_EQ(stored.dmxInSource, wanted.dmxInSource);
    EXPECT_EQ(stored.internalDmxSource, wanted.internalDmxSource);
    EXPECT_EQ(stored.djMode, wanted.djMode);
    EXPECT_EQ(stored.dmxSignalIn, wanted.dmxSignalIn);
    EXPECT_EQ(stored.artPollReply, wanted.artPollReply);
    EXPECT_EQ(stored.artNetUniverse, wanted.artNetUniverse);
    EXPECT_EQ(stored.dmx2ArtUniverse, wanted.dmx2ArtUniverse);
    EXPECT_EQ(stored.expertDmxAddress, wanted.expertDmxAddress);
    EXPECT_EQ(stored.scanSpeed, wanted.scanSpeed);
    EXPECT_EQ(stored.frameRate, wanted.frameRate);
    EXPECT_EQ(stored.webInterface, wanted.webInterface);
    EXPECT_EQ(stored.autoPlaySuspend, wanted.autoPlaySuspend);
    EXPECT_EQ(stored.autoPlayResume, wanted.autoPlayResume);
    EXPECT_EQ(stored.ws2811Universe, wanted.ws2811Universe);
    EXPECT_EQ(stored.stripeLength, wanted.stripeLength);
    EXPECT_EQ(stored.autoStartIndex, wanted.autoStartIndex);
    EXPECT_EQ(stored.playerOutput, wanted.playerOutput);
    EXPECT_EQ(stored.playerDataSource, wanted.playerDataSource);
    EXPECT_EQ(stored.playerPlayMode, wanted.playerPlayMode);
    EXPECT_EQ(stored.numberOfWrites, 2u);
}

TEST_F(SettingsPageTest, StoreDataOfAnUnchangedRecordWritesNothing) {
    const devsim::SimDeviceConfig config = StoringDevice(71);
    Serve({config});
    // The record can be replaced only while the device is stopped. The host is started again
    // before the window opens, so that the page shows the stable record and not the first one.
    host().Stop();
    PutStableRecord(host(), config);
    std::string error;
    ASSERT_TRUE(host().Start(error)) << error;
    StartWindow();
    ShowSettingsPage();
    AnsweringBoxes boxes;
    CloseWatcher closes(&window());
    control<QPushButton>("Button_DS_Write")->click();
    // A close would arrive only after the handler has returned, as in the test above. Without this
    // wait, the check for zero closes would pass even if one were pending.
    QTest::qWait(50);
    // The complete text is compared, so any further progress line from a write would fail the
    // test.
    EXPECT_EQ(control<QPlainTextEdit>("Memo_Firmware")->toPlainText().toStdString(),
              "Please wait.... do not disconnect power supply!\n"
              "Dataset unchanged, no need to flash!\n");
    EXPECT_EQ(boxes.captions(),
              (std::vector<QString>{"Write Configuration", "Write Configuration", "Success"}));
    EXPECT_EQ(control<QLabel>("Label_DS_Validity")->text(), "Data write OK");
    EXPECT_EQ(closes.closes(), 0) << "nothing was written: the program goes on";
    // The device is still running here, so its restart counter is read from the live device. Zero
    // shows that the store did not restart it.
    EXPECT_EQ(host().device(0).restart().restarts(), 0u);
}

// Both flags are set on one device, so the test checks their combined effect and does not tell
// which flag hides which group.
TEST_F(SettingsPageTest, LockAndDmxPortFlagsHideTheirGroups) {
    devsim::SimDeviceConfig locked = StoringDevice(72);
    locked.lockFlags = 1;
    locked.dmxPortMode = true;
    Serve({locked});
    StartWindow();
    ShowSettingsPage();
    auto* subPages = control<QTabWidget>("PageControl_Settings");
    EXPECT_FALSE(subPages->isTabVisible(0)) << "General";
    for (const char* group :
         {"GroupBox_DS_ExpertMode", "GroupBox_DS_IpSettings", "GroupBox_DS_BridgeDestination",
          "GroupBox_DS_Watchdog", "GroupBox_Dmx2Art", "GroupBox_DS_ExpertDmx",
          "GroupBox_DS_DmxPortMode"}) {
        // isHidden() reports whether the group itself was hidden. isVisible() would also be false
        // for a group that merely lies on a tab not in front, and would prove nothing here.
        EXPECT_TRUE(control<QGroupBox>(group)->isHidden()) << group;
    }
    EXPECT_FALSE(control<QGroupBox>("GroupBox_DS_Dmx")->isHidden());
    // This box is expected to be disabled, which is checked separately from the hiding of the
    // groups.
    EXPECT_FALSE(control<QComboBox>("ComboBox_DS_SdCardFPS")->isEnabled());
}

}  // namespace
}  // namespace vorix::testing
