// "Write to device" end to end: a set built from ILDA files as the page builds it, written into
// a simulated device over loopback, read back as the device's stand-alone player reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "content/AnimationConfig.h"
#include "content/AnimationSet.h"
#include "devicelink/Commands.h"
#include "maintenance/AnimationsToDevice.h"
#include "maintenance/FirmwareFlash.h"
#include "support/DeviceAttach.h"
#include "support/FlashedDevice.h"
#include "support/RecordingFlashPorts.h"
#include "support/TaggedIlda.h"

namespace vorix::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using content::AnimationSet;
using content::PaletteMode;

// ReadMemory uses the slot number directly, so it must be the slot the device is attached to.
constexpr int kSlot = 9;

devsim::SimDeviceConfig Device(uint8_t lastByte) {
    devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(1);
    config.address = LoopbackAddress(lastByte);
    config.identity = {0x0D0D0000u + lastByte, 0x0E0E0000u + lastByte, 0x0F0F};
    return config;
}

Bytes Flash(const devsim::SimDevice& device, uint32_t address, size_t length) {
    Bytes bytes(length);
    EXPECT_TRUE(device.memory().Read(address, static_cast<uint32_t>(length), bytes.data()));
    return bytes;
}

// Compares position and colour only, and exactly, without a tolerance.
bool SamePoint(const LaserPoint& a, const LaserPoint& b) {
    return a.x == b.x && a.y == b.y && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The scratch folder keeps the ILDA files that the sets are built from; SetUp stops a test early
// if the folder could not be made.
class AnimationsToDevice : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(folder_.ok()); }

    // Four animations as a new user adds them: each file at the end of the set, then the
    // settings of the second and third changed.
    void BuildSet(AnimationSet& set) {
        // The counts differ, so animations stored in the wrong order fail the frame checks. They
        // include a single frame and a longer run of 32.
        const int frames[] = {3, 32, 1, 5};
        for (int tag = 0; tag < 4; ++tag) {
            const std::string file = WriteTaggedIlda(
                folder_.path(), "a" + std::to_string(tag) + ".ild", tag + 1, frames[tag], 40);
            // Adding at position count() appends, so animation k in the set comes from file k.
            set.AddAnimation(set.count(), file, PaletteMode::kTableA);
        }
        set.StoreAnimationSettings(
            1, {50, 30, content::PlaybackMode::kPingPong, content::PointResolution::k8x24, 0});
        set.StoreAnimationSettings(
            2, {10, 1, content::PlaybackMode::kCycle, content::PointResolution::k8x8, 0});
    }

    ScratchFolder folder_;
};

TEST_F(AnimationsToDevice, TheDevicePlaysTheSourceFramesAndKeepsItsDataSetCopies) {
    FlashedDevice device(Device(120), kSlot);
    ASSERT_TRUE(device.Start());
    // Read before the write as the reference. Afterwards each copy is compared with its own
    // earlier bytes, not with the other copy.
    const Bytes copies = [&] {
        Bytes both(4096);
        EXPECT_EQ(ReadMemory(kSlot, kConfigCopyAAddress, both.data(), 2048, 2), kCommandOk);
        EXPECT_EQ(ReadMemory(kSlot, kConfigCopyBAddress, both.data() + 2048, 2048, 2), kCommandOk);
        return both;
    }();
    AnimationSet set;
    BuildSet(set);
    RecordingFlashPorts ports;
    std::vector<uint64_t> progress;
    const maintenance::AnimationWriteOutcome outcome = maintenance::WriteAnimationsToDevice(
        set, ports, device.handle(), [&](uint64_t programmed, uint64_t planned) {
            // Three steps of 131072 bytes make 393216. The plan counts whole steps, whatever the
            // size of the image, and the first report comes after the first step.
            EXPECT_EQ(planned, 393216u);
            progress.push_back(programmed);
        });
    EXPECT_EQ(outcome.result, kCommandOk);
    EXPECT_EQ(outcome.box, "");
    EXPECT_EQ(outcome.memo, "4 animations written to the device (" +
                                std::to_string(outcome.imageBytes) + " bytes).\r\n");
    EXPECT_EQ(progress, (std::vector<uint64_t>{131072, 262144, 393216}));

    // The device is stopped first; the checks from here on read the simulator's own memory and not
    // the link.
    const devsim::SimDevice& sim = device.Stop();
    EXPECT_EQ(Flash(sim, kConfigCopyAAddress, 2048), Bytes(copies.begin(), copies.begin() + 2048));
    EXPECT_EQ(Flash(sim, kConfigCopyBAddress, 2048), Bytes(copies.begin() + 2048, copies.end()));

    const devsim::StoredAnimations stored = sim.storedAnimations();
    ASSERT_TRUE(stored.valid) << stored.problem;
    ASSERT_EQ(stored.animations.size(), 4u);
    EXPECT_EQ(stored.frameCount(), 3u + 32 + 1 + 5);
    // Four animations divide the DMX range evenly. The values match k * 255 / 4 without the
    // fraction: 63.75 becomes 63, 127.5 becomes 127 and 191.25 becomes 191.
    const uint16_t dmx[] = {0, 63, 127, 191};
    // These match 28000 divided by the second value of the settings: 30 gives 933 without the
    // fraction, and 1 gives 28000. The two animations left at their defaults have 2800, which is
    // 28000 / 10.
    const uint16_t dividers[] = {2800, 933, 28000, 2800};
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const devsim::StoredAnimation& played = stored.animations[k];
        const content::AnimationRecord& source = *set.AnimationAt(static_cast<int>(k));
        EXPECT_EQ(played.dmxValue, dmx[k]);
        EXPECT_EQ(played.divider, dividers[k]);
        EXPECT_EQ(played.frameTime, source.frameTime);
        EXPECT_EQ(played.flags, source.flags);
        ASSERT_EQ(played.frames.size(), static_cast<size_t>(source.frameCount));
        for (size_t f = 0; f < played.frames.size(); ++f) {
            const std::vector<LaserPoint>& want = source.frames[f];
            const std::vector<LaserPoint>& got = played.frames[f];
            ASSERT_EQ(got.size(), want.size()) << "frame " << f;
            for (size_t p = 0; p < got.size(); ++p) {
                const LaserPoint& w = want[p];
                const LaserPoint& g = got[p];
                // The shift drops the two lowest flag bits, so only the bits above them choose the
                // comparison. BuildSet gives animations 1 and 2 an 8-bit resolution, and 0 and 3
                // keep the default.
                if (source.flags >> 2 == 0) {  // 12/24 bit: the source frames exactly
                    EXPECT_TRUE(SamePoint(g, w)) << "frame " << f << " point " << p;
                } else {  // 8-bit coordinates: the high bytes
                    // An 8-bit coordinate keeps the upper byte and reads back with a zero lower
                    // byte: 0x1234 comes back as 0x1200. Colours are not compared in this branch.
                    EXPECT_EQ(g.x, w.x & 0xFF00) << "frame " << f << " point " << p;
                    EXPECT_EQ(g.y, w.y & 0xFF00) << "frame " << f << " point " << p;
                }
            }
        }
    }
    // 8/8 bit: colours through the image's palette; the first point (0, 255, 0) is entry 4.
    const LaserPoint& indexed = stored.animations[2].frames[0][0];
    EXPECT_EQ(indexed.red, 0);
    // The palette's 255 comes back in the high byte of a 16-bit colour, hence 0xFF00 and not
    // 0xFFFF.
    EXPECT_EQ(indexed.green, 0xFF00);
    EXPECT_EQ(indexed.blue, 0);
}

// Two cases are refused before anything is written and one fails during the erase. In each, the
// outcome carries the message once as box text and once as a memo line.
TEST_F(AnimationsToDevice, RefusalsAndFailuresSayWhatHappenedOnce) {
    struct Case {
        const char* name;
        uint8_t kind;
        // The system subcommand the simulator leaves unanswered; -1 means that it answers as
        // usual.
        int silentSub;
        bool oversized;
        int result;
        std::string box;
    };
    const Case cases[] = {
        {"hardware kind 1", 1, -1, false, maintenance::kFlashUnsupportedKind,
         maintenance::kUnsupportedKindText},
        {"over the point working area", 2, -1, true, maintenance::kAnimationTooLong,
         "The animations' points take 268800 bytes, more than the limit of 262144 bytes."},
        {"the erase never answers", 2, 2, false, kCommandFailed,
         "Writing the animations failed: ErasePage returned 1."},
    };
    // Counts up so that each case gets a device with its own address and identity.
    uint8_t lastByte = 121;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devsim::SimDeviceConfig config = Device(lastByte++);
        config.hardwareKind = c.kind;
        config.silentSystemSub = c.silentSub;
        FlashedDevice device(config, kSlot);
        ASSERT_TRUE(device.Start());
        // Shortens the wait for a page erase, so that the case without an answer fails quickly.
        device.slot().connection.exchangeClasses[kClassPageErase].timeoutMs = 20;
        AnimationSet set;
        if (c.oversized) {
            // 32 frames of 1400 points are 44800 points. The expected 268800 bytes are 6 for each
            // point, which is over the limit of 262144.
            const std::string file = WriteTaggedIlda(folder_.path(), "big.ild", 1, 32, 1400);
            set.AddAnimation(0, file, PaletteMode::kTableA);
        } else {
            BuildSet(set);
        }
        RecordingFlashPorts ports;
        // The progress callback is left out here; the write works without one.
        const maintenance::AnimationWriteOutcome outcome =
            maintenance::WriteAnimationsToDevice(set, ports, device.handle());
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.box, c.box);
        EXPECT_EQ(outcome.memo, c.box + "\r\n");
        // The flash ports could show a box of their own, and the user would then see the same
        // failure twice.
        EXPECT_TRUE(ports.boxes.empty()) << "the page shows the one box";
        const devsim::SimDevice& sim = device.Stop();
        // In the silent case the erase is under way when the write fails, so unchanged flash is
        // only required of the refusals.
        if (c.silentSub < 0) {
            EXPECT_FALSE(sim.memory().flashChanged()) << "nothing written";
        }
        // Holds for the failed erase too: the device must not find a playable set after any of
        // these cases.
        EXPECT_FALSE(sim.storedAnimations().valid);
    }
}

}  // namespace
}  // namespace vorix::testing
