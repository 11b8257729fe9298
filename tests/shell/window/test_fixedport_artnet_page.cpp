// The ArtNet page over loopback: scan and the sender list, the record steps with their
// messages, the recording of a sender's universe and of the selected device's DMX input, the
// local player, and the receiver ending with the window.
#include <arpa/inet.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <fstream>
#include <iterator>
#include <set>

#include "SavingAnswers.h"
#include "WindowFixture.h"
#include "artnet/ArtNetPackets.h"
#include "artnet/VapFile.h"
#include "platform/UdpSocket.h"

namespace vorix::testing {
namespace {

using Bytes = std::vector<uint8_t>;
// INADDR_LOOPBACK is in host byte order. The sockets and the recorded addresses compared below use
// network order.
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

using Answers = SavingAnswers;

// Builds an ArtDmx datagram with two channels of the same value. The port address goes low byte
// first, the data length high byte first: Dmx(0x0105, 7) has 05 01 at offset 14, 00 02 at 16 and
// 07 07 at 18. The listeners below rely on these offsets when they read got[14] and got[18].
Bytes Dmx(uint16_t portAddress, uint8_t value) {
    Bytes d = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x50, 0, 14, 0, 0};
    d.push_back(static_cast<uint8_t>(portAddress));
    d.push_back(static_cast<uint8_t>(portAddress >> 8));
    d.push_back(0);
    d.push_back(2);
    d.push_back(value);
    d.push_back(value);
    return d;
}

class ArtNetPageTest : public WindowTest {
  protected:
    void StartRig() {
        devsim::SimDeviceConfig device = Device(1);
        device.dmxInput.resize(24);
        device.dmxInputCounter = true;
        // Differs from the universes 1 and 2 that the test sends, so a record in the file can be
        // traced to the device or to the sender by its port address.
        device.artNetUniverse = 0x0105;
        Serve({device});
        WriteSettings("[Global]\nArtNet_Interface=127.0.0.1\n");
        StartWindow({"-DEFAULT_TAB", "ArtNet"});
        ASSERT_TRUE(sender_.Open());
        // Port 0 lets the system pick a free port, which leaves the Art-Net port to the page's
        // receiver.
        ASSERT_TRUE(sender_.Bind(kLoopback, 0));
    }
    void Send(const Bytes& datagram) {
        sender_.SendTo(datagram.data(), datagram.size(), kLoopback, artnet::kArtNetPort);
    }
    QCheckBox* box(const char* name) { return control<QCheckBox>(name); }
    QString label(const char* name) { return control<QLabel>(name)->text(); }

    // Installed with the fixture and removed only after TearDown has destroyed the window, so a
    // box or dialog finds an answer during the window's whole life.
    Answers answers_;
    ScratchFolder files_{"vorix-artnet-page"};
    UdpSocket sender_;
};

TEST_F(ArtNetPageTest, ScanRecordAndPlayBack) {
    StartRig();
    auto* tabs = control<QTabWidget>("PageControl");
    EXPECT_EQ(tabs->currentWidget()->objectName(), "TabSheet_ArtNet");
    EXPECT_TRUE(box("CheckBox_ArtNet_PollReply")->isChecked());
    EXPECT_EQ(label("Label_ArtNet_Found"), "senders found: 0");

    // Nothing to record from.
    box("CheckBox_ArtNet_Record")->click();
    EXPECT_EQ(answers_.boxes, std::vector<QString>{"Error: No ArtNet source selected."});
    EXPECT_FALSE(box("CheckBox_ArtNet_Record")->isChecked());

    box("CheckBox_ArtNetScan")->click();
    auto* senders = control<QComboBox>("ComboBox_ArtNet_Found_IP");
    auto* universes = control<QListWidget>("CheckListBox_ArtNet_FoundUniverse");
    // Datagrams sent before the receiver is bound are lost, so each try sends both universes
    // again. Repeats must not add entries: the list still has to stop at two.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            Send(Dmx(1, 0));
            Send(Dmx(2, 0));
            return universes->count() == 2;
        },
        5000));
    EXPECT_EQ(label("Label_ArtNet_Found"), "senders found: 1");
    EXPECT_EQ(senders->currentText(), "1:127.0.0.1");
    EXPECT_EQ(universes->item(0)->text(), "1");
    EXPECT_EQ(universes->item(1)->text(), "2");
    // Polls are answered while the receiver runs.
    const Bytes poll = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x20, 0, 14, 0, 0};
    Send(poll);
    ASSERT_TRUE(sender_.WaitReadable(5000));
    uint8_t reply[600];
    // The answer to a poll comes back to the port that sent it. The buffer is larger than the 239
    // bytes expected, so a longer reply would show up as a different count.
    EXPECT_EQ(sender_.Receive(reply, sizeof reply), 239);

    answers_.chosen = QString::fromStdString((files_.path() / "take.vap").string());
    control<QPushButton>("Button_ArtNet_RecSelName")->click();
    EXPECT_EQ(answers_.dialogs, std::vector<QString>{"Select name of ArtNet file to be stored | "
                                                     "Vorix ArtNet Player (*.vap) | vap"});
    EXPECT_EQ(control<QLineEdit>("Edit_ArtNet_RecFileName")->text(), answers_.chosen);
    // Row 1 is universe 2. Universe 1 stays unticked but is sent all the same below, so a recorder
    // that ignored the ticks would put it in the file.
    universes->item(1)->setCheckState(Qt::Checked);
    control<QLineEdit>("Edit_ArtNet_DestIP")->setText("127.0.0.1");
    box("CheckBox_ArtNet_RecordDMX")->setChecked(true);

    // Record during a scan: the scan ends first and the recording gets the port.
    box("CheckBox_ArtNet_Record")->click();
    EXPECT_FALSE(box("CheckBox_ArtNetScan")->isChecked());
    ASSERT_TRUE(box("CheckBox_ArtNet_Record")->isChecked());
    // The one box is still the refusal from the start of the test; this recording began without a
    // message.
    EXPECT_EQ(answers_.boxes.size(), 1u);
    // The values 1 to 20 make order, loss and repetition visible in the file. The wait between
    // frames keeps the event loop running.
    for (int i = 1; i <= 20; ++i) {
        Send(Dmx(1, static_cast<uint8_t>(i)));
        Send(Dmx(2, static_cast<uint8_t>(i)));
        QTest::qWait(20);
    }
    // The 20 frames of universe 2 and, beside them, several of the device's DMX inputs.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return label("Label_ArtNet_Recorder_Status").section(' ', 0, 0).toInt() >= 30; },
        10000))
        << label("Label_ArtNet_Recorder_Status").toStdString();
    SaveScreenshot("artnet-page");
    box("CheckBox_ArtNet_Record")->click();
    EXPECT_FALSE(box("CheckBox_ArtNet_Record")->isChecked());

    // The file: the sender, universe 2 of the sender with its values in order, and the
    // device's changing DMX input under its own universe.
    std::ifstream in(files_.path() / "take.vap", std::ios::binary);
    const Bytes file(std::istreambuf_iterator<char>(in), {});
    uint32_t recordedSender = 0;
    ASSERT_TRUE(artnet::ReadVapHeader(file.data(), file.size(), recordedSender));
    EXPECT_EQ(recordedSender, kLoopback);
    std::vector<uint8_t> values;
    std::set<uint32_t> inputCounters;
    size_t at = artnet::kVapHeaderLength;
    artnet::VapRecordHeader record;
    // Walks the records: a 16-byte header, then record.length bytes of data, so a two-byte frame
    // advances by 18. The second condition keeps data[0] to data[3] of a cut record from being
    // read past the end of the file.
    while (artnet::ReadVapRecordHeader(file.data() + at, file.size() - at, record) &&
           at + 16 + record.length <= file.size()) {
        const uint8_t* data = file.data() + at + 16;
        EXPECT_EQ(record.destination, kLoopback);
        if (record.portAddress == 2) {
            values.push_back(data[0]);
        } else {
            EXPECT_EQ(record.portAddress, 0x0105);
            EXPECT_EQ(record.length, 23);
            // The first four data bytes are the device's counter, low byte first. The set drops
            // repeats, so its size is the number of different inputs seen.
            inputCounters.insert(data[0] | (data[1] << 8) | (data[2] << 16) | (data[3] << 24));
        }
        at += 16 + record.length;
    }
    // Ending exactly at the file size shows that no partial record or stray bytes follow the last
    // one.
    EXPECT_EQ(at, file.size());
    std::vector<uint8_t> expected;
    for (int i = 1; i <= 20; ++i) {
        expected.push_back(static_cast<uint8_t>(i));
    }
    EXPECT_EQ(values, expected);
    EXPECT_GE(inputCounters.size(), 2u);  // the input changed and each one came once

    // Played back to the destination on the Art-Net port, once, in order.
    UdpSocket listener;
    ASSERT_TRUE(listener.Open());
    // This bind works only because the recording has ended and given up the Art-Net port.
    ASSERT_TRUE(listener.Bind(kLoopback, artnet::kArtNetPort));
    control<QPushButton>("Button17")->click();
    std::vector<uint8_t> played;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            uint8_t got[600];
            // Empties the socket on each try, because several datagrams may have queued up since
            // the last one.
            while (listener.Receive(got, sizeof got) > 0) {
                // Offset 14 is the low byte of the port address. Frames of the device's universe
                // 0x0105 carry 5 there and are passed over.
                if (got[14] == 2) {
                    played.push_back(got[18]);
                }
            }
            // Waits for one frame more than the 20 recorded, which is the dark frame at the end.
            return played.size() > expected.size();
        },
        10000));
    // The played universe ends dark.
    expected.push_back(0);
    EXPECT_EQ(played, expected);
    EXPECT_EQ(answers_.boxes.size(), 1u);
}

TEST_F(ArtNetPageTest, ClosingTheWindowEndsTheReceiver) {
    StartRig();
    box("CheckBox_ArtNetScan")->click();
    ASSERT_TRUE(box("CheckBox_ArtNetScan")->isChecked());
    UdpSocket taken;
    ASSERT_TRUE(taken.Open());
    EXPECT_FALSE(taken.Bind(kLoopback, artnet::kArtNetPort));
    window().close();
    // The same socket that was refused above can now bind. The window object still exists here, so
    // it is the closing, not the destructor, that must free the port.
    EXPECT_TRUE(taken.Bind(kLoopback, artnet::kArtNetPort));
}

TEST_F(ArtNetPageTest, PlayerRefusesOrCutsShortWhatItCannotPlayWhole) {
    StartRig();
    UdpSocket listener;
    ASSERT_TRUE(listener.Open());
    ASSERT_TRUE(listener.Bind(kLoopback, artnet::kArtNetPort));
    // Writes a file of three records and returns its path. A destination of 0 means the records
    // name none, foreign spoils the format, and cutBytes are taken off the end.
    auto write = [&](const char* name, uint32_t destination, bool foreign, size_t cutBytes) {
        Bytes file(artnet::kVapHeaderLength);
        artnet::WriteVapHeader(file.data(), 0);
        if (foreign) {
            file[20] = 2;  // another format
        }
        for (uint8_t i = 1; i <= 3; ++i) {
            // Fills all 18 bytes with i; the header then overwrites the first 16, which leaves i,
            // i as the data. A played record can so be told by its first channel.
            Bytes record(16 + 2, i);
            artnet::WriteVapRecordHeader(record.data(),
                                         artnet::VapRecordHeader{i * 10u, destination, 4, 2});
            file.insert(file.end(), record.begin(), record.end());
        }
        // With cutBytes 1 the third record lacks its last data byte, while records 1 and 2 stay
        // whole.
        file.resize(file.size() - cutBytes);
        const auto path = files_.path() / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
        return QString::fromStdString(path.string());
    };
    struct Case {
        QString file;
        const char* destination;  // Edit_ArtNet_DestIP
        QString box;              // "" = none
        int played;               // records that go out before the dark frame
    };
    const Case cases[] = {
        {QString::fromStdString((files_.path() / "missing.vap").string()), "127.0.0.1",
         "Error: Cannot open file for reading.", 0},
        {write("foreign.vap", kLoopback, true, 0), "127.0.0.1",
         "Error: This is no Vorix ArtNet Player file.", 0},
        {write("nowhere.vap", 0, false, 0), "not an address",
         "Error: The recording names no destination: enter an ArtNet destination IP.", 0},
        {write("cut.vap", 0, false, 1), "127.0.0.1",
         "Error: The file is cut after record 2: only the records before it are played.", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        answers_.boxes.clear();
        control<QLineEdit>("Edit_ArtNet_RecFileName")->setText(c.file);
        control<QLineEdit>("Edit_ArtNet_DestIP")->setText(c.destination);
        control<QPushButton>("Button17")->click();
        EXPECT_EQ(answers_.boxes, std::vector<QString>{c.box});
        std::vector<uint8_t> firstBytes;
        // For a refused file the wait is meant to run out: any datagram within 300 ms ends it
        // early and fails the check. The cut file must deliver 1, 2 and the closing 0, so its wait
        // ends at the third datagram.
        const bool arrived = QTest::qWaitFor(
            [&] {
                uint8_t got[600];
                while (listener.Receive(got, sizeof got) > 0) {
                    firstBytes.push_back(got[18]);
                }
                return !firstBytes.empty() && firstBytes.size() > static_cast<size_t>(c.played);
            },
            c.played > 0 ? 5000 : 300);
        EXPECT_EQ(arrived, c.played > 0);
        std::vector<uint8_t> expected;
        for (int i = 1; i <= c.played; ++i) {
            expected.push_back(static_cast<uint8_t>(i));
        }
        if (c.played > 0) {
            expected.push_back(0);  // dark at the end
        }
        EXPECT_EQ(firstBytes, expected);
    }
}

}  // namespace
}  // namespace vorix::testing
