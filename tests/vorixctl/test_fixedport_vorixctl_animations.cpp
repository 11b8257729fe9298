// vorixctl animations: an .acf of generated ILDA files written as a .set image, as SD card
// images and into a vorix-devsim child that keeps its flash in a file, whose animation area then
// plays the source frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "content/AnimationConfig.h"
#include "content/AnimationImage.h"
#include "devsim/StoredAnimations.h"
#include "support/ChildProcess.h"
#include "support/RunVorixctl.h"
#include "support/TaggedIlda.h"

namespace vorix::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// Offset in the simulator's flash file at which the animation area starts. Decoding the area needs
// a file of at least this many bytes plus kAnimationAreaBytes.
constexpr size_t kAreaInFlashFile = 0x20800;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Reads the bytes unchanged, without skipping white space. A file that cannot be opened gives an
// empty vector and no error, so callers check the size before they index into it.
Bytes ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

class VorixctlAnimations : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ok());
        // The stream is local to SetUp, so the configuration is complete and closed before a test
        // passes it to vorixctl.
        std::ofstream acf(config_);
        acf << "[Global]\nInifile_Version=1\nTool_Version=138\n";
        // The frame counts differ so that swapped animations are noticed; their sum, 2 + 32 + 4 =
        // 38, is the total the write command must report.
        const int frames[] = {2, 32, 4};
        for (int k = 0; k < 3; ++k) {
            WriteTaggedIlda(folder_.path(), "anim" + std::to_string(k) + ".ild", k + 1, frames[k],
                            30);
            acf << "[Animation_0" << k << "]\nILDA_File=anim" << k << ".ild\nScan_Speed=" << 10 + k
                << "\nTime_per_Frame=40\nPlayback_Mode=0\nILDA_Load_Mode=0\n"
                << "Compression_Mode=0\n";
        }
    }
    // The extra text is appended directly to the flash file path, so it has to begin with a comma,
    // as in ",hardware-kind=1".
    void Serve(const std::string& extra = "") {
        simulator_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            VORIX_DEVSIM_PATH, "--device",
            "address=127.0.0.2,name=Animated,identity=7C7E0000:00000000:00000002,"
            "restart-silence=200,flash-file=" +
                flashFile_ + extra});
        ASSERT_TRUE(simulator_->started());
        ASSERT_TRUE(simulator_->WaitForOutput("Ctrl-C stops")) << simulator_->printed();
    }

    // The order of these members matters. Both paths are built from folder_, which must exist
    // first, and as members are destroyed in reverse, the simulator goes before the folder that
    // holds its flash file.
    ScratchFolder folder_{"vorix-ctl-animations"};
    std::string config_ = (folder_.path() / "set.acf").string();
    std::string flashFile_ = (folder_.path() / "flash.bin").string();
    std::unique_ptr<ChildProcess> simulator_;
};

TEST_F(VorixctlAnimations, WritesTheSetIntoTheDeviceFrameForFrame) {
    Serve();
    const CtlResult write = RunVorixctl("animations " + config_ + " --write Animated --json");
    ASSERT_EQ(write.exitCode, 0) << write.output;
    EXPECT_TRUE(Contains(write.output, "\"animations\": 3, \"frames\": 38")) << write.output;
    EXPECT_TRUE(Contains(write.output, "3 animations written to the device")) << write.output;
    // The child has to end before its flash file is read, so that the test does not look at a file
    // still in use.
    simulator_.reset();

    const Bytes flash = ReadAll(flashFile_);
    ASSERT_GE(flash.size(), kAreaInFlashFile + devsim::kAnimationAreaBytes);
    const devsim::StoredAnimations stored = devsim::DecodeStoredAnimations(
        flash.data() + kAreaInFlashFile, devsim::kAnimationAreaBytes);
    ASSERT_TRUE(stored.valid) << stored.problem;
    ASSERT_EQ(stored.animations.size(), 3u);
    // The expected frames come from loading the same configuration in this process. The palette
    // mode has to match the one vorixctl uses, or the colours would differ although the transfer
    // was correct.
    content::AnimationSet source;
    content::LoadAnimationConfig(source, config_, content::PaletteMode::kTableA);
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const content::AnimationRecord& want = *source.AnimationAt(static_cast<int>(k));
        const devsim::StoredAnimation& got = stored.animations[k];
        // The device stores a clock divider instead of the scan speed, so the configured speed is
        // converted before the comparison.
        EXPECT_EQ(got.divider, content::ClockDivider(want.scanSpeed));
        ASSERT_EQ(got.frames.size(), static_cast<size_t>(want.frameCount));
        for (size_t f = 0; f < got.frames.size(); ++f) {
            ASSERT_EQ(got.frames[f].size(), want.frames[f].size());
            for (size_t p = 0; p < got.frames[f].size(); ++p) {
                const LaserPoint& a = got.frames[f][p];
                const LaserPoint& b = want.frames[f][p];
                EXPECT_TRUE(a.x == b.x && a.y == b.y && a.red == b.red && a.green == b.green &&
                            a.blue == b.blue)
                    << "frame " << f << " point " << p;
            }
        }
    }
}

TEST_F(VorixctlAnimations, WritesTheImageAndTheSdCardImagesWithoutADevice) {
    const std::string image = (folder_.path() / "out.set").string();
    const CtlResult saved = RunVorixctl("animations " + config_ + " --image " + image);
    ASSERT_EQ(saved.exitCode, 0) << saved.output;
    content::AnimationSet set;
    content::LoadAnimationConfig(set, config_, content::PaletteMode::kTableA);
    // Compared byte for byte with an image built here. kWholeSet selects all the animations, while
    // the card images below are built from one index each.
    EXPECT_EQ(ReadAll(image), content::BuildAnimationImage(set, content::kWholeSet).bytes);

    std::filesystem::create_directory(folder_.path() / "card");
    const CtlResult card =
        RunVorixctl("animations " + config_ + " --sd-folder=" + (folder_.path() / "card").string());
    ASSERT_EQ(card.exitCode, 0) << card.output;
    for (int k = 0; k < 3; ++k) {
        // The card files are named by the animation's index in three digits: 000, 001 and 002.
        const std::string name = "00" + std::to_string(k);
        EXPECT_EQ(ReadAll((folder_.path() / "card" / name).string()),
                  content::BuildAnimationImage(set, k).bytes)
            << name;
    }
}

TEST_F(VorixctlAnimations, RefusalsWriteNothing) {
    Serve(",hardware-kind=1");
    const CtlResult kind = RunVorixctl("animations " + config_ + " --write Animated");
    EXPECT_EQ(kind.exitCode, 7) << kind.output;
    EXPECT_TRUE(Contains(kind.output, "2 KiB pages")) << kind.output;
    simulator_.reset();
    const Bytes flash = ReadAll(flashFile_);
    // A missing or short file means that nothing reached the animation area. Otherwise its first
    // four bytes must still be 0xFF, the value of erased flash.
    if (flash.size() >= kAreaInFlashFile + 4) {
        EXPECT_EQ(Bytes(flash.begin() + kAreaInFlashFile, flash.begin() + kAreaInFlashFile + 4),
                  Bytes(4, 0xFF));
    }

    // The SD card images: the 32-frame animation needs 32 x 30 x 6 bytes and more.
    std::ofstream(config_, std::ios::app) << "[Animation_03]\nILDA_File=big.ild\n";
    WriteTaggedIlda(folder_.path(), "big.ild", 9, 32, 120);
    const CtlResult card =
        RunVorixctl("animations " + config_ + " --sd-folder " + folder_.path().string());
    EXPECT_EQ(card.exitCode, 7) << card.output;
    // The section is numbered from zero, Animation_03, but the message counts from one.
    EXPECT_TRUE(Contains(card.output, "Animation 4 (")) << card.output;
    // The first three animations would fit on a card, so the absence of 000 shows that the whole
    // set is checked before the first file is written.
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "000"));

    // In turn: no target, two targets, an option without its value, and no configuration file. The
    // simulator is gone by now, so status 2 for the case naming Animated also shows that the
    // arguments are checked before a device is looked for.
    const struct {
        std::string arguments;
        const char* says;
    } usage[] = {{config_, "give one of"},
                 {config_ + " --image a.set --write Animated", "give one of"},
                 {config_ + " --image", "--image needs a value"},
                 {"--image a.set", "vorixctl animations"}};
    for (const auto& u : usage) {
        const CtlResult bad = RunVorixctl("animations " + u.arguments);
        EXPECT_EQ(bad.exitCode, 2) << u.arguments << "\n" << bad.output;
        EXPECT_TRUE(Contains(bad.output, u.says)) << bad.output;
    }
}

}  // namespace
}  // namespace vorix::testing
