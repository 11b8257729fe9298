#pragma once
#include <atomic>
#include <cstdint>

namespace vorix {

// Delivery of one stream buffer to the device. Sending: built, fragments still to go out;
// AllSent: every fragment went out at least once, some not yet acknowledged (they go out again
// while this is the sending buffer); Acknowledged: the device holds the whole buffer. A newer
// buffer may replace the sending one once it is all sent; the replaced record keeps its state
// until it is chosen again or freed. Which buffer the device plays is the slot's playingBuffer;
// doneSignalled records that waiters were released for it.
enum class StreamBufferState : uint8_t { Free, Sending, AllSent, Acknowledged };

// One frame on its way to the device: which fragments went out and which the device holds.
// The worker owns it; callers waiting for a frame read the three atomic fields.
struct StreamBuffer {
    std::atomic<StreamBufferState> state{StreamBufferState::Free};
    uint16_t identifier = 0;  // 11 bits
    std::atomic<uint32_t> frameNumber{0};
    uint8_t fragmentCount = 0;
    uint32_t acknowledgedMask = 0;
    uint32_t sentMask = 0;
    uint32_t pointsPerSecond = 0;
    uint16_t pointCount = 0;
    int16_t remainingMs = 0;  // -1 = not yet reported
    std::atomic<uint8_t> doneSignalled{0};
    uint8_t nextFragment = 0;

    bool InUse() const { return state.load(std::memory_order_relaxed) != StreamBufferState::Free; }
    // Every fragment went out (any thread).
    bool AllSent() const {
        const StreamBufferState now = state.load(std::memory_order_acquire);
        return now == StreamBufferState::AllSent || now == StreamBufferState::Acknowledged;
    }
    // Mask of all fragment bits of this buffer.
    uint32_t AllFragments() const {
        return fragmentCount >= 32 ? 0xFFFFFFFFu : (1u << fragmentCount) - 1;
    }

    void Clear() {
        state.store(StreamBufferState::Free, std::memory_order_relaxed);
        identifier = 0;
        frameNumber.store(0, std::memory_order_relaxed);
        fragmentCount = 0;
        acknowledgedMask = 0;
        sentMask = 0;
        pointsPerSecond = 0;
        pointCount = 0;
        remainingMs = 0;
        doneSignalled.store(0, std::memory_order_relaxed);
        nextFragment = 0;
    }
};

// The frame as the worker compressed it, ready to be wrapped into a stream buffer.
inline constexpr uint32_t kCompressedCapacity = 131072;
struct CompressedFrame {
    uint32_t pointCount;
    uint32_t pointsPerSecond;
    uint32_t form;  // 0 full, 1 delta
    uint32_t byteCount;
    uint32_t frameNumber;
    uint8_t data[kCompressedCapacity];
};

}  // namespace vorix
