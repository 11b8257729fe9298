// The ILDA reader over files made by IldaWriter: formats, palettes, true-colour tables, the
// messages and the limits, for both destinations (show track and device animation).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "content/FrameBlock.h"
#include "content/IldaReader.h"
#include "support/IldaWriter.h"

namespace vorix::content {
namespace {

using testing::IldaRecord;
using testing::IldaRgb;
using testing::IldaWriter;

// Feeds ILDA files built in memory to both ReadIlda overloads and compares the kept frames, the
// messages and some chosen points. A ReaderCase carries the file builder and what it must give.
// The fixture saves the file in a scratch folder, then one test reads it into a show timeline and
// decodes the frame blocks from its memory, while the other reads it into an animation record
// whose points are compared directly. A case meant for one destination is skipped by the test of
// the other. Two plain tests cover missing files and the counters of the report.
enum class Destination { kBoth, kShow, kAnimation };

// Frame and point count from 0, unlike the messages, where the second frame is number 2. Colours
// are the 16-bit values after reading, so a file byte of 0x30 is expected as 0x3000.
struct PointCheck {
    int frame;
    int point;
    uint16_t x, y, red, green, blue;
};

struct ReaderCase {
    const char* name;
    // A function rather than a finished writer, so both tests build the file anew from the same
    // row.
    std::function<IldaWriter()> file;
    Destination destination = Destination::kBoth;
    PaletteMode mode = PaletteMode::kTableB;  // of the animation; the show always uses table B
    int frames = 0;                           // frames kept
    // Compared as a whole list, so an empty one demands that the reader says nothing.
    std::vector<std::string> messages;
    std::vector<PointCheck> points;
};

// Point i sits at X = i, which lets a check tell the points of a frame apart. The count must stay
// within 32,768 or the cast to int16_t changes X. The colours 1, 2, 3 matter in format 5; in
// formats 0 and 1 the status selects the colour.
std::vector<IldaRecord> Plain(int count, uint16_t status = 0) {
    std::vector<IldaRecord> records(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        records[static_cast<size_t>(i)] = {static_cast<int16_t>(i), 0, 0, status, 1, 2, 3};
    }
    return records;
}

// Rebuilds the expected text independently of the reader; frame counts from 1 here.
std::string LimitMessage(int frame, int points, int limit) {
    return "ILDA file: frame " + std::to_string(frame) + " has " + std::to_string(points) +
           " points, more than " + std::to_string(limit) + "!";
}

// Rows are filled by position in the order of ReaderCase's members, so a member added anywhere but
// at the end shifts the values of all rows.
const std::vector<ReaderCase>& Cases() {
    static const std::vector<ReaderCase> cases = {
        {"Format5ColoursStoredBlueGreenRedAndCornersConverted",
         [] {
             // X becomes x + 32768 and Y becomes 32767 - y, so the corner (-32768, 32767) lands on
             // (0, 0) and the file's origin on (32768, 32767). The second point is white with 0x40
             // in its status and must come out black.
             return IldaWriter().Frame(5, {{-32768, 32767, 0, 0, 0x30, 0x20, 0x10},
                                           {32767, -32768, 0, 0x40, 0xFF, 0xFF, 0xFF},
                                           {0, 0, 0, 0, 0, 0, 0}});
         },
         Destination::kBoth,
         PaletteMode::kTableB,
         1,
         {},
         {{0, 0, 0, 0, 0x3000, 0x2000, 0x1000},
          {0, 1, 65535, 65535, 0, 0, 0},
          {0, 2, 32768, 32767, 0, 0, 0}}},
        {"Format1BlankingWinsOverThePaletteIndex",
         [] {
             // 0x4001 is the blanking bit 0x4000 plus palette index 1. The second point has the
             // same index without the bit, which shows the colour the first one loses.
             return IldaWriter().Frame(1, {{5, 6, 0, 0x4001}, {0, 0, 0, 0x0001}});
         },
         Destination::kBoth,
         PaletteMode::kTableB,
         1,
         {},
         {{0, 0, 32773, 32761, 0, 0, 0}, {0, 1, 32768, 32767, 0xFF00, 0x1000, 0}}},
        {"Format0SkipsZAndTakesTableA",
         [] {
             // If Z were not skipped, 999 and -7 would be taken for the status. Index 0xE7 is 231,
             // beyond the 64 filled entries of table B, so its white can come from table A alone.
             return IldaWriter().Frame(0, {{1, 2, 999, 0x0002}, {0, 0, -7, 0x00E7}});
         },
         Destination::kAnimation,
         PaletteMode::kTableA,
         1,
         {},
         {{0, 0, 32769, 32765, 0xFF00, 0, 0}, {0, 1, 32768, 32767, 0xFF00, 0xFF00, 0xFF00}}},
        {"TableBLeavesEntriesFrom64Black",
         [] {
             // Indices 63 and 64 stand on either side of the edge: the last coloured entry and the
             // first black one.
             return IldaWriter().Frame(1, {{0, 0, 0, 63}, {0, 0, 0, 64}});
         },
         Destination::kBoth,
         PaletteMode::kTableB,
         1,
         {},
         {{0, 0, 32768, 32767, 0xFF00, 0x2000, 0x2000}, {0, 1, 32768, 32767, 0, 0, 0}}},
        {"PaletteRecordHoldsForTheRestOfTheFile",
         [] {
             // The two colours replace entries 0 and 1 and serve formats 0 and 1 alike. Index 2
             // lies past the palette and still gives table B's own colour.
             return IldaWriter()
                 .Palette({{10, 20, 30}, {40, 50, 60}})
                 .Frame(1, {{0, 0, 0, 1}})
                 .Frame(0, {{0, 0, 0, 0}})
                 .Frame(1, {{0, 0, 0, 2}});
         },
         Destination::kBoth,
         PaletteMode::kTableB,
         3,
         {},
         {{0, 0, 32768, 32767, 40 << 8, 50 << 8, 60 << 8},
          {1, 0, 32768, 32767, 10 << 8, 20 << 8, 30 << 8},
          {2, 0, 32768, 32767, 0xFF00, 0x2000, 0}}},
        {"PaletteOf256ColoursStopsAfterTheFramesBefore",
         [] {
             // The refused palette ends the reading, so the frame after it is lost although it is
             // well formed.
             return IldaWriter()
                 .Frame(1, Plain(2))
                 .Palette(std::vector<IldaRgb>(256))
                 .Frame(1, Plain(2));
         },
         Destination::kBoth,
         PaletteMode::kTableB,
         1,
         {kIldaBadPaletteMessage},
         {}},
        {"PaletteOfOneColourStops",
         [] {
             return IldaWriter().Palette({{1, 2, 3}}).Frame(1, Plain(2));
         },
         Destination::kBoth,
         PaletteMode::kTableB,
         0,
         {kIldaBadPaletteMessage},
         {}},
        {"TrueColourTableColoursTheNextFrameOnly",
         [] {
             // The second point is blanked, which wins over its table colour 4, 5, 6. The next
             // frame has no table before it, so index 0 gives table B's red again.
             return IldaWriter()
                 .TrueColourTable({{1, 2, 3}, {4, 5, 6}})
                 .Frame(1, {{0, 0, 0, 0}, {0, 0, 0, 0x4000}})
                 .Frame(1, {{0, 0, 0, 0}, {0, 0, 0, 0}});
         },
         Destination::kBoth,
         PaletteMode::kTableB,
         2,
         {},
         {{0, 0, 32768, 32767, 1 << 8, 2 << 8, 3 << 8},
          {0, 1, 32768, 32767, 0, 0, 0},
          {1, 0, 32768, 32767, 0xFF00, 0, 0}}},
        {"TrueColourTableOfAnotherCountStops",
         [] {
             // The table has two colours for a frame of three points. The first frame shows that
             // what was read before the mismatch stays.
             return IldaWriter()
                 .Frame(1, Plain(3))
                 .TrueColourTable({{1, 2, 3}, {4, 5, 6}})
                 .Frame(1, Plain(3));
         },
         Destination::kBoth,
         PaletteMode::kTableB,
         1,
         {kIldaTableMismatchMessage},
         {}},
        {"PaletteDropsAPendingTrueColourTable",
         [] {
             // One colour for three points would stop with the mismatch message if the table were
             // still pending; silence and the palette's colour show that it was dropped.
             return IldaWriter()
                 .TrueColourTable({{1, 2, 3}})
                 .Palette({{7, 7, 7}, {8, 8, 8}})
                 .Frame(1, Plain(3));
         },
         Destination::kBoth,
         PaletteMode::kTableB,
         1,
         {},
         {{0, 0, 32768, 32767, 7 << 8, 7 << 8, 7 << 8}}},
        {"TrueColourTableLongerThanTheWorkAreaStops",
         [] {
             // The raw bytes back up the stated length of 60,000, so the refusal comes from the
             // limit and not from the end of the file.
             return IldaWriter()
                 .TrueColourTable({{1, 2, 3}}, 1, 60000)
                 .Raw(std::vector<uint8_t>(60000));
         },
         Destination::kBoth,
         PaletteMode::kTableB,
         0,
         {"ILDA true-colour table: 60000 bytes, outside 4 to 50000!"},
         {}},
        {"TrueColourTableCountingMoreColoursThanItsBytesStops",
         [] {
             // The 7 bytes are a count of 4 and one colour of 3; a million colours must be refused
             // from the count, before any are read.
             return IldaWriter().TrueColourTable({{1, 2, 3}}, 1000000).Frame(1, Plain(1));
         },
         Destination::kBoth,
         PaletteMode::kTableB,
         0,
         {"ILDA true-colour table: 1000000 colours do not fit its 7 bytes!"},
         {}},
        {"Format4AtTheStartIsRefused",
         [] {
             // The header claims two points and 20 bytes follow for them, yet the reader stops at
             // the format code and does not go on to the good frame behind.
             return IldaWriter().Frame(4, {}, 2).Raw(std::vector<uint8_t>(20)).Frame(1, Plain(1));
         },
         Destination::kBoth,
         PaletteMode::kTableB,
         0,
         {kIldaUnknownFormatMessage},
         {}},
        {"UnknownCodeAfterFramesKeepsThem",
         [] { return IldaWriter().Frame(5, Plain(1)).Frame(9, {}, 0); },
         Destination::kBoth,
         PaletteMode::kTableB,
         1,
         {kIldaUnknownFormatMessage},
         {}},
        {"LeadingBytesAreSkippedInTwelveByteSteps",
         [] { return IldaWriter().Raw(std::vector<uint8_t>(24, 'x')).Frame(5, Plain(2)); },
         Destination::kBoth,
         PaletteMode::kTableB,
         1,
         {},
         {}},
        {"HeaderOffTheTwelveByteGridIsNeverFound",
         [] { return IldaWriter().Raw(std::vector<uint8_t>(5, 'x')).Frame(5, Plain(2)); },
         Destination::kBoth,
         PaletteMode::kTableB,
         0,
         {},
         {}},
        {"EndOfFileHeadersAddNoFrameAndReadingGoesOn",
         [] { return IldaWriter().Frame(1, Plain(2)).EndHeader().Frame(1, Plain(2)).EndHeader(); },
         Destination::kBoth,
         PaletteMode::kTableB,
         2,
         {},
         {}},
        {"FrameCutShortByTheEndIsDropped",
         [] { return IldaWriter().Frame(1, Plain(2)).Frame(5, Plain(4)).Cut(3); },
         Destination::kBoth,
         PaletteMode::kTableB,
         1,
         {},
         {}},
        {"FortyFramesForAnAnimationKeepThirtyTwo",
         [] {
             // Frame i has i + 1 points, so the last point of frame 31 is number 31 at X = 32768 +
             // 31. That proves the first 32 frames are kept and not the last 32.
             IldaWriter writer;
             for (int i = 0; i < 40; ++i) {
                 writer.Frame(1, Plain(1 + i));
             }
             return writer;
         },
         Destination::kAnimation,
         PaletteMode::kTableB,
         32,
         {kIldaTooManyFramesMessage},
         {{31, 31, 32768 + 31, 32767, 0xFF00, 0, 0}}},
        {"ShowFrameOverFiveThousandPointsStopsNamingFrameAndLimit",
         [] { return IldaWriter().Frame(5, Plain(3)).Frame(5, Plain(5001)).Frame(5, Plain(3)); },
         Destination::kShow,
         PaletteMode::kTableB,
         1,
         {LimitMessage(2, 5001, 5000)},
         {}},
        {"AnimationFrameBeyondTheWorkAreaStops",
         [] { return IldaWriter().Frame(1, Plain(8333)).Frame(0, Plain(6251)); },
         Destination::kAnimation,
         PaletteMode::kTableB,
         1,
         {LimitMessage(2, 6251, 6250)},
         {}},
    };
    // The local static is built on the first call and outlives it, so the returned reference stays
    // valid.
    return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in ReaderCase's namespace.
// Without it a failure would print the raw bytes of the row.
void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

class IldaReaderTable : public ::testing::TestWithParam<ReaderCase> {
  protected:
    // Uses EXPECT because a GoogleTest ASSERT needs a function returning void. After a failed save
    // the path is still returned, and the checks in the caller then fail too.
    std::string Write(const IldaWriter& writer) {
        const std::string path = (folder_.path() / "file.ild").string();
        EXPECT_TRUE(writer.Save(path));
        return path;
    }
    testing::ScratchFolder folder_;
};

TEST_P(IldaReaderTable, ShowTrackHoldsTheFramesCoded) {
    const ReaderCase& c = GetParam();
    if (c.destination == Destination::kAnimation) {
        GTEST_SKIP() << "animation only";
    }
    ShowTimeline timeline;
    timeline.frameRefs.push_back(0);  // an earlier load's frame must go
    timeline.startTimes.push_back(0);
    const IldaReport report = ReadIlda(timeline, Write(c.file()));
    EXPECT_EQ(report.messages, c.messages);
    // Must end the test when it fails, since the checks below index frames by the expected count.
    ASSERT_EQ(timeline.frameCount(), c.frames);
    std::vector<std::vector<LaserPoint>> frames;
    for (int32_t i = 0; i < timeline.frameCount(); ++i) {
        // The start time is the flag bit alone, with no time in it. The frame reference is then an
        // offset into timeline.memory, as used below.
        EXPECT_EQ(timeline.startTimes[static_cast<size_t>(i)], kInMemoryBit);
        FrameBlockView view;
        const uint64_t at = timeline.frameRefs[static_cast<size_t>(i)];
        // The view gets everything from the block's start to the end of memory, so it has to find
        // the block's own length from its header.
        ASSERT_TRUE(ViewFrameBlock(timeline.memory.data() + at, timeline.memory.size() - at, view));
        EXPECT_EQ(view.scanRate, 0);
        // Sized for the largest show frame, then cut to the decoded count, so that at() throws for
        // a point the frame does not have.
        std::vector<LaserPoint> points(kShowFramePoints);
        ASSERT_EQ(DecodeFrameBlock(view, points.data(), points.size()), view.pointCount);
        points.resize(static_cast<size_t>(view.pointCount));
        frames.push_back(points);
    }
    for (const PointCheck& p : c.points) {
        const LaserPoint& got =
            frames.at(static_cast<size_t>(p.frame)).at(static_cast<size_t>(p.point));
        // Comparing five values as one vector makes a failure show the whole point at once.
        EXPECT_EQ((std::vector<int>{got.x, got.y, got.red, got.green, got.blue}),
                  (std::vector<int>{p.x, p.y, p.red, p.green, p.blue}))
            << "frame " << p.frame << " point " << p.point;
    }
}

TEST_P(IldaReaderTable, AnimationHoldsTheFramesWhole) {
    const ReaderCase& c = GetParam();
    if (c.destination == Destination::kShow) {
        GTEST_SKIP() << "show only";
    }
    AnimationRecord record;
    const IldaReport report = ReadIlda(Write(c.file()), record, c.mode);
    EXPECT_EQ(report.messages, c.messages);
    ASSERT_EQ(record.frameCount, c.frames);
    for (const PointCheck& p : c.points) {
        const LaserPoint& got =
            record.frames.at(static_cast<size_t>(p.frame)).at(static_cast<size_t>(p.point));
        EXPECT_EQ((std::vector<int>{got.x, got.y, got.red, got.green, got.blue}),
                  (std::vector<int>{p.x, p.y, p.red, p.green, p.blue}))
            << "frame " << p.frame << " point " << p.point;
        // ILDA carries no values for the extra channels, so they and the spare field must be zero
        // and not left over.
        EXPECT_EQ((std::vector<int>{got.channel[0], got.channel[1], got.channel[2], got.channel[3],
                                    got.spare}),
                  (std::vector<int>(5, 0)));
    }
}

// The row's name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, IldaReaderTable, ::testing::ValuesIn(Cases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(IldaReader, MissingFileReadsNothingSilentlyAndEmptiesTheTrack) {
    ShowTimeline timeline;
    timeline.frameRefs.push_back(0);
    timeline.startTimes.push_back(0);
    for (const std::string path : {"", "/nonexistent/vorix/file.ild"}) {
        const IldaReport report = ReadIlda(timeline, path);
        EXPECT_FALSE(report.opened);
        EXPECT_TRUE(report.messages.empty());
        EXPECT_EQ(timeline.frameCount(), 0);
        AnimationRecord record;
        // A stale count that the read must reset even though no file opens.
        record.frameCount = 5;
        EXPECT_TRUE(ReadIlda(path, record, PaletteMode::kTableA).messages.empty());
        EXPECT_EQ(record.frameCount, 0);
    }
}

TEST(IldaReader, ReportCountsWhatTheFileHolds) {
    testing::ScratchFolder folder;
    const std::string path = (folder.path() / "count.ILDA").string();
    // The one-colour table stands right before a frame of one point; another count there would
    // stop the reading and change the totals.
    ASSERT_TRUE(IldaWriter()
                    .Palette({{1, 1, 1}, {2, 2, 2}})
                    .Frame(0, Plain(3))
                    .TrueColourTable({{1, 2, 3}})
                    .Frame(1, Plain(1))
                    .Frame(5, Plain(7))
                    .EndHeader()
                    .Save(path));
    ShowTimeline timeline;
    const IldaReport report = ReadIlda(timeline, path);
    EXPECT_TRUE(report.opened);
    EXPECT_EQ(report.frames, 3);
    // 3 + 1 + 7 points; palette and table colours do not count.
    EXPECT_EQ(report.points, 11);
    EXPECT_EQ(report.palettes, 1);
    EXPECT_EQ(report.trueColourTables, 1);
    // Indexed by format code. Format 1 has two, the frame and the end header, while the frame
    // count above leaves the end header out.
    EXPECT_EQ(report.headers, (std::array<int32_t, 6>{1, 2, 1, 1, 0, 1}));
}

}  // namespace
}  // namespace vorix::content
