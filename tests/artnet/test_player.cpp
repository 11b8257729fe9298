/*
 * Checks the parts of playback without a thread or a network: when a record is due, where it is
 * sent, which universes go dark at the end, and how a recording is summed up. Datagrams go into a
 * FakeDatagramSocket that keeps them for comparison. The summary test builds one good recording in
 * memory, derives damaged ones from it and writes each to a scratch folder before reading it back.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <utility>
#include <vector>

#include "ScratchFolder.h"
#include "artnet/ArtNetPlayer.h"
#include "artnet/VapFile.h"
#include "support/FakeDatagramSocket.h"

namespace vorix::artnet {
namespace {

using testing::Bytes;

// The next due time is the last one plus the gap between the two arrival times, taken in 32 bits
// without sign. From 0xFFFFFFF0 to 0x10 the gap is 0x20, so 5000 becomes 5032 and playback does
// not stall when the recorded clock starts over.
TEST(ArtNetPlayer, PacingFollowsArrivalTimesAcrossTheWrap) {
    struct Case {
        uint32_t previous, time;
        uint64_t due;
    };
    for (const Case c : {Case{1000, 1023, 5023}, Case{1000, 1000, 5000},
                         Case{0xFFFFFFF0u, 0x10, 5032}, Case{0xFFFFFFFFu, 0, 5001}}) {
        EXPECT_EQ(NextDue(5000, c.previous, c.time), c.due) << c.previous << " -> " << c.time;
    }
}

TEST(ArtNetPlayer, SendsARecordToItsDestinationOrTheFallback) {
    testing::FakeDatagramSocket socket;
    const uint8_t data[3] = {7, 8, 9};
    const Bytes expected = {'A',  'r',  't', '-', 'N', 'e', 't',  0,
                            0x00, 0x50, 0,   14,  0,   0,   0x21, 0x03,  // port-address 0x0321
                            0x00, 0x04,  // three bytes, padded to four
                            7,    8,    9,   0};
    const uint32_t own = inet_addr("198.18.0.5");
    const uint32_t fallback = inet_addr("198.18.0.9");
    EXPECT_TRUE(SendRecord(socket, VapRecordHeader{0, own, 0x0321, 3}, data, fallback, 6454));
    EXPECT_TRUE(SendRecord(socket, VapRecordHeader{0, 0, 0x0321, 3}, data, fallback, 6454));
    // With neither a destination in the record nor a fallback there is nowhere to send: the call
    // reports false, and the count below stays at two.
    EXPECT_FALSE(SendRecord(socket, VapRecordHeader{0, 0, 0x0321, 3}, data, 0, 6454));
    ASSERT_EQ(socket.sent().size(), 2u);
    EXPECT_EQ(socket.sent()[0].address, own);
    EXPECT_EQ(socket.sent()[1].address, fallback);
    EXPECT_EQ(socket.sent()[1].port, 6454);
    EXPECT_TRUE(socket.SentExactly({expected, expected}));
}

TEST(ArtNetPlayer, EveryUniversePlayedGoesDarkOnceAtTheEnd) {
    testing::FakeDatagramSocket socket;
    PlayedUniverses played;
    const uint32_t a = inet_addr("198.18.0.5");
    const uint32_t b = inet_addr("198.18.0.6");
    // Five notes make three entries, since destination and port-address count together: universe 1
    // at a and universe 1 at b are separate. The dark frames below follow the order in which the
    // entries were first noted.
    for (const auto& [destination, portAddress] :
         {std::pair{a, 1}, std::pair{a, 2}, std::pair{a, 1}, std::pair{b, 1}, std::pair{a, 2}}) {
        played.Note(destination, static_cast<uint16_t>(portAddress));
    }
    EXPECT_EQ(played.count(), 3u);
    played.Darken(socket, 6454);
    auto dark = [](uint8_t portAddress) {
        Bytes d = {'A',  'r',  't', '-', 'N', 'e', 't',         0,
                   0x00, 0x50, 0,   14,  0,   0,   portAddress, 0x00,  // port-address
                   0x02, 0x00};                                        // 512 channels
        d.resize(18 + 512, 0);
        return d;
    };
    ASSERT_EQ(socket.sent().size(), 3u);
    EXPECT_EQ(socket.sent()[0].address, a);
    EXPECT_EQ(socket.sent()[1].address, a);
    EXPECT_EQ(socket.sent()[2].address, b);
    EXPECT_TRUE(socket.SentExactly({dark(1), dark(2), dark(1)}));
}

TEST(ArtNetPlayer, SummaryOfWholeCutAndForeignFiles) {
    testing::ScratchFolder folder{"artnet"};
    ASSERT_TRUE(folder.ok());
    Bytes whole(32);
    WriteVapHeader(whole.data(), inet_addr("198.18.0.1"));
    // Appends a 16-byte record header and its data. The times 100, 140 and 190 used below give the
    // whole file a duration of 90 ms, from first record to last.
    auto addRecord = [](Bytes& file, uint32_t time, uint32_t destination, uint16_t length) {
        Bytes record(16 + length, 0x5A);
        WriteVapRecordHeader(record.data(), VapRecordHeader{time, destination, 1, length});
        file.insert(file.end(), record.begin(), record.end());
    };
    addRecord(whole, 100, 0, 512);
    addRecord(whole, 140, inet_addr("198.18.0.3"), 1);
    addRecord(whole, 190, 0, 1440);

    Bytes lyingRecord = whole;
    addRecord(lyingRecord, 200, 0, 2);
    // The last record is 16 + 2 bytes long, so seven from the end is its byte 11, the high byte of
    // the length: 0x0002 becomes 0x1002.
    lyingRecord[lyingRecord.size() - 7] = 0x10;  // its length now claims 4,098 bytes
    Bytes foreign = whole;
    foreign[20] = 2;  // format 2

    struct Case {
        const char* what;
        Bytes bytes;
        bool headerValid, cut;
        uint32_t records, withoutDestination, durationMs;
    };
    // A record counts only when its header and all its data are there, and the other numbers come
    // from counted records. Losing the last byte drops the record at 190, which leaves two
    // records, one without destination, and 140 - 100 = 40 ms. A single record lasts 0 ms. An
    // invalid header reports nothing further, not even a cut.
    const Case cases[] = {
        {"whole", whole, true, false, 3, 2, 90},
        {"cut in the last data", Bytes(whole.begin(), whole.end() - 1), true, true, 2, 1, 40},
        {"cut in a record header", Bytes(whole.begin(), whole.begin() + 32 + 16 + 512 + 5), true,
         true, 1, 1, 0},
        {"record claiming too much", lyingRecord, true, true, 3, 2, 90},
        {"header alone", Bytes(whole.begin(), whole.begin() + 32), true, false, 0, 0, 0},
        {"short header", Bytes(whole.begin(), whole.begin() + 31), false, false, 0, 0, 0},
        {"other format", foreign, false, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = folder.path() / "take.vap";
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // the summary opens it; trunc clears the previous case's bytes.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(c.bytes.data()),
                   static_cast<std::streamsize>(c.bytes.size()));
        const VapSummary summary = SummarizeVap(path.string());
        EXPECT_TRUE(summary.opened);
        EXPECT_EQ(summary.headerValid, c.headerValid);
        EXPECT_EQ(summary.cut, c.cut);
        EXPECT_EQ(summary.records, c.records);
        EXPECT_EQ(summary.withoutDestination, c.withoutDestination);
        EXPECT_EQ(summary.durationMs, c.durationMs);
    }
    EXPECT_FALSE(SummarizeVap((folder.path() / "missing.vap").string()).opened);
}

}  // namespace
}  // namespace vorix::artnet
