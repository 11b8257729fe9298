#pragma once
// Play-out of decoded frames: the device plays the newest complete stream buffer point by
// point at its point period and repeats it until a newer one is complete; a newer buffer takes
// over when the current pass of the playing one ends. Time comes from an injectable clock so
// that tests can step it.
#include <cstdint>
#include <functional>
#include <vector>

#include "devicelink/ReplyHeader.h"
#include "devsim/PointDecoder.h"

namespace vorix::devsim {

// A newly completed buffer that started playing (repetitions are not logged): when, its point
// count and its first point (tests put a frame's number there).
struct PlayStart {
    uint64_t startNs = 0;
    uint32_t points = 0;
    LaserPoint first;
};

// Nanoseconds of a monotonic clock.
using SimClock = std::function<uint64_t()>;
SimClock SteadySimClock();

class FramePlayer {
  public:
    // deviceClockHz: what the point period counts (24 MHz kind 1, 28 MHz kind 2).
    explicit FramePlayer(uint32_t deviceClockHz);

    void SetClock(SimClock clock) { clock_ = std::move(clock); }
    // Also hands each play start to sink, on the thread that brings the play-out up to date.
    void SetPlayStartSink(std::function<void(const PlayStart&)> sink) { sink_ = std::move(sink); }

    // A buffer was received completely and decoded. It becomes the next buffer to play when
    // it is newer (1..1,023 identifiers ahead, modulo 2,048) than the newest one so far.
    void Offer(DecodedFrame frame);

    // Writes the variant-1 play-out fields into a reply header: identifier of the buffer
    // playing, points remaining in its current pass, and 1 when it was repeated since a reply
    // last went out (ReplySent).
    void Report(ReplyHeader& header);
    // A computer started a new session: its buffer identifiers start afresh, so the next
    // complete buffer is taken whatever its identifier. The playing frame goes on until then.
    void StartSession() { haveNewest_ = false; }
    // The firmware restarted: nothing plays and nothing waits until a buffer arrives. The last
    // played frame and the log stay for inspection.
    void Restarted() {
        Advance();
        playing_ = false;
        hasNext_ = false;
        haveNewest_ = false;
        repeatedSinceReport_ = false;
    }
    // A reply with these fields went out: the repetitions so far are reported.
    void ReplySent() { repeatedSinceReport_ = false; }

    // Brings the play-out up to the clock; Report and the getters below call it.
    void Advance();

    bool playing() { return Advance(), playing_; }
    // The frame that plays (or played last).
    const DecodedFrame& LastPlayedFrame() { return Advance(), current_; }
    uint16_t playingBufferId() { return Advance(), current_.bufferId; }
    uint16_t pointsRemaining();
    // Passes started (first plays and repetitions) and of those the repetitions.
    uint64_t framesPlayed() { return Advance(), framesPlayed_; }
    uint64_t repetitions() { return Advance(), repetitions_; }
    // Play starts in order, the first kPlayLogLimit of them.
    static constexpr size_t kPlayLogLimit = 1'000'000;
    const std::vector<PlayStart>& playLog() { return Advance(), playLog_; }

  private:
    uint64_t PassNs(const DecodedFrame& frame) const;
    void Start(uint64_t at);
    void LogStart(uint64_t at);

    uint32_t deviceClockHz_;
    SimClock clock_;
    bool playing_ = false;
    bool hasNext_ = false;
    DecodedFrame current_;
    DecodedFrame next_;
    uint16_t newestId_ = 0;
    bool haveNewest_ = false;
    uint64_t passStartNs_ = 0;
    uint64_t framesPlayed_ = 0;
    uint64_t repetitions_ = 0;
    bool repeatedSinceReport_ = false;
    std::vector<PlayStart> playLog_;
    std::function<void(const PlayStart&)> sink_;
};

}  // namespace vorix::devsim
