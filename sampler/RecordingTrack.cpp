/*
 * Moves captured samples from a ring into a file and keeps a report of where the file departs from
 * the stream. Open writes the header, SkipToNewest or Resume brings the reader level with the
 * writer, and repeated calls of Duty then copy what has arrived and pass it to Append, until
 * Close. Counters run freely in 32 bits; a ring position is a counter modulo kRingSamples. The
 * newest kHeldBack samples stay in the ring for a later call.
 */
#include "sampler/RecordingTrack.h"

#include <algorithm>

#include "sampler/SampleFile.h"
#include "sampler/SamplePacketStore.h"

namespace vorix::sampler {
namespace {

// Append copies only the first elementSize_ bytes, so one table serves both sample sizes.
constexpr uint8_t kBlankCentre[kMaxSampleSize] = {0, 0, 0x88, 0, 0, 0, 0, 0, 0};

}  // namespace

bool RecordingTrack::Open(const std::string& path, uint32_t elementSize) {
    Close();
    path_ = path;
    elementSize_ = elementSize == 9 ? 9 : 6;
    failed_ = false;
    report_ = {};
    report_.entries.reserve(LossReport::kMostEntries);
    // The buffers are sized once for the largest sample and the longest stretch. Duty may still
    // change the element size, and it can then do so without growing them.
    scratch_.resize(size_t{kMostPerDuty} * kMaxSampleSize);
    filled_.resize(kMostPerDuty);
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        return false;
    }
    const auto header = RecordedHeader(elementSize_);
    // The flush makes a write error show here, so Open can refuse the file before any sample is
    // taken.
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size() ||
        std::fflush(file_) != 0) {
        Close();
        return false;
    }
    return true;
}

void RecordingTrack::SkipToNewest(SampleRing& ring) {
    SampleCapture& capture = ring.capture;
    // Before the first packet of a capture the size is not known yet: the first one tells.
    const bool known = capture.synchronised.load(std::memory_order_acquire) != 0;
    capture.holdElementSize.store(known ? kHoldSize : kTakeNextSize, std::memory_order_release);
    // Position and counter are set from one reading of the writer's counter. Two readings could
    // differ by a packet and leave them pointing at different samples.
    const uint32_t written = ring.writeCounter.load(std::memory_order_acquire);
    ring.readPosition.store(written % kRingSamples, std::memory_order_relaxed);
    ring.readCounter.store(written, std::memory_order_release);
    capture.firstIndex.store(0, std::memory_order_relaxed);
    capture.firstTime.store(0, std::memory_order_relaxed);
    capture.samplesReceived.store(0, std::memory_order_relaxed);
    capture.packetsReceived.store(0, std::memory_order_relaxed);
    capture.dropped.store(0, std::memory_order_relaxed);
}

void RecordingTrack::Resume(SampleRing& ring) {
    SkipToNewest(ring);
    // A resume before the first sample was written is no cut, as nothing in the file precedes it.
    // Otherwise Append notes the cut with the next stretch.
    resumed_ = report_.started;
}

void RecordingTrack::Note(const LossEntry& entry) {
    // The totals are updated before the list is touched, so they stay exact when the list is full.
    switch (entry.kind) {
        case LossKind::Blank:
            report_.blankSamples += entry.count;
            break;
        case LossKind::Cut:
            ++report_.cuts;
            break;
        case LossKind::Capped:
            report_.cappedSamples += entry.count;
            break;
    }
    if (!report_.entries.empty()) {
        LossEntry& last = report_.entries.back();
        // Entries that continue each other in both file and stream are joined: 50 blanks at file
        // sample 100 and 50 more at 150 become one entry of 100. Cuts have no length and stay
        // separate. Joining is tried before the size limit, so it still works on a full list.
        if (last.kind == entry.kind && entry.kind != LossKind::Cut &&
            last.fileSample + last.count == entry.fileSample &&
            last.streamIndex + last.count == entry.streamIndex) {
            last.count += entry.count;
            return;
        }
    }
    if (report_.entries.size() < LossReport::kMostEntries) {
        report_.entries.push_back(entry);
    } else {
        report_.entriesCut = true;
    }
}

void RecordingTrack::Duty(SampleRing& ring, std::mutex& readerLock) {
    if (file_ == nullptr) {
        return;
    }
    const uint32_t written = ring.writeCounter.load(std::memory_order_acquire);
    uint32_t read = ring.readCounter.load(std::memory_order_acquire);
    // Unsigned subtraction keeps this right when the counter wraps: written 5 and read 4294967290
    // leave 11 waiting.
    uint32_t waiting = written - read;
    if (waiting > kMostPerDuty) {
        // The oldest samples are given up: the ring is about to overwrite them.
        const uint32_t given = waiting - kMostPerDuty;
        // The entry has to be made before read moves on, since it names the stream index of the
        // first sample given up.
        Note({LossKind::Capped, report_.samplesWritten, StreamIndexOf(ring, read), given});
        read = written - kMostPerDuty;
        waiting = kMostPerDuty;
        ring.readCounter.store(read, std::memory_order_release);
    }
    // Gaps among the newest samples may still be filled by late packets, so these wait for a later
    // call.
    if (waiting <= kHeldBack) {
        return;
    }
    const uint32_t count = waiting - kHeldBack;
    // The size may change only until the first sample is appended; at this point the file holds
    // nothing but its header, so rewriting that is enough.
    if (!report_.started && ElementSizeOf(ring) != elementSize_ &&
        ring.capture.holdElementSize.load(std::memory_order_acquire) == kHoldSize) {
        // The first packet came after the file was opened and had the other size.
        elementSize_ = ElementSizeOf(ring);
        const auto header = RecordedHeader(elementSize_);
        if (std::fseek(file_, 0, SEEK_SET) != 0 ||
            std::fwrite(header.data(), 1, header.size(), file_) != header.size() ||
            std::fseek(file_, 0, SEEK_END) != 0) {
            failed_ = true;
            Close();
            return;
        }
    }
    const size_t size = elementSize_;
    {
        // Late fills take this lock: what is copied here is what the report describes.
        std::lock_guard lock(readerLock);
        const uint32_t first = read % kRingSamples;
        for (uint32_t s = 0; s < count; ++s) {
            filled_[s] = PositionFilled(ring, (first + s) % kRingSamples) ? 1 : 0;
        }
        // A stretch that runs over the ring's end is copied in two parts: starting 100 samples
        // before the end, a count of 300 takes 100 there and 200 from the ring's start.
        const uint32_t before = std::min(count, kRingSamples - first);
        std::copy_n(ring.samples + size_t{first} * size, size_t{before} * size, scratch_.data());
        std::copy_n(ring.samples, size_t{count - before} * size,
                    scratch_.data() + size_t{before} * size);
        ring.readPosition.store((read + count) % kRingSamples, std::memory_order_relaxed);
        // The counter is released only after the copy, so a thread that acquires it knows the
        // samples before it have been taken.
        ring.readCounter.store(read + count, std::memory_order_release);
    }
    // The file is written after the lock is released, so a slow disk does not hold up late fills.
    Append(ring, read, count);
}

void RecordingTrack::Append(const SampleRing& ring, uint32_t firstCounter, uint32_t count) {
    const size_t size = elementSize_;
    if (!report_.started) {
        report_.started = true;
        report_.firstStreamIndex = StreamIndexOf(ring, firstCounter);
        // Runs begun after the first sample taken are still to come in the file.
        runsSeen_ = ring.capture.runs.load(std::memory_order_acquire);
        // Steps back from the newest run to the last one begun at or before the first sample, at
        // most as far as the slots reach. With runs at 0, 500 and 900 and a first counter of 400,
        // runsSeen_ falls from 3 to 1, leaving the last two to be noted as cuts.
        for (uint32_t back = 0; back < kCaptureRunSlots && runsSeen_ > 0; ++back) {
            const CaptureRun& run = ring.capture.run[(runsSeen_ - 1) % kCaptureRunSlots];
            if (static_cast<int32_t>(run.counter.load(std::memory_order_relaxed) - firstCounter) <=
                0) {
                break;
            }
            --runsSeen_;
        }
    }
    if (resumed_) {
        resumed_ = false;
        Note({LossKind::Cut, report_.samplesWritten, StreamIndexOf(ring, firstCounter), 0});
    }
    // Runs that began inside this stretch are cuts in the file. A run the writer began after
    // this stretch was taken starts beyond it, behind samples of the old run still held back:
    // its cut belongs to a later stretch.
    const uint32_t runs = ring.capture.runs.load(std::memory_order_acquire);
    for (; runsSeen_ < runs; ++runsSeen_) {
        const CaptureRun& run = ring.capture.run[runsSeen_ % kCaptureRunSlots];
        // The signed difference gives the place within the stretch: counter 5040 against a first
        // counter of 5000 is 40, so with 1000 samples written the cut lies at file sample 1040. A
        // value equal to count is accepted, as that cut falls just before the next stretch.
        const int32_t into =
            static_cast<int32_t>(run.counter.load(std::memory_order_relaxed) - firstCounter);
        if (into > static_cast<int32_t>(count)) {
            break;
        }
        if (into < 0) {
            continue;  // begun in samples a resume skipped: the resume's cut stands for it
        }
        Note({LossKind::Cut, report_.samplesWritten + static_cast<uint32_t>(into),
              run.index.load(std::memory_order_relaxed), 0});
    }
    for (uint32_t s = 0; s < count;) {
        if (filled_[s] != 0) {
            ++s;
            continue;
        }
        // Each unbroken gap is overwritten with blank samples and noted once, so the file keeps
        // one sample for each place in the stretch.
        uint32_t end = s;
        while (end < count && filled_[end] == 0) {
            std::copy_n(kBlankCentre, size, scratch_.data() + size_t{end} * size);
            ++end;
        }
        Note({LossKind::Blank, report_.samplesWritten + s, StreamIndexOf(ring, firstCounter + s),
              end - s});
        s = end;
    }
    const size_t bytes = size_t{count} * size;
    // After a failed write file_ is null, so further Duty calls return at once, and samplesWritten
    // does not count this stretch.
    if (std::fwrite(scratch_.data(), 1, bytes, file_) != bytes || std::fflush(file_) != 0) {
        failed_ = true;
        std::fclose(file_);
        file_ = nullptr;
        return;
    }
    // This comes last because the entries above use the old total as the stretch's starting point
    // in the file.
    report_.samplesWritten += count;
}

void RecordingTrack::Close() {
    if (file_ != nullptr) {
        // fclose can still report a write error, so failed_ may become true only here.
        if (std::fclose(file_) != 0) {
            failed_ = true;
        }
        file_ = nullptr;
    }
}

std::string FormatLossReport(const std::string& name, const LossReport& report) {
    std::string text = name + ": " + std::to_string(report.samplesWritten) + " samples written";
    if (report.started) {
        text += " from stream index " + std::to_string(report.firstStreamIndex);
    }
    text += "; " + std::to_string(report.blankSamples) + " blank-filled, " +
            std::to_string(report.cuts) + " resync cuts, " + std::to_string(report.cappedSamples) +
            " given up at the ring limit\n";
    // An entry reads like "  blank at file sample 100, stream index 900, 50 samples"; a cut ends
    // after the stream index. If the list was cut short, the totals in the first line still cover
    // everything noted.
    for (const LossEntry& entry : report.entries) {
        const char* kind = entry.kind == LossKind::Blank ? "blank"
                           : entry.kind == LossKind::Cut ? "cut"
                                                         : "given up";
        text += "  " + std::string(kind) + " at file sample " + std::to_string(entry.fileSample) +
                ", stream index " + std::to_string(entry.streamIndex);
        if (entry.kind != LossKind::Cut) {
            text += ", " + std::to_string(entry.count) + " samples";
        }
        text += "\n";
    }
    if (report.entriesCut) {
        text += "  (further entries left out)\n";
    }
    return text;
}

}  // namespace vorix::sampler
