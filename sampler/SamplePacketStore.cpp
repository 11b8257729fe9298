/*
 * Unmasks capture packets into a ring, choosing by stream index whether samples are appended,
 * appended after blank filler, written back into an earlier hole or left out. Within a run the
 * expected index and the write counter advance by the same amounts, so a distance in the stream is
 * also a distance in the ring. StartRun ties the two together and records the pair, from which
 * StreamIndexOf later turns a counter back into a stream index. ResetCapture, a size change, a
 * jump too large for the ring or repeated far-behind packets clear the synchronised flag, and the
 * next usable packet then starts a new run.
 */
#include "sampler/SamplePacketStore.h"

#include <algorithm>

#include "devicelink/CapturePackets.h"

namespace vorix::sampler {
namespace {

constexpr uint8_t kTriggerLevel = 20;
constexpr uint8_t kBlankCentre[kMaxSampleSize] = {0, 0, 0x88, 0, 0, 0, 0, 0, 0};

// Ring position of the sample counted `counter`, given that the write counter sits at
// writePosition. Recording rings keep position = counter mod capacity.
uint32_t PositionOf(const SampleRing& ring, RingRole role, uint32_t counter) {
    if (role == RingRole::Recording) {
        return counter % kRingSamples;
    }
    // Other rings have no fixed tie between counter and position, so the place is found by
    // stepping back from the writer. With the writer at position 3, a sample 5 back gives -2,
    // which wraps to capacity - 2; the remainder keeps its sign, hence the correction at the end.
    const int64_t back =
        static_cast<int32_t>(ring.writeCounter.load(std::memory_order_relaxed) - counter);
    int64_t position =
        static_cast<int64_t>(ring.writePosition.load(std::memory_order_relaxed)) - back;
    position %= kRingSamples;
    return static_cast<uint32_t>(position < 0 ? position + kRingSamples : position);
}

void MarkFilled(SampleRing& ring, uint32_t position, bool filled) {
    // Each word holds the bits of 64 positions: position 130 is bit 2 of word 2. The atomic or/and
    // leaves the neighbouring positions' bits as they are.
    std::atomic<uint64_t>& word = ring.capture.filled[position / 64];
    const uint64_t bit = uint64_t{1} << (position % 64);
    if (filled) {
        word.fetch_or(bit, std::memory_order_release);
    } else {
        word.fetch_and(~bit, std::memory_order_release);
    }
}

// Copies count samples from the packet (unmasking them), starting with sample `skip` of the
// packet, to the positions from `position` on.
void CopySamples(SampleRing& ring, uint32_t position, const uint8_t* payload, size_t sampleSize,
                 size_t skip, size_t count) {
    // The ring's element size may be smaller than the packet's. Each sample then keeps its leading
    // bytes, while the input still steps by the packet's own size. The mask index restarts at
    // every sample.
    const size_t stored = ring.elementSize;
    const uint8_t* in = payload + skip * sampleSize;
    for (size_t s = 0; s < count; ++s) {
        uint8_t* out = ring.samples + size_t{position} * stored;
        for (size_t i = 0; i < stored; ++i) {
            StoreSampleByte(out[i], static_cast<uint8_t>(in[i] ^ wire::CaptureMask(i)));
        }
        // The bit is set after the bytes, with release order, so whoever sees it through
        // PositionFilled also sees the sample.
        MarkFilled(ring, position, true);
        in += sampleSize;
        position = position + 1 == kRingSamples ? 0 : position + 1;
    }
}

// Writes filler and clears the filled bits, which keeps a hole distinguishable from delivered
// samples until a late packet sets them. The write counter is left to the caller.
void FillBlank(SampleRing& ring, uint32_t position, uint32_t count) {
    const size_t stored = ring.elementSize;
    for (uint32_t s = 0; s < count; ++s) {
        uint8_t* out = ring.samples + size_t{position} * stored;
        for (size_t i = 0; i < stored; ++i) {
            StoreSampleByte(out[i], kBlankCentre[i]);
        }
        MarkFilled(ring, position, false);
        position = position + 1 == kRingSamples ? 0 : position + 1;
    }
}

void Advance(SampleRing& ring, uint32_t samples) {
    ring.writePosition.store(
        (ring.writePosition.load(std::memory_order_relaxed) + samples) % kRingSamples,
        std::memory_order_relaxed);
    // The counter is stored last and with release order: a reader that acquires it also sees the
    // new position and the sample bytes written before. Calling this before the copy would expose
    // unfinished samples.
    ring.writeCounter.store(ring.writeCounter.load(std::memory_order_relaxed) + samples,
                            std::memory_order_release);
}

// Begins a run at the writer's present place; the ring is not rewound. The counter and index pair
// goes into its slot before the run count is published, so a reader of the count finds the slot
// filled in. Once all slots are used, the oldest run is overwritten.
void StartRun(SampleRing& ring, RingRole role, uint32_t firstIndex, std::mutex& readerLock) {
    SampleCapture& capture = ring.capture;
    capture.expectedIndex.store(firstIndex, std::memory_order_relaxed);
    capture.resyncAttempts.store(0, std::memory_order_relaxed);
    const uint32_t runs = capture.runs.load(std::memory_order_relaxed);
    CaptureRun& run = capture.run[runs % kCaptureRunSlots];
    run.counter.store(ring.writeCounter.load(std::memory_order_relaxed), std::memory_order_relaxed);
    run.index.store(firstIndex, std::memory_order_relaxed);
    capture.runs.store(runs + 1, std::memory_order_release);
    if (role == RingRole::Output) {
        // A fresh run plays from its first sample, never from what the ring held before.
        std::lock_guard lock(readerLock);
        ring.readPosition.store(ring.writePosition.load(std::memory_order_relaxed),
                                std::memory_order_relaxed);
        ring.readCounter.store(ring.writeCounter.load(std::memory_order_relaxed),
                               std::memory_order_release);
    }
    capture.synchronised.store(1, std::memory_order_release);
}

StoreOutcome FillLate(SampleRing& ring, RingRole role, uint32_t behind, uint32_t count,
                      const uint8_t* payload, size_t sampleSize, std::mutex& readerLock) {
    std::lock_guard lock(readerLock);
    const uint32_t written = ring.writeCounter.load(std::memory_order_relaxed);
    // Example: with 1000 written, 50 behind and 20 samples, the target is 950. A reader at 960 has
    // passed 10, so the last 10 go in from 960 on; a reader at 970 has passed all 20 and the
    // packet is too late. The lock keeps the reader from moving between this test and the copy.
    const uint32_t target = written - behind;
    const uint32_t read = ring.readCounter.load(std::memory_order_acquire);
    // How far the reader already is into the hole (it reads up to, never past, the writer).
    const int32_t passed = static_cast<int32_t>(read - target);
    const uint32_t skip = passed > 0 ? static_cast<uint32_t>(passed) : 0;
    if (skip >= count) {
        ring.capture.tooLate.fetch_add(1, std::memory_order_relaxed);
        return StoreOutcome::TooLate;
    }
    // The filled bits are not consulted, so a repeat of samples already held is simply written
    // again. The write counter does not move, because these places were counted when the gap was
    // made.
    CopySamples(ring, PositionOf(ring, role, target + skip), payload, sampleSize, skip,
                count - skip);
    return StoreOutcome::Filled;
}

}  // namespace

void ResetCapture(SampleRing& ring) {
    SampleCapture& capture = ring.capture;
    // Clearing this flag makes the next usable packet start a new run. The ring's positions,
    // counters and list of earlier runs stay as they are.
    capture.synchronised.store(0, std::memory_order_release);
    capture.dropped.store(0, std::memory_order_relaxed);
    capture.restored.store(0, std::memory_order_relaxed);
    capture.firstPacket.store(1, std::memory_order_relaxed);
}

StoreOutcome StoreSamplePacket(const uint8_t* datagram, size_t length, SampleRing& ring,
                               RingRole role, std::mutex& readerLock) {
    SampleCapture& capture = ring.capture;
    wire::CapturePacketHeader header;
    if (!wire::ReadCaptureHeader(datagram, length, header)) {
        capture.refused.fetch_add(1, std::memory_order_relaxed);
        return StoreOutcome::Refused;
    }
    const uint32_t sampleSize = wire::CaptureElementSize(header.flags);
    const uint32_t n = header.count;
    // Checked before any stream state changes. The copy loops rely on it, as they do no bounds
    // check on the datagram.
    if (sampleSize == 0 || n == 0 || length < wire::kCaptureHeaderLength + size_t{n} * sampleSize) {
        capture.refused.fetch_add(1, std::memory_order_relaxed);
        return StoreOutcome::Refused;
    }
    // Output rings feed devices, which take six-byte samples.
    const uint32_t stored = role == RingRole::Output ? kPackedSampleSize : sampleSize;
    const uint8_t hold = capture.holdElementSize.load(std::memory_order_acquire);
    // Samples already in the ring are laid out at the old size, so a change is either refused
    // while the size is held or forces a new run.
    if (ring.elementSize != stored) {
        if (hold == kHoldSize) {
            capture.refused.fetch_add(1, std::memory_order_relaxed);
            return StoreOutcome::Refused;
        }
        std::atomic_ref<uint32_t>(ring.elementSize).store(stored, std::memory_order_release);
        capture.synchronised.store(0, std::memory_order_relaxed);
    }
    // The first packet accepted in this mode settles the size, changed or not, and later packets
    // of another size are refused.
    if (hold == kTakeNextSize) {
        capture.holdElementSize.store(kHoldSize, std::memory_order_release);
    }

    const uint32_t c = header.firstIndex;
    // A first time of zero means that none has been taken yet.
    if (capture.firstTime.load(std::memory_order_relaxed) == 0) {
        capture.firstTime.store(header.timeMs, std::memory_order_relaxed);
        capture.firstIndex.store(c, std::memory_order_relaxed);
    } else {
        capture.lastTime.store(header.timeMs, std::memory_order_relaxed);
        capture.lastIndex.store(c, std::memory_order_relaxed);
    }
    capture.samplesReceived.fetch_add(n, std::memory_order_relaxed);
    capture.packetsReceived.fetch_add(1, std::memory_order_relaxed);

    if ((header.flags & wire::kCaptureRepeatFlag) == 0) {
        if (capture.firstPacket.load(std::memory_order_relaxed) != 0) {
            capture.firstPacket.store(0, std::memory_order_relaxed);
        } else if (header.sequence != capture.lastSequence.load(std::memory_order_relaxed) + 1) {
            capture.dropped.fetch_add(1, std::memory_order_relaxed);
            capture.lossIndex.store(c - n, std::memory_order_relaxed);
        }
        capture.lastSequence.store(header.sequence, std::memory_order_relaxed);
    } else if (c == capture.lossIndex.load(std::memory_order_relaxed)) {
        capture.restored.fetch_add(1, std::memory_order_relaxed);
    }

    // The run starts at this packet's own index, so the packet then takes the in-order path below.
    if (capture.synchronised.load(std::memory_order_relaxed) == 0) {
        StartRun(ring, role, c, readerLock);
    }
    const uint8_t* payload = datagram + wire::kCaptureHeaderLength;
    // What the reader took before it moved on is done with before its place is written again.
    (void)ring.readCounter.load(std::memory_order_acquire);
    const uint32_t expected = capture.expectedIndex.load(std::memory_order_relaxed);
    // Stream indices compare modulo 2^32: the wrap after about 12 hours is no jump.
    const int32_t ahead = static_cast<int32_t>(c - expected);
    if (ahead == 0) {
        CopySamples(ring, PositionOf(ring, role, ring.writeCounter.load()), payload, sampleSize, 0,
                    n);
        Advance(ring, n);
        capture.expectedIndex.store(c + n, std::memory_order_relaxed);
        return StoreOutcome::InOrder;
    }
    if (ahead < 0) {
        // Widened before negating, because the lowest 32-bit value has no positive counterpart in
        // 32 bits.
        const uint32_t behind = static_cast<uint32_t>(-static_cast<int64_t>(ahead));
        if (behind > kFarBehind) {
            const uint16_t attempts =
                static_cast<uint16_t>(capture.resyncAttempts.load(std::memory_order_relaxed) + 1);
            // The packet is not stored. In-order packets do not clear this count, StartRun does;
            // the eleventh far-behind packet gives up the run, and the one after it begins a new
            // one.
            capture.resyncAttempts.store(attempts, std::memory_order_relaxed);
            if (attempts > kResyncAttempts) {
                capture.synchronised.store(0, std::memory_order_relaxed);
            }
            return StoreOutcome::FarBehind;
        }
        // A packet reaching into samples not expected yet fills only its part of the hole.
        return FillLate(ring, role, behind, std::min(n, behind), payload, sampleSize, readerLock);
    }
    const uint32_t gap = static_cast<uint32_t>(ahead);
    // Blank samples and packet must fit in the ring together. The subtraction avoids an
    // overflowing sum and needs n to be no larger than the ring.
    if (gap > kRingSamples - n) {
        capture.synchronised.store(0, std::memory_order_relaxed);
        return StoreOutcome::Dropped;
    }
    const uint32_t gapStart = PositionOf(ring, role, ring.writeCounter.load());
    FillBlank(ring, gapStart, gap);
    CopySamples(ring, (gapStart + gap) % kRingSamples, payload, sampleSize, 0, n);
    // One advance publishes filler and packet together. Expecting 1000 and receiving 20 samples
    // from 1050 writes 50 blanks, moves the writer by 70 and expects 1070 next.
    Advance(ring, gap + n);
    capture.expectedIndex.store(c + n, std::memory_order_relaxed);
    return StoreOutcome::Gap;
}

bool NewestSampleLit(const SampleRing& ring) {
    const uint32_t written = ring.writeCounter.load(std::memory_order_acquire);
    // Only samples of the present run count, never what an earlier capture left.
    if (ring.capture.synchronised.load(std::memory_order_acquire) == 0 ||
        written == NewestRunStart(ring)) {
        return false;
    }
    // Taking the counter modulo the capacity is valid for recording rings only.
    const uint32_t position = written == 0 ? 0 : (written - 1) % kRingSamples;
    const uint8_t* sample = ring.samples + size_t{position} * ring.elementSize;
    // Blank filler has its only non-zero byte at offset 2, so a hole never counts as lit.
    for (size_t i = 3; i < ring.elementSize; ++i) {
        if (sample[i] > kTriggerLevel) {
            return true;
        }
    }
    return false;
}

uint32_t StreamIndexOf(const SampleRing& ring, uint32_t counter) {
    const SampleCapture& capture = ring.capture;
    const uint32_t runs = capture.runs.load(std::memory_order_acquire);
    const uint32_t oldest = runs > kCaptureRunSlots ? runs - kCaptureRunSlots : 0;
    // Searches from the newest run back for the one that contains the counter. With runs at
    // counter 0 (index 500) and 100 (index 9000), counter 120 gives 9020 and 40 gives 540. The
    // oldest run kept also answers for anything before it; with no runs the counter itself is
    // returned.
    for (uint32_t r = runs; r > oldest; --r) {
        const CaptureRun& run = capture.run[(r - 1) % kCaptureRunSlots];
        const uint32_t start = run.counter.load(std::memory_order_relaxed);
        if (static_cast<int32_t>(counter - start) >= 0 || r - 1 == oldest) {
            return run.index.load(std::memory_order_relaxed) + (counter - start);
        }
    }
    return counter;
}

uint32_t NewestRunStart(const SampleRing& ring) {
    const uint32_t runs = ring.capture.runs.load(std::memory_order_acquire);
    return runs == 0 ? 0
                     : ring.capture.run[(runs - 1) % kCaptureRunSlots].counter.load(
                           std::memory_order_relaxed);
}

}  // namespace vorix::sampler
