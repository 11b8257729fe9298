/*
 * Decides on each tick whether a slot owes its device a sample block, and builds that block from
 * the slot's output ring or, while a show is paused, from its pause loop. NextSampleTick passes
 * its extraBlock verdict to TakeSampleBlock, which clears the catch-up request only once a block
 * is certain; a tick that yields nothing leaves the request standing. Both sources can wrap in
 * mid-block, so each hands BuildSampleBlock two spans.
 */
#include "devicelink/SampleOutput.h"

#include <algorithm>
#include <mutex>
#include <span>

#include "devicelink/DeviceTable.h"
#include "devicelink/OutputCorrectionHook.h"
#include "devicelink/SamplePackets.h"

namespace vorix {
namespace {

constexpr uint32_t kBlockSamples = static_cast<uint32_t>(wire::kSamplesPerBlock);

// Steps by the packed size of 6 bytes, not by the 9 bytes per sample the ring's storage allows
// for: index 71,900 starts at byte 431,400.
const PackedSample* SampleAt(const SampleRing& ring, uint32_t index) {
    return reinterpret_cast<const PackedSample*>(ring.samples + index * kPackedSampleSize);
}

// The next block of a paused show's loop: sent as it is (it was corrected when first sent), the
// ring's counters untouched.
size_t TakePauseLoopBlock(DeviceSlot& slot, uint8_t* out, uint32_t blockCounter, uint32_t nowMs,
                          bool extraBlock, bool onlyIfUnlocked) {
    std::unique_lock<std::mutex> guard(slot.frames.frameMutex, std::defer_lock);
    if (onlyIfUnlocked) {
        if (!guard.try_lock()) {
            return 0;
        }
    } else {
        guard.lock();
    }
    SlotSampleRings& samples = slot.samples;
    // Read again under the mutex because the caller looked at it without the lock. A loop of at
    // least 200 samples also wraps at most once per block, which the two spans rely on.
    const uint32_t length = samples.pauseLoopLength.load(std::memory_order_relaxed);
    if (length < kBlockSamples) {
        return 0;  // resumed meanwhile: the ring goes on at the next tick
    }
    if (extraBlock) {
        samples.sampleCatchUp.store(0, std::memory_order_relaxed);
    }
    const uint32_t position = samples.pauseLoopPosition % length;
    // With a loop of 500 and position 400, 100 samples come from the end and 100 from the start,
    // and the next position is 100.
    const uint32_t firstCount = std::min(kBlockSamples, length - position);
    const wire::SampleBlockHeader header{
        blockCounter, nowMs, samples.outputRing.readCounter.load(std::memory_order_relaxed), 0};
    const size_t bytes = wire::BuildSampleBlock(
        out, header, std::span<const PackedSample>(samples.pauseLoop + position, firstCount),
        std::span<const PackedSample>(samples.pauseLoop, kBlockSamples - firstCount));
    samples.pauseLoopPosition = (position + kBlockSamples) % length;
    return bytes;
}

}  // namespace

bool SampleBlockDue(uint16_t tick, uint16_t selector, bool catchUp, bool& extraBlock) {
    const bool odd = tick % 2 != 0;
    // Of the even ticks only multiples of 30 are also multiples of 15, so a standing request is
    // served at tick 2 or 28 but has to wait at tick 30.
    extraBlock = catchUp && selector == kPacingShow && !odd && tick % 15 != 0;
    return (selector == kPacingShow && odd) || extraBlock ||
           (selector == kPacingLive && tick % 5 != 0);
}

bool NextSampleTick(int slotIndex, bool& extraBlock) {
    extraBlock = false;
    if (slotIndex < 0 || slotIndex >= kSlotCount) {
        return false;
    }
    DeviceSlot& slot = Devices().slots[slotIndex];
    // The tick advances even if no block can be sent, so the pacing pattern does not shift when
    // the ring runs dry.
    const uint16_t tick = ++slot.samples.sampleTick;
    return SampleBlockDue(tick, slot.samples.samplePacingSelector.load(std::memory_order_relaxed),
                          slot.samples.sampleCatchUp.load(std::memory_order_relaxed) != 0,
                          extraBlock);
}

size_t TakeSampleBlock(int slotIndex, uint8_t* out, uint32_t blockCounter, uint32_t nowMs,
                       bool extraBlock, bool onlyIfUnlocked) {
    if (slotIndex < 0 || slotIndex >= kSlotCount) {
        return 0;
    }
    DeviceSlot& slot = Devices().slots[slotIndex];
    if (slot.samples.pauseLoopLength.load(std::memory_order_acquire) != 0) {
        return TakePauseLoopBlock(slot, out, blockCounter, nowMs, extraBlock, onlyIfUnlocked);
    }
    SampleRing& ring = slot.samples.outputRing;
    const uint32_t written = ring.writeCounter.load(std::memory_order_acquire);
    // The unsigned difference stays right when the counters wrap: written 100 and read
    // 4,294,967,196 still give 200 waiting samples.
    const uint32_t read = ring.readCounter.load(std::memory_order_acquire);
    // Signed, so that a ring emptied under us (read ahead of write) counts as empty.
    if (static_cast<int32_t>(written - read) < static_cast<int32_t>(kBlockSamples)) {
        return 0;
    }
    std::unique_lock<std::mutex> guard(slot.frames.frameMutex, std::defer_lock);
    if (onlyIfUnlocked && !guard.try_lock()) {
        return 0;
    }
    if (extraBlock) {
        slot.samples.sampleCatchUp.store(0, std::memory_order_relaxed);
    }
    // Must come before the copy, since it changes the samples in the ring itself. A caller that
    // may wait gets here without the mutex and takes it only afterwards.
    ApplyOutputCorrection(ring, 0, kBlockSamples, slot.correction);
    if (!guard.owns_lock()) {
        guard.lock();
    }
    const uint32_t position =
        ring.readPosition.load(std::memory_order_relaxed) % kSampleRingCapacity;
    const uint32_t firstCount = std::min(kBlockSamples, kSampleRingCapacity - position);
    const wire::SampleBlockHeader header{blockCounter, nowMs, read, 0};
    const size_t length = wire::BuildSampleBlock(
        out, header, std::span<const PackedSample>(SampleAt(ring, position), firstCount),
        std::span<const PackedSample>(SampleAt(ring, 0), kBlockSamples - firstCount));
    ring.readPosition.store((position + kBlockSamples) % kSampleRingCapacity,
                            std::memory_order_relaxed);
    // Released after the new read position is stored, so a thread that acquires this counter value
    // also sees that position.
    ring.readCounter.fetch_add(kBlockSamples, std::memory_order_release);
    ring.writeCounter.fetch_add(ring.writeIncrementPerBlock, std::memory_order_release);
    return length;
}

}  // namespace vorix
