// vorixctl sd-show against a vorix-devsim child: the show it writes is the conversion packed
// for that device's hardware, byte for byte; a file that cannot be converted leaves the output
// as it was, with a message and status 1; usage errors give status 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "content/SdFrameShow.h"
#include "devicelink/PointCompression.h"
#include "support/ChildProcess.h"
#include "support/RunVorixctl.h"
#include "support/VxsWriter.h"

namespace vorix::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kIdentity = "7C7E0000:00000000:00000051";

// A missing file reads as an empty vector, so the check against the show's bytes also fails if no
// file was written.
std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Coloured frames with intensity, 50 a second for a second, the first at 30,000 points/s.
std::vector<uint8_t> Frames(int32_t firstRate) {
    // All values stay within 16 bits, so nothing wraps: the largest x is 0x2000 + 0x400 * 29 +
    // 0x10 * 49 = 38672, and the smallest y is 0xE000 - 0x300 * 29 = 35072. Both x and green
    // depend on f, so no two frames are alike and a repeated or skipped one changes the packed
    // bytes.
    VxsWriter vxs;
    for (int f = 0; f < 50; ++f) {
        std::vector<LaserPoint> points(30);
        for (size_t i = 0; i < points.size(); ++i) {
            LaserPoint& p = points[i];
            p.x = static_cast<uint16_t>(0x2000 + 0x400 * i + 0x10 * f);
            p.y = static_cast<uint16_t>(0xE000 - 0x300 * i);
            p.red = static_cast<uint16_t>(0x0800 * (i % 32));
            p.green = static_cast<uint16_t>(0x0400 * f);
            p.blue = 0xFFFF;
            p.channel[0] = 0xFFFF;
        }
        // Only the first frame takes the caller's rate; the others have 10000. The times run from
        // 0 to 980 ms in steps of 20. A rate of 0 produces the file that the conversion must
        // refuse.
        vxs.Add({points, f == 0 ? firstRate : 10000, static_cast<uint32_t>(20 * f)});
    }
    return vxs.Bytes();
}

// The show packed by hand for a first-generation device (HardwareId 1).
std::vector<uint8_t> ExpectedShow(const std::vector<uint8_t>& vxs) {
    // Stands in for the device: the hardware is fixed as {1, 1}, so no simulator is involved in
    // producing the expected bytes. It has to agree with the hardware-kind=1 given to the
    // simulator in SetUp.
    class Packer final : public content::SdShowPointPacker {
      public:
        bool Pack(const LaserPoint* points, uint32_t count, uint32_t pointsPerSecond,
                  CompressedFrame& out) override {
            CompressPointsFor({1, 1}, points, out, count, pointsPerSecond, kCompressDeltaOrFull);
            return true;
        }
    } packer;
    // Collects the show in memory. Append adds at the end, while Patch overwrites bytes that were
    // appended earlier, so the patched range must already lie within the data.
    class Sink final : public content::SdShowSink {
      public:
        bool Append(const uint8_t* bytes, size_t count) override {
            data.insert(data.end(), bytes, bytes + count);
            return true;
        }
        bool Patch(uint64_t offset, const uint8_t* bytes, size_t count) override {
            std::copy_n(bytes, count, data.begin() + static_cast<long>(offset));
            return true;
        }
        std::vector<uint8_t> data;
    } sink;
    content::ConvertVxsToSdShow(
        vxs.size(),
        [&vxs](uint64_t offset, uint8_t* to, size_t bytes) {
            // Copies without a bounds check of its own and relies on requests staying within the
            // size passed as the first argument.
            std::copy_n(vxs.begin() + static_cast<long>(offset), bytes, to);
            return true;
        },
        packer, sink);
    return sink.data;
}

class VorixctlSdShow : public ::testing::Test {
  protected:
    // hardware-kind=1 must match the hardware in ExpectedShow, otherwise the byte comparison
    // fails. The commands here address the device by its name, not by its identity.
    void SetUp() override {
        simulator_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            VORIX_DEVSIM_PATH, "--device",
            std::string("address=127.0.0.2,name=SdShowKind1,hardware-kind=1,identity=") +
                kIdentity});
        ASSERT_TRUE(simulator_->started());
        ASSERT_TRUE(simulator_->WaitForOutput("Ctrl-C stops")) << simulator_->printed();
    }
    // Runs in the scratch folder, so in.vxs and out.sfs in the arguments are the files the tests
    // write and read there. Messages go to stderr.txt and can be checked apart from the JSON.
    CtlResult Ctl(const std::string& arguments) {
        return RunVorixctl(arguments, {.folder = folder_.path().string(),
                                       .errorsFile = (folder_.path() / "stderr.txt").string()});
    }

    ScratchFolder folder_{"vorix-ctl-sd-show"};
    std::unique_ptr<ChildProcess> simulator_;
};

TEST_F(VorixctlSdShow, WritesTheShowPackedForTheDevice) {
    const std::vector<uint8_t> vxs = Frames(30000);
    ASSERT_TRUE(VxsWriter::Save((folder_.path() / "in.vxs").string(), vxs));

    const CtlResult done = Ctl("sd-show in.vxs out.sfs --device SdShowKind1 --json");
    ASSERT_EQ(done.exitCode, 0) << done.errors;
    // The rate reported for the show is that of the first frame, although the other 49 have 10000.
    EXPECT_NE(done.output.find("\"records\": 50, \"point_rate\": 30000"), std::string::npos)
        << done.output;
    const std::vector<uint8_t> show = ReadAll(folder_.path() / "out.sfs");
    EXPECT_EQ(show, ExpectedShow(vxs));
    // The reported size must be the size of the file actually written.
    EXPECT_NE(done.output.find("\"bytes\": " + std::to_string(show.size())), std::string::npos);

    // A first frame without a rate: a message, status 1, the show stays.
    ASSERT_TRUE(VxsWriter::Save((folder_.path() / "zero.vxs").string(), Frames(0)));
    // Names the same output file as the successful run, so a refusal that opened it too early
    // would destroy the show checked below. The device is given with an equals sign here and as a
    // separate word above; both forms must work.
    const CtlResult refused = Ctl("sd-show zero.vxs out.sfs --device=SdShowKind1");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.errors.find("vorixctl sd-show: The first frame's point rate is 0 points"),
              std::string::npos)
        << refused.errors;
    EXPECT_EQ(ReadAll(folder_.path() / "out.sfs"), show);
}

TEST_F(VorixctlSdShow, CommandLineMistakes) {
    struct Case {
        const char* arguments;
        int exitCode;
        const char* says;
    };
    // Status 2 is for a wrong command line, 3 for a device that is not found and 1 for a frame
    // file that cannot be opened. No in.vxs is written in this test, so the NoSuchDevice case also
    // shows that the missing device is reported before the missing input.
    const Case cases[] = {
        {"sd-show in.vxs out.sfs", 2, "--device is needed"},
        {"sd-show in.vxs --device SdShowKind1", 2, "sd-show"},
        {"sd-show in.vxs out.sfs --device", 2, "--device needs a device"},
        {"sd-show in.vxs out.sfs --device NoSuchDevice", 3, "NoSuchDevice"},
        {"sd-show missing.vxs out.sfs --device SdShowKind1", 1, "Cannot open the frame file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CtlResult result = Ctl(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.errors;
        EXPECT_NE(result.errors.find(c.says), std::string::npos) << result.errors;
    }
    // Not one of the failed commands may leave an output file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(folder_.path() / "out.sfs"));
    const CtlResult help = Ctl("sd-show --help");
    EXPECT_EQ(help.exitCode, 0);
    // Searching backwards from position 0 can only match at the very start, so the usage line must
    // come first, and on standard output rather than among the errors.
    EXPECT_EQ(help.output.rfind("Usage: vorixctl sd-show IN.vxs OUT --device D", 0), 0u)
        << help.output;
}

}  // namespace
}  // namespace vorix::testing
