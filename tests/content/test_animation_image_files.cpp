/*
 * Saves and loads animation images through real files in a scratch folder. SaveAnimationImage
 * writes the current whole-set layout, while LoadAnimationImage reads an older one that OlderImage
 * builds by hand, so the two are not each other's inverse. SaveSdImages writes one
 * single-animation image per position, and ShowSdImage reads the first frame back from such a
 * file, as ParseSdImage does from memory. The refusal tests spoil a good image in one place and
 * look for a telling part of the message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AnimationSetBuilder.h"
#include "ScratchFolder.h"
#include "content/AnimationImageFiles.h"

namespace vorix::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using content::AnimationSet;

// A file that cannot be opened gives an empty vector, so a comparison with the expected bytes
// fails without an exception.
Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    // The stream is a temporary, closed at the end of the statement, so the bytes are written out
    // before the tested code opens the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}
// Stores the low 16 bits, low byte first, and grows the vector with zeros when the place lies past
// its end.
void Put16(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 2) {
        b.resize(at + 2);
    }
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// The older layout: two animations; the first has two frames (one point, two points), the
// second one frame of one point. Points are packed as 12/24 with 7-bit colours.
Bytes OlderImage() {
    // This layout has a 6-byte header, with the count at 4, and no palette or settings; the
    // animation table follows at once.
    Bytes b(6 + 2 * 14);
    Put16(b, 4, 2);
    // entry 0 at 6: DMX 0, 2 frames, divider 2800, 40 ms, flags 1, frame table at 34;
    // entry 1 at 20: frame table at 52
    const uint32_t e0[] = {0, 2, 2800, 40, 1};
    const uint32_t e1[] = {127, 1, 466, 5, 0x0C};
    // The five 16-bit fields fill the first 10 bytes of an entry; the 32-bit frame table offset
    // comes after them, at 6 + 10 = 16 and 20 + 10 = 30.
    for (int i = 0; i < 5; ++i) {
        Put16(b, 6 + 2 * static_cast<size_t>(i), e0[i]);
        Put16(b, 20 + 2 * static_cast<size_t>(i), e1[i]);
    }
    Put32(b, 16, 34);
    Put32(b, 30, 52);
    // frame tables, then the points from 58 to 82
    Put16(b, 34, 1);
    Put32(b, 36, 58);
    Put16(b, 40, 2);
    Put32(b, 42, 64);
    // The first frame table ends at 46. Six zero bytes follow it, so the second table at 52 can
    // only be found through its offset.
    b.resize(52);
    Put16(b, 52, 1);
    Put32(b, 54, 76);
    const Bytes points = {0xFF, 0x23, 0x1F, 0x7F, 0x00, 0x40,   // frame 0
                          0x01, 0xBC, 0xA0, 0x01, 0x02, 0x03,   // frame 1
                          0x00, 0x00, 0x00, 0xFF, 0x80, 0x00,   //
                          0x00, 0x08, 0x80, 0x10, 0x20, 0x30};  // animation 1
    b.insert(b.end(), points.begin(), points.end());
    return b;
}

class AnimationImageFilesTest : public ::testing::Test {
  protected:
    // A failed assertion here keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(folder_.ok()); }
    std::filesystem::path Path(const std::string& name) const { return folder_.path() / name; }
    // Three animations, the middle one in 8/8 bit.
    static void ThreeAnimations(AnimationSet& set) {
        BuiltAnimation a;
        a.frames = {{Point(0x1230, 0x4560, 0xFF00, 0, 0x1000), Point(0, 0xFFF0, 0, 0, 0)}};
        BuiltAnimation b;
        b.frames = {{Point(0xFFF0, 0, 0, 0xFF00, 0)}, {Point(0x8000, 0x8000, 0, 0, 0xFF00)}};
        b.flags = 3 << 2;
        FillSet(set, {a, b, a});
    }
    ScratchFolder folder_;
};

TEST_F(AnimationImageFilesTest, SaveToFileWritesTheWholeImageOrNothing) {
    AnimationSet set;
    ThreeAnimations(set);
    const std::string path = Path("show.set").string();
    const content::ImageFileResult saved = content::SaveAnimationImage(set, path);
    EXPECT_TRUE(saved.done);
    EXPECT_EQ(saved.message, "");
    const Bytes written = content::BuildAnimationImage(set, content::kWholeSet).bytes;
    EXPECT_EQ(ReadBytes(path), written);

    BuiltAnimation big;
    // The points alone would fit, but with 896 + 14 + 192 bytes around them the image has 262,222,
    // over the file limit of 262,144.
    big.frames.assign(32, std::vector<LaserPoint>(1360, LaserPoint{}));  // 261,120 point bytes
    FillSet(set, {big});
    const content::ImageFileResult refused = content::SaveAnimationImage(set, path);
    EXPECT_FALSE(refused.done);
    EXPECT_NE(refused.message.find("262144"), std::string::npos) << refused.message;
    EXPECT_EQ(ReadBytes(path), written) << "the earlier file stays";
}

TEST_F(AnimationImageFilesTest, LoadFromFileReplacesTheSetWithTheOlderLayout) {
    AnimationSet set;
    ThreeAnimations(set);
    WriteBytes(Path("old.set"), OlderImage());
    const content::ImageFileResult loaded =
        content::LoadAnimationImage(set, Path("old.set").string());
    ASSERT_TRUE(loaded.done) << loaded.message;
    ASSERT_EQ(set.count(), 2);
    EXPECT_EQ(set.RecordAt(0), 0);
    EXPECT_EQ(set.RecordAt(1), 1);
    EXPECT_EQ(set.record(2).frameCount, 0) << "the others are freed";
    // 1 + 2 points in the first animation and 1 in the second.
    EXPECT_EQ(set.totalPoints(), 4);

    const content::AnimationRecord& first = set.record(0);
    EXPECT_EQ(first.frameCount, 2);
    // 28000000 / 2800 / 1000 = 10.
    EXPECT_EQ(first.scanSpeed, 10);
    EXPECT_EQ(first.frameTime, 40);
    EXPECT_EQ(first.flags, 1);
    EXPECT_EQ(first.dmxValue, 0);
    const LaserPoint& p = first.frames[0][0];
    // The 12-bit coordinates return to the top of 16 bits: FF 23 1F is x 0xFFF and y 0x123, hence
    // 0xFFF0 and 0x1230.
    EXPECT_EQ(p.x, 0xFFF0);
    EXPECT_EQ(p.y, 0x1230);
    EXPECT_EQ(p.red, 0xFE00) << "7-bit colours shifted left by 9";
    EXPECT_EQ(p.green, 0);
    EXPECT_EQ(p.blue, 0x8000);
    EXPECT_EQ(first.frames[1][1].red, 0xFE00) << "0xFF << 9 kept to 16 bits";
    EXPECT_EQ(first.frames[1][1].green, 0x0000) << "0x80 << 9 kept to 16 bits";
    const content::AnimationRecord& second = set.record(1);
    EXPECT_EQ(second.scanSpeed, 60) << "28000000 / 466 / 1000";
    EXPECT_EQ(second.dmxValue, 127);
    // The flags name resolution 3, yet this layout's points are read as 6 bytes whatever the flags
    // say.
    EXPECT_EQ(second.flags, 0x0C);
    EXPECT_EQ(second.frames[0][0].x, 0);
    // The bytes 00 08 80 hold y's low byte 08 and high nibble 8: 0x808, shifted to 0x8080.
    EXPECT_EQ(second.frames[0][0].y, 0x8080);
}

TEST_F(AnimationImageFilesTest, LoadFromFileRefusesWhatItCannotTrust) {
    struct Case {
        const char* name;
        // Edits a fresh copy of the good image in place; the lambdas capture nothing, so they
        // convert to this pointer.
        void (*spoil)(Bytes&);
        const char* says;
    };
    // The good image has 82 bytes. Offset 77 leaves 5 where a 6-byte entry or point is needed, so
    // those cases miss by one byte. 0xFFFFFFFE plus 12 point bytes would wrap to 10 in 32 bits and
    // seem to fit. Divider 28001 would give a scan speed of 0. Frames are numbered from 1 in the
    // messages.
    const Case cases[] = {
        {"a device image of Save to file", [](Bytes& b) { Put32(b, 0, 0x12340001); },
         "Save to file"},
        {"65 animations", [](Bytes& b) { Put16(b, 4, 65); }, "65 animations"},
        {"no animation", [](Bytes& b) { Put16(b, 4, 0); }, "0 animations"},
        {"33 frames", [](Bytes& b) { Put16(b, 22, 33); }, "33 frames"},
        {"divider 0", [](Bytes& b) { Put16(b, 24, 0); }, "divider 0"},
        {"divider 28001", [](Bytes& b) { Put16(b, 24, 28001); }, "divider 28001"},
        {"table past the end", [](Bytes& b) { b.resize(20); }, "animation table"},
        {"frame table past the end", [](Bytes& b) { Put32(b, 30, 77); }, "frame table"},
        {"points past the end", [](Bytes& b) { Put32(b, 54, 77); }, "points of frame 1"},
        {"a huge point count", [](Bytes& b) { Put16(b, 52, 0xFFFF); }, "points of frame 1"},
        {"offset near 4 GiB", [](Bytes& b) { Put32(b, 42, 0xFFFFFFFE); }, "points of frame 2"},
        {"too short", [](Bytes& b) { b.resize(5); }, "too short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = OlderImage();
        c.spoil(bytes);
        WriteBytes(Path("bad.set"), bytes);
        // Some cases spoil only the second animation, so the file has to be checked to its end
        // before the set is touched.
        AnimationSet set;
        ThreeAnimations(set);
        const content::ImageFileResult result =
            content::LoadAnimationImage(set, Path("bad.set").string());
        EXPECT_FALSE(result.done);
        EXPECT_NE(result.message.find(c.says), std::string::npos) << result.message;
        EXPECT_EQ(set.count(), 3) << "the set unchanged";
        EXPECT_EQ(set.record(1).frameCount, 2);
    }
    AnimationSet set;
    const content::ImageFileResult missing =
        content::LoadAnimationImage(set, Path("missing.set").string());
    EXPECT_FALSE(missing.done);
    EXPECT_EQ(missing.message, "") << "a file that cannot be opened ends silently";
}

TEST_F(AnimationImageFilesTest, SaveSdCardWritesOneImagePerPositionIntoTheFolder) {
    AnimationSet set;
    ThreeAnimations(set);
    const content::SdImagesResult result = content::SaveSdImages(set, folder_.path().string());
    EXPECT_EQ(result.refusal, "");
    ASSERT_EQ(result.written.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // File names are the zero-based position in three digits, without an extension.
        const std::filesystem::path file = Path(k == 0 ? "000" : k == 1 ? "001" : "002");
        EXPECT_EQ(result.written[static_cast<size_t>(k)], file.string());
        EXPECT_EQ(ReadBytes(file), content::BuildAnimationImage(set, k).bytes);
    }
    EXPECT_FALSE(std::filesystem::exists(Path("003")));
}

TEST_F(AnimationImageFilesTest, SaveSdCardRefusesAnOversizedAnimationAndWritesNothing) {
    AnimationSet set;
    BuiltAnimation small;
    small.frames = {{LaserPoint{}}};
    BuiltAnimation big;
    big.frames.assign(2, std::vector<LaserPoint>(1710, LaserPoint{}));  // 20,520 + 18 + 14 + 12
    FillSet(set, {small, big});
    const content::SdImagesResult result = content::SaveSdImages(set, folder_.path().string());
    EXPECT_TRUE(result.written.empty());
    // The message counts animations from 1 but quotes the source name, which counts from 0. 20,564
    // is 84 bytes over the limit of 20,480.
    EXPECT_NE(result.refusal.find("Animation 2 (anim1.ild) needs 20564 bytes"), std::string::npos)
        << result.refusal;
    EXPECT_NE(result.refusal.find("20480"), std::string::npos);
    // The first animation would fit by itself; its absence shows that sizes are checked before the
    // first file is written.
    EXPECT_FALSE(std::filesystem::exists(Path("000")));
}

TEST_F(AnimationImageFilesTest, LoadSdCardReadsFrameZeroOfTheFirstAnimation) {
    AnimationSet set;
    ThreeAnimations(set);
    set.MoveAnimation(1, 0);  // the 8/8-bit animation first: an SD image is 12/24 bit anyway
    ASSERT_TRUE(content::SaveSdImages(set, folder_.path().string()).refusal.empty());
    const content::SdImageFrame frame = content::ShowSdImage(Path("000").string());
    ASSERT_TRUE(frame.read) << frame.refusal;
    ASSERT_EQ(frame.points.size(), 1u);
    // 8-bit coordinates would have come back as 0xFF00, so the low nibble shows that 12 bits were
    // stored.
    EXPECT_EQ(frame.points[0].x, 0xFFF0);
    EXPECT_EQ(frame.points[0].y, 0);
    // Colours here are whole high bytes, restored by a shift of 8, not the 9 of the older layout.
    EXPECT_EQ(frame.points[0].green, 0xFF00);
    EXPECT_FALSE(content::ShowSdImage(Path("none").string()).read);
}

TEST_F(AnimationImageFilesTest, LoadSdCardRefusesHostileImages) {
    AnimationSet set;
    ThreeAnimations(set);
    // 18 header + 14 animation entry + 6 frame entry = 38, then 2 x 6 point bytes up to 50.
    const Bytes good = content::BuildAnimationImage(set, 0).bytes;  // 2 points, at 38
    ASSERT_EQ(good.size(), 50u);
    struct Case {
        const char* name;
        void (*spoil)(Bytes&);
        const char* says;
    };
    // The limits are missed narrowly: a table at 40 would end at 54, a frame entry at 46 would end
    // at 52, and 3 points from 38 would end at 56, each past 50.
    const Case cases[] = {
        {"over 20480 bytes", [](Bytes& b) { b.resize(20481); }, "20481 bytes"},
        {"no magic", [](Bytes& b) { b[3] = 0; }, "not an SD card"},
        {"shorter than a header", [](Bytes& b) { b.resize(17); }, "not an SD card"},
        {"no animation", [](Bytes& b) { Put16(b, 16, 0); }, "no animation table"},
        {"table past the end", [](Bytes& b) { Put32(b, 12, 40); }, "no animation table"},
        {"no frame", [](Bytes& b) { Put16(b, 20, 0); }, "no frame"},
        {"frame table past the end", [](Bytes& b) { Put32(b, 28, 46); }, "no frame"},
        {"points past the end", [](Bytes& b) { Put16(b, 32, 3); }, "past the end"},
        {"points far past the end", [](Bytes& b) { Put32(b, 34, 0xFFFFFFF0); }, "past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        c.spoil(bytes);
        // Parsed straight from memory; a refusal must also leave no points behind.
        const content::SdImageFrame frame = content::ParseSdImage(bytes.data(), bytes.size());
        EXPECT_FALSE(frame.read);
        EXPECT_TRUE(frame.points.empty());
        EXPECT_NE(frame.refusal.find(c.says), std::string::npos) << frame.refusal;
    }
    // The message gives 20481, not 30000: reading stops one byte past the limit, enough to know
    // the file is too big.
    WriteBytes(Path("big"), Bytes(30000, 0));
    EXPECT_NE(content::ShowSdImage(Path("big").string()).refusal.find("20481"), std::string::npos)
        << "read no further than the limit";
}

}  // namespace
}  // namespace vorix::testing
