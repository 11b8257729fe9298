#pragma once
// Sample-ring output (StreamMode 2): the transport worker drains the slot's output ring in
// blocks of 200 samples, paced by its 1 ms tick.
//
// Per tick, in the worker:
//     bool extra = false;
//     if (NextSampleTick(slotIndex, extra) && sendPathIdle) {
//         size_t length = TakeSampleBlock(slotIndex, block, ++blockCounter, MilliTime(), extra);
//         if (length != 0) { send block, length bytes }
//     }
#include <cstddef>
#include <cstdint>

namespace vorix {

inline constexpr uint16_t kPacingShow = 0;  // 500 blocks/s plus catch-up blocks (playback)
inline constexpr uint16_t kPacingLive = 1;  // 800 blocks/s (live monitoring)

// Whether tick T is due for a block. extraBlock = catchUp on selector 0 at an even T that is
// not a multiple of 15; due = (selector 0 and T odd) or extraBlock or (selector 1 and T not a
// multiple of 5). Pure.
bool SampleBlockDue(uint16_t tick, uint16_t selector, bool catchUp, bool& extraBlock);

// Advances the slot's tick counter and applies SampleBlockDue with the slot's pacing selector
// and catch-up request. Worker thread only; never blocks.
bool NextSampleTick(int slotIndex, bool& extraBlock);

// Builds the next 1,244-byte sample block (command 30) from the slot's output ring into out.
// Returns 0 and changes nothing when fewer than 200 samples are waiting (or for a bad slot).
// Otherwise: clears the catch-up request when extraBlock, runs ApplyOutputCorrection on the
// 200 samples at the read position, copies them scrambled into out while advancing the read
// position (wrapping at 72,000), adds 200 to the read counter and the per-block increment to
// the write counter, and returns 1,244. Takes only the frame mutex; never allocates. With
// onlyIfUnlocked a held frame mutex makes it return 0 and change nothing (the correction then
// runs under the mutex), so that a thread serving several slots never waits for one.
// While the slot's pause loop is set, the block comes from the loop instead, uncorrected, and
// the ring's counters stay as they are.
size_t TakeSampleBlock(int slotIndex, uint8_t* out, uint32_t blockCounter, uint32_t nowMs,
                       bool extraBlock, bool onlyIfUnlocked = false);

}  // namespace vorix
