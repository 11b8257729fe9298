/*
 * Checks what WriteFrame, BlankOutput and WaitFrameDone store in a slot and report back from it.
 * The tests work directly on slot 0 of the shared device table, which the fixture resets and maps
 * to handle 1 before each test. In place of a transport worker they fill in the stream buffers and
 * set the events themselves. A written frame shows up as a new frame number, a flag and an event;
 * a wait then compares that number with the one in the sending buffer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "devicelink/DeviceState.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/FrameOutput.h"
#include "devicelink/Transport.h"

namespace vorix {
namespace {

constexpr DeviceHandle kHandle = 1;

class FrameOutput : public ::testing::Test {
  protected:
    // Refers to the table's own slot, which all tests of the process share, so nothing may be
    // assumed about it before SetUp has reset it.
    DeviceSlot& slot = Devices().slots[0];

    static void SetUpTestSuite() { InitDeviceLink(); }
    void SetUp() override {
        // Unmaps every slot first, so that handles other than kHandle are not open. The refusal
        // cases with handles 2, 3 and 5 depend on this.
        for (int i = 0; i < kSlotCount; ++i) {
            Devices().slotMap[i] = kNoDevice;
        }
        ResetSlot(0);
        Devices().slotMap[0] = kHandle;
        slot.connection.ready = 1;
        slot.device.info.firmwareKind = kFirmwareApplication;
        // Comes after the last write to slotMap, so that the reverse map agrees with the entries
        // set above.
        RebuildReverseMap();
    }

    // Gives each point values that follow from its index, so a test can tell which point landed
    // where. The largest index used is 10000, whose red of 30000 still fits 16 bits.
    static std::vector<LaserPoint> Points(size_t count) {
        std::vector<LaserPoint> points(count);
        for (size_t i = 0; i < count; ++i) {
            points[i].x = static_cast<uint16_t>(i);
            points[i].red = static_cast<uint16_t>(i * 3);
        }
        return points;
    }
};

// The count is cut to 10000 and the rate is held between two limits. The upper limit is 655350.
// The lower one depends on the clock, because the ticks per point must fit 16 bits: 28 MHz / 427
// is 65,573 and too large, while 28 MHz / 428 is 65,420 and fits.
TEST_F(FrameOutput, WriteFrameLimitsCountAndRate) {
    struct Case {
        uint32_t clockHz;
        uint32_t count;
        uint32_t pointsPerSecond;
        uint32_t acceptedCount;
        uint32_t storedRate;
    };
    const Case cases[] = {
        {24000000, 10001, 700000, 10000, 655350},
        {24000000, 10000, 655350, 10000, 655350},
        {24000000, 1, 30000, 1, 30000},
        {24000000, 5, 367, 5, 367},  // 24 MHz / 367 = 65,395 ticks: still fits
        {24000000, 5, 366, 5, 367},  // 65,573 would not: raised
        {24000000, 5, 0, 5, 367},
        {28000000, 5, 0, 5, 428},
        {28000000, 5, 427, 5, 428},
    };
    for (const Case& c : cases) {
        // The lowest rate follows from the clock, so it has to be in place before the write.
        slot.device.deviceClockHz = c.clockHz;
        const std::vector<LaserPoint> points = Points(c.count);
        const uint32_t frameBefore = slot.frames.frameNumber;
        slot.streams.bufferDoneEvent.Set();  // a stale "done" from the previous frame
        EXPECT_EQ(WriteFrame(kHandle, points.data(), c.count, c.pointsPerSecond, 0),
                  c.acceptedCount);
        EXPECT_EQ(slot.frames.framePointCount, c.acceptedCount);
        EXPECT_EQ(slot.frames.framePointsPerSecond, c.storedRate) << c.pointsPerSecond;
        EXPECT_LE(slot.device.deviceClockHz / slot.frames.framePointsPerSecond, 0xFFFFu);
        EXPECT_EQ(slot.frames.newFrameFlag, 1);
        EXPECT_EQ(slot.frames.frameNumber, frameBefore + 1);
        // The last accepted point is checked, not the last one passed in: for 10001 points that is
        // index 9999.
        EXPECT_EQ(slot.frames.frame[c.acceptedCount - 1].x, c.acceptedCount - 1);
        EXPECT_EQ(slot.frames.frame[c.acceptedCount - 1].red, (c.acceptedCount - 1) * 3);
        EXPECT_TRUE(slot.frames.newFrameEvent.Wait(0)) << "worker not woken";
        EXPECT_FALSE(slot.streams.bufferDoneEvent.Wait(0)) << "stale done not cleared";
    }
}

// A refused write returns 0 and leaves the slot as the reset left it: one point at 10000 points
// per second, frame number 0, no flag and no event. The slot is not reset between cases, so a
// trace left by one case would also fail those after it.
TEST_F(FrameOutput, WriteFrameRefusesWithoutTouchingTheFrame) {
    struct Case {
        const char* name;
        DeviceHandle handle;
        uint32_t count;
        int hold;
        uint32_t firmwareKind;
    };
    const Case cases[] = {
        {"hold flag", kHandle, 10, 1, kFirmwareApplication},
        {"boot loader", kHandle, 10, 0, kFirmwareBootLoader},
        {"no frame", kHandle, 0, 0, kFirmwareApplication},
        {"handle not open", 2, 10, 0, kFirmwareApplication},
        {"handle 0", 0, 10, 0, kFirmwareApplication},
        {"handle 17", 17, 10, 0, kFirmwareApplication},
    };
    const std::vector<LaserPoint> points = Points(10);
    for (const Case& c : cases) {
        // Set for each case, since the boot loader kind would otherwise stay and make the later
        // cases refuse for the wrong reason.
        slot.device.info.firmwareKind = c.firmwareKind;
        EXPECT_EQ(WriteFrame(c.handle, points.data(), c.count, 20000, c.hold), 0u) << c.name;
        EXPECT_EQ(slot.frames.framePointCount, 1) << c.name;
        EXPECT_EQ(slot.frames.framePointsPerSecond, 10000u) << c.name;
        EXPECT_EQ(slot.frames.frameNumber, 0u) << c.name;
        EXPECT_EQ(slot.frames.newFrameFlag, 0) << c.name;
        EXPECT_FALSE(slot.frames.newFrameEvent.Wait(0)) << c.name;
    }
}

TEST_F(FrameOutput, BlankOutputWritesOneDarkCentredPoint) {
    // Made bright and off centre first, so that the checks below can pass only if BlankOutput
    // overwrites the point. 0x8000 is the middle of the 16-bit range.
    slot.frames.frame[0].red = 0xFFFF;
    slot.frames.frame[0].x = 0;
    EXPECT_EQ(BlankOutput(kHandle), kBlankAccepted);
    EXPECT_EQ(slot.frames.framePointCount, 1);
    EXPECT_EQ(slot.frames.framePointsPerSecond, 1000u);
    EXPECT_EQ(slot.frames.frame[0].x, 0x8000);
    EXPECT_EQ(slot.frames.frame[0].y, 0x8000);
    EXPECT_EQ(slot.frames.frame[0].red, 0);

    slot.device.info.firmwareKind = kFirmwareBootLoader;
    EXPECT_EQ(BlankOutput(kHandle), kBlankRefused);
    EXPECT_EQ(BlankOutput(5), kBlankRefused);
}

// In every mode the sending buffer must carry the last written frame. Plain and sample modes also
// need all fragments sent and nothing compressed still pending. Buffered mode goes by
// doneSignalled alone, and neither pending data nor unsent fragments hold it back.
TEST_F(FrameOutput, FrameDoneRulePerStreamMode) {
    struct Case {
        const char* name;
        uint8_t streamMode;
        uint8_t pending;
        uint8_t allSent;
        uint8_t doneSignalled;
        bool currentFrame;  // the sending buffer carries the last written frame
        bool done;
    };
    const Case cases[] = {
        {"plain: sent", kStreamPlainFrames, 0, 1, 0, true, true},
        {"plain: still compressed", kStreamPlainFrames, 1, 1, 0, true, false},
        {"plain: fragments left", kStreamPlainFrames, 0, 0, 1, true, false},
        {"plain: older frame", kStreamPlainFrames, 0, 1, 1, false, false},
        {"samples: as plain", kStreamSampleRing, 0, 1, 0, true, true},
        {"buffered: playing", kStreamBufferedFrames, 1, 0, 1, true, true},
        {"buffered: sent, not playing", kStreamBufferedFrames, 0, 1, 0, true, false},
        {"buffered: older frame playing", kStreamBufferedFrames, 0, 1, 1, false, false},
    };
    slot.frames.frameNumber = 7;
    slot.device.deviceStatusWord = 1234;
    // A decoy: buffer 0 holds the current frame, fully done, but is not the sending buffer.
    slot.streams.streamBuffers[0].frameNumber = 7;
    slot.streams.streamBuffers[0].allSent = 1;
    slot.streams.streamBuffers[0].doneSignalled = 1;
    slot.streams.sendingBuffer = 5;
    StreamBuffer& sending = slot.streams.streamBuffers[5];
    for (const Case& c : cases) {
        slot.frames.streamMode = c.streamMode;
        slot.frames.compressedPending = c.pending;
        sending.allSent = c.allSent;
        sending.doneSignalled = c.doneSignalled;
        sending.frameNumber = c.currentFrame ? 7 : 6;
        // Start values that no case expects, so an output left unwritten fails the test.
        uint16_t status = 0xFFFF;
        int done = -1;
        EXPECT_EQ(WaitFrameDone(kHandle, 0, &status, &done), kWaitHandleValid) << c.name;
        EXPECT_EQ(done, c.done ? 1 : 0) << c.name;
        // The status is 0 once the frame is done; until then it is the device's status word.
        EXPECT_EQ(status, c.done ? 0 : 1234) << c.name;
    }
    // Both outputs are optional. With a handle that is not open, as below, the done flag is left
    // untouched.
    EXPECT_EQ(WaitFrameDone(kHandle, 0, nullptr, nullptr), kWaitHandleValid);
    int untouched = 5;
    EXPECT_EQ(WaitFrameDone(3, 0, nullptr, &untouched), kWaitNoDevice);
    EXPECT_EQ(untouched, 5);
}

TEST_F(FrameOutput, WaitFrameDoneLooksAgainWhenTheBufferDoneEventArrives) {
    // Frame 3 is the last one written while the sending buffer still carries frame 2, so the wait
    // begins as not done.
    slot.frames.frameNumber = 3;
    slot.streams.sendingBuffer = 2;
    slot.streams.streamBuffers[2].frameNumber = 2;
    slot.device.deviceStatusWord = 40;
    int done = -1;
    uint16_t status = 0;
    // Not done and nothing arrives: one short wait, then the status word.
    EXPECT_EQ(WaitFrameDone(kHandle, 1, &status, &done), kWaitHandleValid);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(status, 40);

    std::thread worker([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The buffer is brought up to date before the event is set, because the woken wait looks
        // at the buffer again and would otherwise still find the old frame.
        slot.streams.streamBuffers[2].frameNumber = 3;
        slot.streams.streamBuffers[2].allSent = 1;
        slot.streams.bufferDoneEvent.Set();
    });
    EXPECT_EQ(WaitFrameDone(kHandle, 10000, &status, &done), kWaitHandleValid);
    // Joined before the results are checked, as the thread uses the fixture's slot and must not
    // outlive the test.
    worker.join();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace vorix
