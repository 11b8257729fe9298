// "Convert": a hand-built .VXS file becomes an SdFrameShow byte for byte; the refusals leave
// nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "ScratchFolder.h"
#include "content/SdFrameShow.h"
#include "devicelink/PointCompression.h"
#include "support/VxsWriter.h"

namespace vorix::content {
namespace {

using ::vorix::testing::VxsFrameSpec;
using ::vorix::testing::VxsWriter;

LaserPoint Point(uint16_t x, uint16_t y, uint16_t red, uint16_t green, uint16_t blue,
                 uint16_t intensity = 0) {
    LaserPoint p;
    p.x = x;
    p.y = y;
    p.red = red;
    p.green = green;
    p.blue = blue;
    p.channel[0] = intensity;
    p.channel[1] = intensity;
    p.channel[2] = intensity;
    return p;
}

// Packs with the compression of a first-generation device and notes what it was asked.
class RecordingPacker final : public SdShowPointPacker {
  public:
    bool Pack(const LaserPoint* points, uint32_t count, uint32_t pointsPerSecond,
              CompressedFrame& out) override {
        if (!device) {
            return false;
        }
        rates.push_back(pointsPerSecond);
        for (uint32_t i = 0; i < count; ++i) {
            for (const uint16_t channel : points[i].channel) {
                channelsSeen |= channel;
            }
        }
        CompressPointsFor(CompressionTarget{1, -1}, points, out, count, pointsPerSecond,
                          kCompressDeltaOrFull);
        return true;
    }
    bool device = true;
    std::vector<uint32_t> rates;
    uint16_t channelsSeen = 0;
};

class MemorySink final : public SdShowSink {
  public:
    bool Append(const uint8_t* bytes, size_t count) override {
        data.insert(data.end(), bytes, bytes + count);
        return true;
    }
    bool Patch(uint64_t offset, const uint8_t* bytes, size_t count) override {
        if (offset + count > data.size()) {
            return false;
        }
        std::copy_n(bytes, count, data.begin() + static_cast<long>(offset));
        return true;
    }
    std::vector<uint8_t> data;
};

SdShowConversion Convert(const std::vector<uint8_t>& vxs, SdShowPointPacker& packer,
                         MemorySink& sink, const SdShowProgress& progress = {}) {
    return ConvertVxsToSdShow(
        vxs.size(),
        [&vxs](uint64_t offset, uint8_t* to, size_t bytes) {
            if (offset > vxs.size() || bytes > vxs.size() - offset) {
                return false;
            }
            std::copy_n(vxs.begin() + static_cast<long>(offset), bytes, to);
            return true;
        },
        packer, sink, progress);
}

// Five frames: 0 ms, 10 ms (same slot as the first: skipped), 20 ms, then after a gap 100 ms
// and 101 ms (the slot clock catches up one slot per frame, so both are taken). Intensity is
// set everywhere and must not reach the packer. Only the first frame's rate counts.
std::vector<uint8_t> HandBuiltVxs() {
    VxsWriter vxs;
    vxs.Add({{Point(0xFFFF, 0xFFFF, 0xFFFF, 0x0000, 0x8000, 0xFFFF)}, 20000, 0});
    vxs.Add({{Point(0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0xFFFF)}, 20000, 10});
    vxs.Add({{Point(0x8000, 0x0000, 0, 0, 0, 0x1234), Point(0x8000, 0x0000, 0, 0, 0, 0x1234)},
             30000,
             20});
    vxs.Add({{Point(0x0000, 0x0000, 0x0200, 0x0400, 0x0600, 0xFFFF)}, 20000, 100});
    vxs.Add({{Point(0xFFFF, 0xFFFF, 0, 0, 0, 0xFFFF)}, 20000, 101});
    return vxs.Bytes();
}

const std::vector<uint8_t> kHandBuiltShow = {
    0x01, 0x00, 0x21, 0x43,  // 0 magic
    0x04, 0x00,              // 4 records
    0x78, 0x05,              // 6 divider 28,000,000 / 20,000 = 1,400
    0x14, 0x00,              // 8 frame period 20 ms
    0x00, 0x00,              // 10
    // record at 12: the frame of 0 ms, one point, full form (7 bytes beat 8 in delta form)
    0x4A, 0x00, 0x00, 0x00,  // previous: the last record, 74
    0x20, 0x00, 0x00, 0x00,  // next: 12 + 12 + 8 = 32
    0x01, 0x00,              // points
    0x00, 0x00,              // form 0 full
    0x00, 0x00, 0x00,        // X' = Y' = 0
    0x7F, 0x00, 0x40,        // red 0xFF00 / 512, green, blue 0x8000 / 512
    0x00,                    // intensity: zeroed
    0x00,                    // padding to even
    // record at 32: the frame of 20 ms, two equal points in delta form
    0x0C, 0x00, 0x00, 0x00,  // previous 12
    0x36, 0x00, 0x00, 0x00,  // next 32 + 12 + 10 = 54
    0x02, 0x00,              // points
    0x01, 0x00,              // form 1 delta
    0x3F,                    // flags: absolute position, red, green, blue, intensity
    0xFF, 0xFF, 0xF7,        // X' = 0x7FF, Y' = 0xFFF
    0x00, 0x00, 0x00, 0x00,  // red, green, blue, intensity (0x1234 zeroed)
    0x00, 0x00,              // flags: dx follows, no colours; dx 0
    // record at 54: the frame of 100 ms
    0x20, 0x00, 0x00, 0x00,  // previous 32
    0x4A, 0x00, 0x00, 0x00,  // next 74
    0x01, 0x00, 0x00, 0x00,  // one point, full form
    0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x00, 0x00,
    // record at 74: the frame of 101 ms
    0x36, 0x00, 0x00, 0x00,  // previous 54
    0x5E, 0x00, 0x00, 0x00,  // next: the end record, 94
    0x01, 0x00, 0x00, 0x00,  // one point, full form
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // end record at 94
    0x20, 0x00, 0x00, 0x00,  // the second record, 32
    0x0C, 0x00, 0x00, 0x00,  // 12
};

TEST(SdFrameShow, HandBuiltVxsBecomesTheShowByteForByte) {
    RecordingPacker packer;
    MemorySink sink;
    std::vector<std::pair<size_t, size_t>> progress;
    const SdShowConversion result =
        Convert(HandBuiltVxs(), packer, sink,
                [&progress](size_t done, size_t frames) { progress.emplace_back(done, frames); });
    ASSERT_EQ(result.outcome, SdShowOutcome::kConverted) << result.message;
    EXPECT_EQ(progress, (std::vector<std::pair<size_t, size_t>>{{1, 5}, {3, 5}, {4, 5}, {5, 5}}));
    EXPECT_EQ(sink.data, kHandBuiltShow);
    EXPECT_EQ(result.records, 4u);
    EXPECT_EQ(result.pointRate, 20000);
    EXPECT_EQ(result.bytes, kHandBuiltShow.size());
    EXPECT_EQ(packer.rates, std::vector<uint32_t>(4, 20000)) << "every frame at the first's rate";
    EXPECT_EQ(packer.channelsSeen, 0) << "intensity and user colours are zeroed";
}

TEST(SdFrameShow, ARecordOfOddLengthIsPaddedAndAOneRecordShowClosesOnItself) {
    VxsWriter vxs(1);
    vxs.Add({{Point(0xFFFF, 0xFFFF, 0xFFFF, 0x0000, 0x8000)}, 28000000, 0});
    RecordingPacker packer;
    MemorySink sink;
    ASSERT_EQ(Convert(vxs.Bytes(), packer, sink).outcome, SdShowOutcome::kConverted);
    const std::vector<uint8_t> expected = {
        0x01, 0x00, 0x21, 0x43, 0x01, 0x00,  // magic, one record
        0x01, 0x00, 0x14, 0x00, 0x00, 0x00,  // divider 1, 20 ms, 0
        0x0C, 0x00, 0x00, 0x00,              // previous: itself
        0x20, 0x00, 0x00, 0x00,              // next: the end record at 32
        0x01, 0x00, 0x00, 0x00,              // one point, full form
        0x00, 0x00, 0x00, 0x7F, 0x00, 0x40, 0x00, 0x00,
        0x20, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00,  // end: the "second" record at 32, 12
    };
    EXPECT_EQ(sink.data, expected);
}

// A .VXS of count empty frames, one every 20 ms, the first at rate.
std::vector<uint8_t> EmptyFrames(int count, int32_t rate) {
    VxsWriter vxs;
    for (int i = 0; i < count; ++i) {
        vxs.Add({{}, i == 0 ? rate : 20000, static_cast<uint32_t>(20 * i)});
    }
    return vxs.Bytes();
}

struct RefusalCase {
    const char* name;
    std::vector<uint8_t> vxs;
    bool device;
    SdShowOutcome outcome;
    std::string message;
};

std::vector<RefusalCase> RefusalCases() {
    std::vector<RefusalCase> cases;
    cases.push_back({"first frame's rate 0", EmptyFrames(3, 0), true, SdShowOutcome::kBadPointRate,
                     "The first frame's point rate is 0 points per second; an SD frame show "
                     "plays 428 to 28000000 points per second. Nothing converted."});
    cases.push_back({"divider beyond 16 bits", EmptyFrames(1, 427), true,
                     SdShowOutcome::kBadPointRate,
                     "The first frame's point rate is 427 points per second; an SD frame show "
                     "plays 428 to 28000000 points per second. Nothing converted."});
    cases.push_back({"no frames", EmptyFrames(0, 0), true, SdShowOutcome::kNoFrames,
                     "The frame file has no frames; nothing converted."});
    cases.push_back({"65,536 records", EmptyFrames(65536, 20000), true,
                     SdShowOutcome::kTooManyRecords,
                     "The show needs 65536 frame records, more than the 65535 an SD frame show "
                     "holds; nothing converted."});
    std::vector<uint8_t> version3 = EmptyFrames(2, 20000);
    version3[4] = 3;
    cases.push_back({"version 3", version3, true, SdShowOutcome::kNotAFrameFile,
                     "The file is not a frame file of version 1 or 2; nothing converted."});
    std::vector<uint8_t> shortIndex = EmptyFrames(2, 20000);
    shortIndex.resize(shortIndex.size() - 1);
    cases.push_back({"index cut short", shortIndex, true, SdShowOutcome::kDamaged,
                     "The frame file is damaged (frame index longer than the file); nothing "
                     "converted."});
    VxsWriter hostile;
    hostile.Add({{Point(1, 2, 3, 4, 5)}, 20000, 0});
    std::vector<uint8_t> lying = hostile.Bytes();
    lying[20] = 0xFF;  // the block's point count: 255 points in 11 coded bytes
    cases.push_back({"points beyond the block", lying, true, SdShowOutcome::kDamaged,
                     "The frame file is damaged (the points of frame 1 do not decode); nothing "
                     "converted."});
    lying[22] = 0x01;  // 65,791 points
    cases.push_back({"too many points", lying, true, SdShowOutcome::kDamaged,
                     "The frame file is damaged (frame 1 has 65791 points, more than 10000); "
                     "nothing converted."});
    cases.push_back({"no device", EmptyFrames(2, 20000), false, SdShowOutcome::kNoDevice,
                     "No device selected: the points are packed for the selected device. "
                     "Nothing converted."});
    return cases;
}

TEST(SdFrameShow, UnconvertibleFilesEndWithAMessage) {
    for (const RefusalCase& c : RefusalCases()) {
        SCOPED_TRACE(c.name);
        RecordingPacker packer;
        packer.device = c.device;
        MemorySink sink;
        const SdShowConversion result = Convert(c.vxs, packer, sink);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.records, 0u);
    }
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(VxsWriter::Save(path.string(), bytes));
}

TEST(SdFrameShow, TheFileIsReplacedOnlyByAWholeShow) {
    testing::ScratchFolder folder;
    const auto vxs = folder.path() / kSdShowInputFile;
    const auto sfs = folder.path() / kSdShowOutputFile;
    const std::vector<uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    RecordingPacker packer;

    // Each refusal: the earlier show stays as it was and no temporary is left behind.
    for (RefusalCase& c : RefusalCases()) {
        SCOPED_TRACE(c.name);
        WriteAll(vxs, c.vxs);
        WriteAll(sfs, earlier);
        packer.device = c.device;
        EXPECT_EQ(ConvertToSdShow(vxs.string(), sfs.string(), packer).outcome, c.outcome);
        EXPECT_EQ(ReadAll(sfs), earlier);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
    }
    packer.device = true;
    std::filesystem::remove(vxs);
    const SdShowConversion missing = ConvertToSdShow(vxs.string(), sfs.string(), packer);
    EXPECT_EQ(missing.outcome, SdShowOutcome::kNoInput);
    EXPECT_EQ(missing.message,
              "Cannot open the frame file " + vxs.string() + "; nothing converted.");
    EXPECT_EQ(ReadAll(sfs), earlier);

    WriteAll(vxs, HandBuiltVxs());
    const SdShowConversion done = ConvertToSdShow(vxs.string(), sfs.string(), packer);
    ASSERT_EQ(done.outcome, SdShowOutcome::kConverted) << done.message;
    EXPECT_EQ(ReadAll(sfs), kHandBuiltShow);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);

    const auto unwritable = folder.path() / "no-such-folder" / kSdShowOutputFile;
    EXPECT_EQ(ConvertToSdShow(vxs.string(), unwritable.string(), packer).outcome,
              SdShowOutcome::kCannotWrite);
}

}  // namespace
}  // namespace vorix::content
