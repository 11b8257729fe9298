#pragma once
// One recorder device's sample file while a recording runs, and the recording duty that
// appends to it: every 100 ms everything the ring holds beyond the newest 1,000 samples (kept
// back so that late packets can still fill their holes), at most the newest 71,000.
//
// The loss report says exactly where the file holds blank centre samples instead of the
// device's signal (holes no packet filled in time), where the stream started again (cuts), and
// how many samples were given up because the ring ran full.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "devicelink/SampleRing.h"

namespace vorix::sampler {

inline constexpr uint32_t kDutyPeriodMs = 100;
inline constexpr uint32_t kHeldBack = 1000;
inline constexpr uint32_t kMostPerDuty = 71000;
inline constexpr uint32_t kTriggerPreRoll = 2000;

enum class LossKind : uint8_t {
    Blank,   // samples no packet delivered: blank centre in the file
    Cut,     // the stream started again at another index, or a pause ended; count = 0
    Capped,  // samples given up because the ring ran full (not in the file)
};

struct LossEntry {
    LossKind kind = LossKind::Blank;
    uint64_t fileSample = 0;   // where in the file (samples after the header)
    uint32_t streamIndex = 0;  // stream index of the first sample concerned
    uint32_t count = 0;
    bool operator==(const LossEntry&) const = default;
};

struct LossReport {
    uint64_t samplesWritten = 0;
    bool started = false;           // at least one sample written
    uint32_t firstStreamIndex = 0;  // stream index of the file's first sample
    uint64_t blankSamples = 0;
    uint64_t cappedSamples = 0;
    uint32_t cuts = 0;
    std::vector<LossEntry> entries;  // in file order; at most kMostEntries kept
    bool entriesCut = false;         // more than that happened
    static constexpr size_t kMostEntries = 4096;
};

class RecordingTrack {
  public:
    RecordingTrack() = default;
    RecordingTrack(const RecordingTrack&) = delete;
    RecordingTrack& operator=(const RecordingTrack&) = delete;
    ~RecordingTrack() { Close(); }

    // Creates (replaces) the file and writes the header for the ring's element size. False
    // when the file cannot be created or written.
    bool Open(const std::string& path, uint32_t elementSize);
    // Nothing older than now is recorded: the reader jumps to the writer. Holds the ring's
    // element size while the file is open.
    static void SkipToNewest(SampleRing& ring);
    // After a pause: skips what came meanwhile and notes the cut in the report.
    void Resume(SampleRing& ring);
    // One duty step on the ring (the worker thread). readerLock is the lock late fills take.
    void Duty(SampleRing& ring, std::mutex& readerLock);
    void Close();

    bool open() const { return file_ != nullptr; }
    bool failed() const { return failed_; }
    const std::string& path() const { return path_; }
    const LossReport& report() const { return report_; }

  private:
    void Note(const LossEntry& entry);
    void Append(const SampleRing& ring, uint32_t firstCounter, uint32_t count);

    std::FILE* file_ = nullptr;
    std::string path_;
    uint32_t elementSize_ = 6;
    bool failed_ = false;
    uint32_t runsSeen_ = 0;
    bool resumed_ = false;
    LossReport report_;
    std::vector<uint8_t> scratch_;
    std::vector<uint8_t> filled_;
};

// The report as text lines for the window and the command line.
std::string FormatLossReport(const std::string& name, const LossReport& report);

}  // namespace vorix::sampler
