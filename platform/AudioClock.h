#pragma once
// The position an audio player reports: held while stopped or paused, and while playing the
// playback core's audio clock, carried forward in real time between the core's updates so that
// it moves in 1 ms steps, never goes back, and stops at the length. Pure arithmetic over the
// readings and times it is given; the owner serialises the calls.
#include <cstdint>
#include <optional>

namespace vorix {

class AudioClock {
  public:
    // After the core said it has no more to play, a clock that has not moved for this long has
    // reached the real end of the audio.
    static constexpr uint64_t kEndQuietUs = 50'000;
    // Longest stretch carried forward past the core's last new reading: when the core stalls
    // (an underrun, a busy machine) the clock waits for it instead of running away.
    static constexpr uint64_t kMaxCarryUs = 100'000;

    // A new file: held at 0. lengthMs 0 means the length is unknown (no clamping).
    void Reset(double lengthMs);
    // Stopped, paused or moved: the position stays at positionMs (clamped to 0..length).
    void Hold(double positionMs);
    // Playback (re)starts from the held position. Until the core's clock is seen to move away
    // from it, the position stays there, so the start-up latency of the output is not counted.
    void Start();
    // While playing: the core's latest reading (ms; empty while it has none, e.g. during a seek)
    // at nowUs. Returns the position: never below the last one returned since Start, never
    // above the length; the length once the audio has ended (see CoreDrained).
    double Playing(std::optional<double> coreMs, uint64_t nowUs);
    // The core has decoded the last of the file; what it buffered still plays. The audio has
    // ended once the clock reaches the length or stands still for kEndQuietUs (the real end
    // may come before the length the file announced): the position is then the length.
    void CoreDrained() { draining_ = true; }
    bool ended() const { return ended_; }

    double position() const { return position_; }
    double length() const { return length_; }

  private:
    double Clamp(double ms) const;

    double length_ = 0;
    double position_ = 0;
    double lastCore_ = 0;    // the last reading (the held position before the first)
    bool seen_ = false;      // a reading came since Start
    double anchorMs_ = 0;    // the reading that last differed from the one before
    uint64_t anchorUs_ = 0;  // when it was first seen
    bool moving_ = false;    // the core's clock changed since Start
    bool draining_ = false;  // the core has nothing more to decode
    bool ended_ = false;     // the audio has played to its end
};

}  // namespace vorix
