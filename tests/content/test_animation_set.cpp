/*
 * Checks a set that reaches its animations in two steps: positions form an unbroken run from 0,
 * and each position names one of 64 records that hold the frames and settings. Edits change the
 * run while the record contents stay where they are, so most checks compare the tags found through
 * positions with the record numbers behind them. The tags come from small ILDA files written into
 * a scratch folder before each test. The configuration tests reuse that folder, because the
 * animation names in a configuration file are resolved relative to the file itself.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "content/AnimationConfig.h"
#include "content/AnimationSet.h"
#include "platform/IniFile.h"
#include "support/TaggedIlda.h"

namespace vorix::testing {
namespace {

using content::AnimationSet;
using content::PaletteMode;

// The files "tag0.ild".."tag5.ild" with 1..6 frames of 3 points.
class AnimationSetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ok());
        for (int tag = 0; tag < 6; ++tag) {
            files_.push_back(WriteTaggedIlda(folder_.path(), "tag" + std::to_string(tag) + ".ild",
                                             tag, tag + 1, 3));
        }
    }
    // The tags of the animations in order.
    static std::vector<int> Tags(const AnimationSet& set) {
        // The tag is read from the first point of the first frame, so every position in the run
        // must hold an animation with at least one point. A record made from a missing file has
        // none and can't be passed through here.
        std::vector<int> tags;
        for (int p = 0; p < set.count(); ++p) {
            tags.push_back(TagOfFirstX(set.AnimationAt(p)->frames[0][0].x));
        }
        return tags;
    }
    // Together with Tags this tells a change of order from a change of storage: after a move both
    // lists change alike, after a delete and an add the same record number can carry another tag.
    static std::vector<int> Records(const AnimationSet& set) {
        std::vector<int> records;
        for (int p = 0; p < set.count(); ++p) {
            records.push_back(set.RecordAt(p));
        }
        return records;
    }
    // Adds the files of the tags at the end, in order.
    void Fill(AnimationSet& set, std::vector<int> tags) {
        // Passing the current count as the position appends. In a new set the records are handed
        // out from 0 upwards, so the n-th file added lands in record n, which the expected record
        // lists rely on.
        for (int tag : tags) {
            set.AddAnimation(set.count(), files_[static_cast<size_t>(tag)], PaletteMode::kTableA);
        }
    }

    ScratchFolder folder_;
    std::vector<std::string> files_;
};

// Each case starts from a new set, applies one edit and compares the whole order afterwards. The
// edits that return a position check it inside their own lambda, since the loop sees only the
// resulting set.
TEST_F(AnimationSetTest, OrderEditsKeepTheRunUnbrokenAndEveryRecordOnce) {
    struct Case {
        const char* name;
        std::vector<int> start;  // tags added in order
        std::function<void(AnimationSet&, const std::vector<std::string>&)> edit;
        std::vector<int> tags;
        std::vector<int> records;
    };
    const Case cases[] = {
        {"add at position 0 of three",
         {0, 1, 2},
         [](AnimationSet& s, const auto& f) { s.AddAnimation(0, f[3], PaletteMode::kTableA); },
         {3, 0, 1, 2},
         {3, 0, 1, 2}},
        {"add beyond the end appends",
         {0, 1},
         [](AnimationSet& s, const auto& f) { s.AddAnimation(9, f[2], PaletteMode::kTableA); },
         {0, 1, 2},
         {0, 1, 2}},
        {"delete 1 of three, then add: the freed record is reused",
         {0, 1, 2},
         [](AnimationSet& s, const auto& f) {
             // Deleting position 1 frees record 1 and closes the gap, leaving records 0 and 2. The
             // add then takes record 1 again, so the records read 0, 1, 2 while the tags read 0,
             // 4, 2.
             s.DeleteAnimation(1);
             s.AddAnimation(1, f[4], PaletteMode::kTableA);
         },
         {0, 4, 2},
         {0, 1, 2}},
        {"delete the last",
         {0, 1, 2},
         [](AnimationSet& s, const auto&) { s.DeleteAnimation(2); },
         {0, 1},
         {0, 1}},
        {"delete outside the run does nothing",
         {0, 1},
         [](AnimationSet& s, const auto&) { s.DeleteAnimation(2); },
         {0, 1},
         {0, 1}},
        {"move 0 to target 10 in four ends at 3",
         {0, 1, 2, 3},
         [](AnimationSet& s, const auto&) { EXPECT_EQ(s.MoveAnimation(0, 10), 3); },
         {1, 2, 3, 0},
         {1, 2, 3, 0}},
        {"move 3 to 1",
         {0, 1, 2, 3},
         [](AnimationSet& s, const auto&) { EXPECT_EQ(s.MoveAnimation(3, 1), 1); },
         {0, 3, 1, 2},
         {0, 3, 1, 2}},
        {"move in an empty set does nothing",
         {},
         [](AnimationSet& s, const auto&) {
             // With no animation there is no last position to limit the target to, so the move
             // answers with the free marker instead of a position.
             EXPECT_EQ(s.MoveAnimation(0, 1), content::kFreePosition);
         },
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimationSet set;
        Fill(set, c.start);
        c.edit(set, files_);
        EXPECT_EQ(Tags(set), c.tags);
        EXPECT_EQ(Records(set), c.records);
        // Positions past the run must hold the free marker, or a stale record number would outlive
        // a delete.
        for (int p = set.count(); p < content::kAnimationSlots; ++p) {
            EXPECT_EQ(set.RecordAt(p), content::kFreePosition);
        }
    }
}

TEST_F(AnimationSetTest, AFullSetTakesNoMoreAndAFreedRecordHoldsNothing) {
    AnimationSet set;
    // Every add goes to position 0 and pushes the earlier ones back, so record i ends at position
    // 63 - i. Position 5 therefore holds record 58, the one expected after the delete below.
    for (int i = 0; i < content::kAnimationSlots; ++i) {
        set.AddAnimation(0, files_[0], PaletteMode::kTableA);
    }
    EXPECT_TRUE(set.full());
    EXPECT_EQ(set.UnusedRecord(), content::kFreePosition);
    // This file has two frames of 3 points, so taking it would raise the total by 6. The total
    // staying at 192 shows that the refused add changed neither the run nor the points.
    set.AddAnimation(0, files_[1], PaletteMode::kTableA);
    EXPECT_EQ(set.count(), content::kAnimationSlots);
    EXPECT_EQ(set.totalPoints(), 64 * 3);

    set.DeleteAnimation(5);
    const int freed = set.UnusedRecord();
    EXPECT_EQ(freed, 58) << "position 5 held the record added sixth from last";
    EXPECT_EQ(set.record(freed).frameCount, 0);
    EXPECT_TRUE(set.record(freed).frames[0].empty());
    EXPECT_EQ(set.totalPoints(), 63 * 3);
}

TEST_F(AnimationSetTest, LoadingGivesTheDefaultsAndSettingsKeepTheHighFlagBits) {
    AnimationSet set;
    // The first add to an empty set uses record 0, so these values are what loading finds there.
    // Flags and scan speed must be replaced by defaults, while the palette mode must survive.
    set.record(0).paletteMode = 1;
    set.record(0).flags = 0xFFFF;
    set.record(0).scanSpeed = 33;
    const content::IldaReport report =
        set.AddAnimation(0, files_[2], PaletteMode::kTableA);  // 3 frames of 3 points
    EXPECT_TRUE(report.messages.empty());
    // The reference stays bound to record 0, so the later checks see what each call changes
    // without fetching the record again.
    const content::AnimationRecord& r = *set.AnimationAt(0);
    EXPECT_EQ(r.frameCount, 3);
    EXPECT_EQ(r.scanSpeed, 10);
    EXPECT_EQ(r.frameTime, 20);
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.totalPoints, 9);
    EXPECT_EQ(r.sourceFile, files_[2]);
    EXPECT_EQ(r.paletteMode, 1) << "loading keeps the record's palette mode";

    // The low six bits are clear here and the higher ones partly set. Ping-pong adds 0x1 and the
    // 12x8 resolution adds 2 << 2 = 0x8, giving 0xABC9 with the high bits untouched.
    set.record(0).flags = 0xABC0;
    set.StoreAnimationSettings(
        0, {55, 42, content::PlaybackMode::kPingPong, content::PointResolution::k12x8, 1});
    EXPECT_EQ(r.flags, 0xABC0 | 0x1 | 0x8);
    EXPECT_EQ(r.frameTime, 55);
    EXPECT_EQ(r.scanSpeed, 42);
    EXPECT_EQ(r.frameCount, 3) << "frames are not read again";

    // The run holds just position 0, so settings for position 1 must be dropped, not written to a
    // free record or to the last animation.
    set.StoreAnimationSettings(1, {1, 1, content::PlaybackMode::kCycle,
                                   content::PointResolution::k12x24, 0});  // outside the run
    EXPECT_EQ(r.frameTime, 55);

    const content::IldaReport missing =
        set.AddAnimation(1, (folder_.path() / "missing.ild").string(), PaletteMode::kTableA);
    EXPECT_EQ(set.count(), 2) << "a missing file gives a record with no frames";
    EXPECT_EQ(set.AnimationAt(1)->frameCount, 0);
    EXPECT_FALSE(missing.opened);
}

// A position past the end becomes the last one and a negative one becomes 0. An empty run also
// gives 0, which names no animation, so the result alone doesn't prove that one exists.
TEST(LimitedPosition, StaysInTheRun) {
    EXPECT_EQ(content::LimitedPosition(5, 3), 2);
    EXPECT_EQ(content::LimitedPosition(1, 3), 1);
    EXPECT_EQ(content::LimitedPosition(4, 0), 0);
    EXPECT_EQ(content::LimitedPosition(-1, 3), 0);
}

class AnimationConfigTest : public AnimationSetTest {
  protected:
    std::string Write(const std::string& text) {
        const std::string path = (folder_.path() / "set.acf").string();
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the path is returned. Binary mode keeps the line ends and control bytes as
        // given.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }
};

TEST_F(AnimationConfigTest, ARoundTripGivesTheSameSet) {
    AnimationSet set;
    Fill(set, {3, 0, 5});
    set.StoreAnimationSettings(
        1, {70, 25, content::PlaybackMode::kPingPong, content::PointResolution::k8x8, 1});
    set.StoreAnimationSettings(
        2, {5, 60, content::PlaybackMode::kCycle, content::PointResolution::k8x24, 0});
    const std::string path = (folder_.path() / "round.acf").string();
    ASSERT_TRUE(content::SaveAnimationConfig(set, path));

    AnimationSet loaded;
    // Four animations are loaded first, one more than the file holds, so that record 3 has old
    // frames which the load must free.
    Fill(loaded, {1, 1, 1, 1});  // replaced whole
    std::vector<int> progress;
    // The callback runs for sections without an animation too, which is why three animations still
    // give 64 steps.
    const auto messages =
        content::LoadAnimationConfig(loaded, path, PaletteMode::kTableA, [&](int done, int all) {
            EXPECT_EQ(all, 64);
            progress.push_back(done);
        });
    EXPECT_TRUE(messages.empty());
    // The progress bar moves once a section, up to all 64.
    std::vector<int> sections(64);
    std::iota(sections.begin(), sections.end(), 1);
    EXPECT_EQ(progress, sections);
    EXPECT_EQ(Tags(loaded), Tags(set));
    EXPECT_EQ(Records(loaded), (std::vector<int>{0, 1, 2})) << "section j loads into record j";
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const content::AnimationRecord& a = *set.AnimationAt(p);
        const content::AnimationRecord& b = *loaded.AnimationAt(p);
        EXPECT_EQ(b.frameCount, a.frameCount);
        EXPECT_EQ(b.scanSpeed, a.scanSpeed);
        EXPECT_EQ(b.frameTime, a.frameTime);
        EXPECT_EQ(b.flags, a.flags);
        EXPECT_EQ(b.paletteMode, a.paletteMode);
        EXPECT_EQ(b.sourceFile, a.sourceFile);
        EXPECT_EQ(b.totalPoints, a.totalPoints);
    }
    EXPECT_EQ(loaded.record(3).frameCount, 0) << "records the file leaves free are freed";
    EXPECT_EQ(loaded.totalPoints(), set.totalPoints());

    // Reading the saved file as plain INI text pins the key names and values, which a round trip
    // alone would miss if saving and loading changed together. An unused section keeps an empty
    // file name and has no scan speed key.
    const IniDocument document = IniDocument::Parse(IniFile(path).Text());
    EXPECT_EQ(*document.Find("Global", "Inifile_Version"), "1");
    EXPECT_EQ(*document.Find("Global", "Tool_Version"), "138");
    EXPECT_EQ(*document.Find("Animation_01", "Compression_Mode"), "3");
    EXPECT_EQ(*document.Find("Animation_01", "Playback_Mode"), "1");
    EXPECT_EQ(*document.Find("Animation_63", "ILDA_File"), "");
    EXPECT_EQ(document.Find("Animation_63", "Scan_Speed"), nullptr);
}

TEST_F(AnimationConfigTest, SectionsZeroAndTwoGiveTwoAnimationsFromRecordsZeroAndTwo) {
    // Section 1 names no file, so its record stays free even though it gives a scan speed. The run
    // closes over the gap: position 1 leads to record 2.
    const std::string path = Write(
        "[Global]\nInifile_Version=1\nTool_Version=138\n"
        "[Animation_00]\nILDA_File=tag4.ild\nScan_Speed=30\nTime_per_Frame=40\n"
        "Playback_Mode=1\nILDA_Load_Mode=1\nCompression_Mode=2\n"
        "[Animation_01]\nILDA_File=\nScan_Speed=12\n"
        "[Animation_02]\nILDA_File=sub\\TAG1.ILD\nScan_Speed=0\nTime_per_Frame=abc\n"
        "Playback_Mode=x\nCompression_Mode=1\n");
    std::filesystem::create_directory(folder_.path() / "sub");
    WriteTaggedIlda(folder_.path() / "sub", "tag1.ild", 1, 2, 3);

    AnimationSet set;
    content::LoadAnimationConfig(set, path, PaletteMode::kTableA);
    ASSERT_EQ(set.count(), 2);
    EXPECT_EQ(Records(set), (std::vector<int>{0, 2}));
    EXPECT_EQ(Tags(set), (std::vector<int>{4, 1}))
        << "names relative to the file, \"\\\" as \"/\", case-blind";
    const content::AnimationRecord& first = set.record(0);
    EXPECT_EQ(first.scanSpeed, 30);
    EXPECT_EQ(first.frameTime, 40);
    EXPECT_EQ(first.flags, 1 | 2 << 2);
    EXPECT_EQ(first.paletteMode, 1);
    const content::AnimationRecord& second = set.record(2);
    EXPECT_EQ(second.scanSpeed, 10) << "scan speed 0 keeps the default";
    EXPECT_EQ(second.frameTime, 20) << "not a number: the default";
    // The unreadable playback mode counts as 0, so just the resolution bits remain: 1 << 2 = 4.
    EXPECT_EQ(second.flags, 1 << 2);
    EXPECT_EQ(second.frameCount, 2);
}

TEST_F(AnimationConfigTest, GarbageGivesAnEmptySetAndFreesTheOldFrames) {
    AnimationSet set;
    Fill(set, {5, 5});
    // The header lacks its closing bracket, the key has no equals sign and the equals sign has no
    // key, so no section names a file.
    const std::string path = Write(std::string("\x01\x02[Animation_00\nILDA_File\n=\n", 27));
    content::LoadAnimationConfig(set, path, PaletteMode::kTableA);
    EXPECT_EQ(set.count(), 0);
    EXPECT_EQ(set.totalPoints(), 0);
    EXPECT_EQ(set.record(1).frameCount, 0);
}

}  // namespace
}  // namespace vorix::testing
