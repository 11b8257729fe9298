// The ILDA page's device-facing exports against simulated devices over loopback: "Convert"
// packs for the hardware of the device it names, and the preview output reaches the device and
// is darkened again by the untick.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "content/FrameOutputPort.h"
#include "content/PreviewOutput.h"
#include "content/SdFrameShow.h"
#include "devicelink/PointCompression.h"
#include "support/OpenedDevice.h"
#include "support/VxsWriter.h"

namespace vorix::content {
namespace {

using ::vorix::testing::OpenedDeviceTest;
using ::vorix::testing::VxsWriter;

// Packs for a fixed hardware kind and id without any open device, giving the reference bytes that
// the packer working through a device handle is compared with.
class TargetPacker final : public SdShowPointPacker {
  public:
    explicit TargetPacker(CompressionTarget target) : target_(target) {}
    bool Pack(const LaserPoint* points, uint32_t count, uint32_t pointsPerSecond,
              CompressedFrame& out) override {
        CompressPointsFor(target_, points, out, count, pointsPerSecond, kCompressDeltaOrFull);
        return true;
    }

  private:
    CompressionTarget target_;
};

// A circle of 40 coloured points with intensity, 25 frames a second for 2 seconds.
std::vector<uint8_t> CircleShow() {
    VxsWriter vxs;
    for (int f = 0; f < 50; ++f) {
        std::vector<LaserPoint> points(40);
        for (size_t i = 0; i < points.size(); ++i) {
            LaserPoint& p = points[i];
            // x steps through seven values and shifts by one step per frame. y grows by 0x700 per
            // point and wraps at 16 bits: point 27 gives 64768, point 28 would give 66560 and
            // becomes 1024. The casts make that wrap explicit.
            p.x = static_cast<uint16_t>(0x8000 + 0x3000 * ((i + f) % 7) / 7);
            p.y = static_cast<uint16_t>(0x4000 + 0x700 * i);
            p.red = static_cast<uint16_t>(0x1000 * (i % 16));
            p.green = 0xFFFF;
            // Blue depends on the frame number alone, so successive frames differ in colour as
            // well as in position.
            p.blue = static_cast<uint16_t>(0x0900 * f);
            p.channel[0] = p.channel[1] = p.channel[2] = 0xFFFF;
        }
        vxs.Add({points, 24000, static_cast<uint32_t>(40 * f)});
    }
    return vxs.Bytes();
}

// Stream buffer iterators take every byte, whitespace included, and the braces select the vector's
// range constructor. A file that can't be opened gives an empty vector.
std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Collects the converted show in memory, so that it can be compared byte for byte with the file
// written through the device's packer.
class MemorySink final : public SdShowSink {
  public:
    bool Append(const uint8_t* bytes, size_t count) override {
        data.insert(data.end(), bytes, bytes + count);
        return true;
    }
    // Overwrites bytes appended earlier and never grows the data, so the patched range must
    // already lie inside it.
    bool Patch(uint64_t offset, const uint8_t* bytes, size_t count) override {
        std::copy_n(bytes, count, data.begin() + static_cast<long>(offset));
        return true;
    }
    std::vector<uint8_t> data;
};

using IldaExportsOnDevice = OpenedDeviceTest;

TEST_F(IldaExportsOnDevice, ConvertPacksForTheHardwareOfTheDevice) {
    testing::ScratchFolder folder;
    const auto vxs = folder.path() / kSdShowInputFile;
    const std::vector<uint8_t> source = CircleShow();
    ASSERT_TRUE(VxsWriter::Save(vxs.string(), source));
    struct Case {
        uint8_t address;
        uint8_t hardwareKind;
        int32_t hardwareId;
    };
    // The second case differs from the first in the hardware kind alone and the third in the id
    // alone, so each comparison after the loop isolates one of the two.
    const Case cases[] = {{141, 1, 1}, {142, 2, 1}, {143, 1, 5}};
    std::vector<std::vector<uint8_t>> shows;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.address));
        devsim::SimDeviceConfig config = DeviceAt(c.address);
        config.hardwareKind = c.hardwareKind;
        config.hardwareId = c.hardwareId;
        const DeviceHandle device = ServeAndOpen(config, 0);
        ASSERT_NE(device, 0);

        const auto sfs = folder.path() / kSdShowOutputFile;
        // The packer keeps the handle for the rest of the pass and is used again after the device
        // is closed, to show that it depends on the open device.
        DeviceSlotPointPacker packer(device);
        const SdShowConversion result = ConvertToSdShow(vxs.string(), sfs.string(), packer);
        ASSERT_EQ(result.outcome, SdShowOutcome::kConverted) << result.message;
        EXPECT_EQ(result.records, 50u);

        // The same conversion packed for that hardware by hand.
        TargetPacker byHand({c.hardwareKind, c.hardwareId});
        MemorySink expected;
        ConvertVxsToSdShow(
            source.size(),
            [&source](uint64_t offset, uint8_t* to, size_t bytes) {
                std::copy_n(source.begin() + static_cast<long>(offset), bytes, to);
                return offset + bytes <= source.size();
            },
            byHand, expected);
        // Kept for two uses: the comparison between hardware kinds after the loop, and the check
        // below that a refused conversion leaves the existing output file as it was.
        shows.push_back(ReadAll(sfs));
        EXPECT_EQ(shows.back(), expected.data);

        StopAll();
        EXPECT_EQ(ConvertToSdShow(vxs.string(), sfs.string(), packer).outcome,
                  SdShowOutcome::kNoDevice)
            << "a closed device packs nothing";
        EXPECT_EQ(ReadAll(sfs), shows.back());
    }
    EXPECT_NE(shows[0], shows[1]) << "7-bit and 8-bit colours";
    EXPECT_NE(shows[0], shows[2]) << "three (zeroed) channels on HardwareId 5";
}

TEST_F(IldaExportsOnDevice, PreviewReachesTheDeviceAndTheUntickDarkensIt) {
    const DeviceHandle device = ServeAndOpen(DeviceAt(144), 0);
    ASSERT_NE(device, 0);
    DeviceLinkFrameOutput output;
    output.Blank(device);  // the open's dark frame is played before the preview's

    std::vector<LaserPoint> frame(50);
    // Each point has its own x, from 0x1230 up to 0x4330, so the first x in the play log shows
    // that the frame starts at its first point.
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i].x = static_cast<uint16_t>(0x1230 + 0x100 * i);
        frame[i].y = 0x4560;
        frame[i].green = 0xFF00;
    }
    PreviewOutput preview(output, device);
    preview.SetEnabled(true);
    // The counter is read before the frame is sent; read afterwards, it might already include this
    // frame and the wait would run out.
    const uint64_t before = counters().completeBuffers;
    preview.Show(frame.data(), frame.size(), 20);
    // Without this wait the untick could come before the frame has fully arrived, and the log
    // might lack the lit entry.
    ASSERT_GE(testing::WaitFor([&] { return counters().completeBuffers > before; }, 5000), 0);
    preview.SetEnabled(false);  // waits until the device plays the blank frame

    // The device is stopped before its log is read, so no entry is added while the log is
    // examined.
    StopAll();
    const std::vector<devsim::PlayStart>& log = stoppedDevice().player().playLog();
    // At least two entries are needed before the index below, as size() - 2 is unsigned and would
    // wrap on a shorter log.
    ASSERT_GE(log.size(), 2u);
    const devsim::PlayStart& lit = log[log.size() - 2];
    EXPECT_EQ(lit.points, 50u);
    EXPECT_EQ(lit.first.x, 0x1230);
    EXPECT_EQ(lit.first.y, 0x4560);
    // The position is compared exactly, but green just for being lit, so the check doesn't depend
    // on how finely colours are packed.
    EXPECT_NE(lit.first.green, 0);
    // The blank frame is a single point without colour and must be the last thing played.
    const devsim::PlayStart& dark = log.back();
    EXPECT_EQ(dark.points, 1u);
    EXPECT_EQ(dark.first.red + dark.first.green + dark.first.blue, 0);
    EXPECT_EQ(preview.state(), PreviewOutputState::kDark);
}

}  // namespace
}  // namespace vorix::content
