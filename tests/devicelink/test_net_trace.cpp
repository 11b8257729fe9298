/*
 * Runs the network trace from its settings file to its output. Each test writes a small settings
 * text, has ReadNetDebugSettings take it up, emits records with TraceRecord and looks for them in
 * a file or on a local UDP socket. The trace is state shared by the whole process, so it has to be
 * closed before the next settings are tried.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "devicelink/ByteOrder.h"
#include "devicelink/NetTrace.h"
#include "platform/NetInterfaces.h"
#include "platform/UdpSocket.h"

namespace vorix {
namespace {

class NetTraceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs out of each other's directories.
        directory_ = std::filesystem::temp_directory_path() /
                     ("vorix-trace-" + std::to_string(::getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override {
        // Closed before the directory goes, since the trace file lies in it.
        CloseNetTrace();
        std::filesystem::remove_all(directory_);
    }
    std::string WriteConfig(const std::string& text) {
        const auto path = directory_ / "netdbg.ini";
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the path is handed on.
        std::ofstream(path) << text;
        return path.string();
    }
    // Called while the trace is still open, so a record has to be in the file as soon as
    // TraceRecord returns.
    std::vector<uint8_t> ReadTraceFile() {
        std::ifstream in(directory_ / "trace.bin", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::filesystem::path directory_;
};

TEST_F(NetTraceTest, FileOnlyRecordsHaveTheFixedLayoutAndSequenceZero) {
    ReadNetDebugSettings(WriteConfig("[Global]\nFN=" + (directory_ / "trace.bin").string() + "\n"));
    const uint8_t data[3] = {0xAA, 0xBB, 0xCC};
    TraceRecord(10, 1, 2, 3, 4, 5, data, sizeof data);
    TraceRecord(1, 0, 0, 0, 0, 0, nullptr, 0);
    const std::vector<uint8_t> bytes = ReadTraceFile();
    // Ten 4-byte words make the 40-byte header. The data follows without padding, so the second
    // record starts at byte 43.
    ASSERT_EQ(bytes.size(), 40u + 3u + 40u);
    // Word 2 is the sequence, word 3 the kind, words 4 to 8 the five arguments and word 9 the data
    // length. The time varies from run to run and is skipped.
    const uint32_t expected[] = {1, 0 /* time */, 0, 10, 1, 2, 3, 4, 5, 3};
    for (int i = 0; i < 10; ++i) {
        if (i != 1) {
            EXPECT_EQ(GetU32(bytes.data() + 4 * i), expected[i]) << "word " << i;
        }
    }
    EXPECT_EQ(bytes[40], 0xAA);
    EXPECT_EQ(bytes[42], 0xCC);
    EXPECT_EQ(GetU32(bytes.data() + 43 + 8), 0u);   // sequence of the second record
    EXPECT_EQ(GetU32(bytes.data() + 43 + 12), 1u);  // kind
}

TEST_F(NetTraceTest, PeerReceivesNumberedRecords) {
    UdpSocket peer;
    ASSERT_TRUE(peer.Open());
    // Port 0 lets the system pick a free port, which then goes into the settings.
    ASSERT_TRUE(peer.Bind(*ParseIpv4("127.0.0.1"), 0));
    ReadNetDebugSettings(
        WriteConfig("[Global]\nIP=127.0.0.1\nPO=" + std::to_string(peer.LocalPort()) + "\n"));
    TraceRecord(5, 16, 1, 510, 0, 2, nullptr, 0);
    TraceRecord(8, 3, 7, 0, 0, 0, nullptr, 0);
    for (uint32_t sequence = 0; sequence < 2; ++sequence) {
        ASSERT_TRUE(peer.WaitReadable(2000));
        // Larger than a record, so that a datagram longer than 40 bytes would be noticed.
        uint8_t record[100];
        ASSERT_EQ(peer.Receive(record, sizeof record), 40);
        EXPECT_EQ(GetU32(record + 8), sequence);
        EXPECT_EQ(GetU32(record + 12), sequence == 0 ? 5u : 8u);
    }
    EXPECT_EQ(TraceQueueLength(), 0u);
}

TEST_F(NetTraceTest, MalformedSettingsLeaveTheTraceOff) {
    for (const char* text : {"[Global]\nIP=127.0.0.1\nPO=abc\n", "[Global]\nIP=localhost\nPO=9\n",
                             "[Global]\nPO=9\n", "[Other]\nFN=x\n", "\x01\x02garbage"}) {
        ReadNetDebugSettings(WriteConfig(text));
        TraceRecord(1, 0, 0, 0, 0, 0, nullptr, 0);
        EXPECT_EQ(TraceQueueLength(), 0u) << text;
        EXPECT_FALSE(std::filesystem::exists(directory_ / "x")) << text;
        // Lets the next text start from a closed trace.
        CloseNetTrace();
    }
}

}  // namespace
}  // namespace vorix
