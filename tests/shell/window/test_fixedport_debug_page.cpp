// The Debug page against a simulated device: the requests and their Memo1 texts, the debug
// device list with Open and Close by ComboBox_HandleNr, the reply-time histogram and the link
// statistics with their reset, and the audio test signal, which ends dark.
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "WindowFixture.h"
#include "devicelink/DeviceTable.h"
#include "maintenance/TestSignal.h"
#include "shell/pages/DebugPage.h"
#include "shell/pages/ReplyTimePlot.h"

namespace vorix::testing {
namespace {

// A 16-bit PCM file of frames of (left, right) with the left channel rising.
void WriteWav(const std::filesystem::path& path, uint16_t channels, size_t frames) {
    // The sample bytes come first because the RIFF size and the data size in the header are both
    // taken from data.size().
    std::vector<uint8_t> data;
    for (size_t i = 0; i < frames; ++i) {
        for (uint16_t c = 0; c < channels; ++c) {
            // The ramp wraps at 16 bits: frame 655 gives 65500, frame 656 gives 65600 - 65536 =
            // 64. The second channel stays at 0.
            const auto value = static_cast<uint16_t>(c == 0 ? i * 100 : 0);
            data.push_back(static_cast<uint8_t>(value));
            data.push_back(static_cast<uint8_t>(value >> 8));
        }
    }
    auto u32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s.push_back(static_cast<char>(v >> (8 * i)));
    };
    auto u16 = [](std::string& s, uint16_t v) {
        s.push_back(static_cast<char>(v));
        s.push_back(static_cast<char>(v >> 8));
    };
    std::string header = "RIFF";
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for the
    // data chunk's head make 36. Stereo with 2000 frames has 8000 data bytes, so 8036 is written.
    u32(header, static_cast<uint32_t>(36 + data.size()));
    header += "WAVEfmt ";
    u32(header, 16);
    u16(header, 1);
    u16(header, channels);
    u32(header, 44100);
    // Bytes per second, then bytes per frame below: 176400 and 4 for stereo, 88200 and 2 for mono.
    // Both must agree with the channel count.
    u32(header, 44100u * 2 * channels);
    u16(header, static_cast<uint16_t>(2 * channels));
    u16(header, 16);
    header += "data";
    u32(header, static_cast<uint32_t>(data.size()));
    // Binary mode keeps a sample byte of 0x0A from being widened to a line end on Windows. The
    // stream closes on return, so the file is complete before the next click.
    std::ofstream file(path, std::ios::binary);
    file << header;
    file.write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
}

// Each test calls Open first; until then both pointers are null and Click would dereference memo_.
// The widgets belong to the window, not to the fixture.
class DebugPageTest : public WindowTest {
  protected:
    void Open() {
        Serve({Device(1)});
        StartWindow({"-DEFAULT_TAB", "Debug"});
        page_ = window().findChild<shell::DebugPage*>();
        ASSERT_NE(page_, nullptr);
        memo_ = control<QPlainTextEdit>("Memo1");
        ASSERT_NE(memo_, nullptr);
    }
    // click() runs the connected handler before it returns, so the memo is read straight away.
    // Removing "\r" lets the tests compare with "\n" alone.
    QString Click(const char* name) {
        control<QPushButton>(name)->click();
        QString text = memo_->toPlainText();
        return text.replace("\r", "");
    }

    shell::DebugPage* page_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
};

TEST_F(DebugPageTest, RequestsWriteTheirTexts) {
    Open();
    EXPECT_TRUE(QRegularExpression("^Cnt:\\d+   received_write_cnt:\\d+   alter:\\d+   "
                                   "Buffer_Nr_Samples:\\d+$")
                    .match(Click("Button_Echo"))
                    .hasMatch())
        << memo_->toPlainText().toStdString();
    // Protection level, then cleared and set again.
    EXPECT_TRUE(Click("Button_FlashStatus").startsWith("ROP Status: 0x1 / Write Protect: 0x"));
    // The text of this click is dropped; what it did shows only in the next status request, so
    // each change is followed by one.
    Click("Button_ClrROP");
    EXPECT_TRUE(Click("Button_FlashStatus").startsWith("ROP Status: 0x0 / Write Protect: 0x"));
    Click("Button_SetROP");
    EXPECT_TRUE(Click("Button_FlashStatus").startsWith("ROP Status: 0x1 / Write Protect: 0x"));

    // Program and device encipher alike, and deciphering gives the test words back.
    const QStringList lines = Click("Button_XTEAEncrypt").split('\n', Qt::SkipEmptyParts);
    // Fatal, because the lines below index up to lines[4].
    ASSERT_EQ(lines.size(), 5) << memo_->toPlainText().toStdString();
    EXPECT_EQ(lines[0], "In: 0x01234567   0x89ABCDEF");
    EXPECT_TRUE(lines[1].startsWith("Loc Out: 0x"));
    // "Loc Out: " and "Dev Out: " are 9 characters each, so mid(9) leaves just the hexadecimal
    // words for the comparison.
    EXPECT_EQ(lines[1].mid(9), lines[3].mid(9)) << "Loc Out / Dev Out";
    EXPECT_EQ(lines[2], "Loc Out2: 0x01234567   0x89ABCDEF");
    EXPECT_EQ(lines[4], "Dev Out2: 0x01234567   0x89ABCDEF");

    EXPECT_EQ(Click("Button_EnumerateDevs"), "Found 1 device(s).\n");
    EXPECT_EQ(page_->debugDeviceCount(), 1);

    // The histogram counts the replies; the Player page's statistics start afresh on request.
    QTest::qWait(300);
    const auto counts = window().findChild<shell::ReplyTimePlot*>("Chart_ReplyTimes")->counts();
    uint64_t replies = 0;
    for (uint32_t count : counts) {
        replies += count;
    }
    EXPECT_GT(replies, 5u);
    EXPECT_TRUE(control<QLabel>("Label_PacketsPerSecond")->text().endsWith("packets/s"));
    auto* stats = control<QPlainTextEdit>("Memo_Network_Stats");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return stats->toPlainText().startsWith("Duration: "); }, 1000));
    // Counters are kept by slot, not by handle, and kNoDevice must be ruled out before the value
    // is used as an index.
    const int slot = SlotOfDevice(window().deviceList().front().handle);
    ASSERT_NE(slot, kNoDevice);
    // More than 10 before the reset and fewer than 5 after it: the gap proves the drop. Zero can't
    // be demanded, since the link keeps sending while the test waits.
    EXPECT_GT(Devices().slots[slot].statistics.statSendCount.load(), 10u);
    control<QPushButton>("Button_ResetStatistic")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Devices().slots[slot].statistics.statSendCount.load() < 5; }, 1000));
    SaveScreenshot("debug-page");
}

TEST_F(DebugPageTest, CloseAndOpenByHandleNumber) {
    Open();
    const DeviceHandle handle = window().deviceList().front().handle;
    // The rest of the test uses the number 1 directly, so the handle has to be 1.
    ASSERT_EQ(handle, 1);
    control<QComboBox>("ComboBox_HandleNr")->setCurrentIndex(0);  // item "1"
    Click("Button_Close");
    EXPECT_EQ(SlotOfDevice(1), kNoDevice);
    // The list is built again after the close, because Button_Open takes its device from there.
    Click("Button_EnumerateDevs");
    Click("Button_Open");  // entry 0 of the debug list
    EXPECT_NE(SlotOfDevice(1), kNoDevice);
}

TEST_F(DebugPageTest, TestSignalPlaysOnceAndEndsDark) {
    ScratchFolder work("vorix-debug");
    const auto previous = std::filesystem::current_path();
    // The page is never given a path; it finds testsignal.wav through the working directory, which
    // is therefore changed before the window starts.
    std::filesystem::current_path(work.path());
    Open();
    maintenance::TestSignal& signal = page_->testSignal();

    WriteWav(work.path() / "testsignal.wav", 1, 2000);  // mono: nothing happens
    Click("Button_Benchmark");
    QTest::qWait(100);
    EXPECT_EQ(signal.mode(), maintenance::kTestSignalIdle);

    WriteWav(work.path() / "testsignal.wav", 2, 2000);
    // Read before the click, so that only buffers finished during the signal count towards the 20.
    const uint64_t before = host().device(0).counters().completeBuffers;
    Click("Button_Benchmark");
    EXPECT_EQ(signal.mode(), maintenance::kTestSignalAudio);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return host().device(0).counters().completeBuffers > before + 20; }, 3000));
    // A second "Benchmark" while it plays is ignored: the file may even be gone.
    std::filesystem::remove(work.path() / "testsignal.wav");
    Click("Button_Benchmark");
    EXPECT_EQ(signal.mode(), maintenance::kTestSignalAudio);
    QTest::qWait(50);
    EXPECT_EQ(signal.mode(), maintenance::kTestSignalAudio);

    Click("Button_StopAudio");
    EXPECT_EQ(signal.mode(), maintenance::kTestSignalIdle);
    // Gives the frame that follows the stop time to reach the device before the device itself is
    // stopped.
    QTest::qWait(100);
    StopDevicesKeepingTheirState();
    const auto& last = host().stoppedDevice(0).player().LastPlayedFrame();
    ASSERT_EQ(last.points.size(), 1u);
    // The OR of the three colours is 0 only when each of them is 0.
    EXPECT_EQ(last.points[0].red | last.points[0].green | last.points[0].blue, 0);
    // Done while the scratch folder still exists, so the process no longer stands in it when work
    // is destroyed.
    std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace vorix::testing
