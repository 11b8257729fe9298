/*
 * Simulates play-out without a timer: state moves only when a call reads the clock and catches up
 * on the passes that have ended since. One frame plays and at most one waits; Offer fills these
 * places, and Advance swaps them at a pass end or counts repetitions. Report takes its fields from
 * the state that Advance has just brought up to date.
 */
#include "devsim/FramePlayer.h"

#include <chrono>
#include <utility>

#include "devicelink/StreamPackets.h"

namespace vorix::devsim {
namespace {

constexpr uint16_t kIdModulo = wire::kStreamBufferIdMask + 1;  // 2,048
constexpr uint16_t kNewerWindow = kIdModulo / 2;               // 1..1,023 ahead is newer

// The distance wraps with the identifiers: 3 after 2,046 is 5 ahead and newer, while a duplicate
// (0) or exactly 1,024 ahead is not.
bool IsNewer(uint16_t candidate, uint16_t reference) {
    const uint16_t ahead = static_cast<uint16_t>((candidate - reference) & (kIdModulo - 1));
    return ahead != 0 && ahead < kNewerWindow;
}

}  // namespace

SimClock SteadySimClock() {
    return [] {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    };
}

FramePlayer::FramePlayer(uint32_t deviceClockHz)
    : deviceClockHz_(deviceClockHz), clock_(SteadySimClock()) {}

// The result is never 0, because Advance divides by it and steps by it. For example, 1,000 points
// of period 800 at 24 MHz take 33,333,333 ns.
uint64_t FramePlayer::PassNs(const DecodedFrame& frame) const {
    const uint64_t ticks = static_cast<uint64_t>(frame.points.size()) * frame.pointPeriod;
    const uint64_t ns = ticks * 1'000'000'000ull / deviceClockHz_;
    return ns == 0 ? 1 : ns;  // an empty frame or period 0 still takes a step of time
}

void FramePlayer::Offer(DecodedFrame frame) {
    if (haveNewest_ && !IsNewer(frame.bufferId, newestId_)) {
        return;
    }
    haveNewest_ = true;
    newestId_ = frame.bufferId;
    if (!playing_) {
        current_ = std::move(frame);
        const uint64_t now = clock_();
        Start(now);
        LogStart(now);
        return;
    }
    // Passes that ended before this arrival must be settled first, or the new frame would start at
    // a pass end in the past. A frame still waiting after that is replaced and never plays.
    Advance();
    next_ = std::move(frame);
    hasNext_ = true;
}

void FramePlayer::Start(uint64_t at) {
    playing_ = true;
    passStartNs_ = at;
    ++framesPlayed_;
}

void FramePlayer::LogStart(uint64_t at) {
    PlayStart start;
    start.startNs = at;
    start.points = static_cast<uint32_t>(current_.points.size());
    if (!current_.points.empty()) {
        start.first = current_.points.front();
    }
    if (playLog_.size() < kPlayLogLimit) {
        playLog_.push_back(start);
    }
    if (sink_) {
        sink_(start);
    }
}

void FramePlayer::Advance() {
    if (!playing_) {
        return;
    }
    const uint64_t now = clock_();
    uint64_t pass = PassNs(current_);
    // The first test keeps the unsigned difference from wrapping when the clock reads earlier than
    // the pass start.
    while (now >= passStartNs_ && now - passStartNs_ >= pass) {
        const uint64_t passEnd = passStartNs_ + pass;
        if (hasNext_) {
            current_ = std::move(next_);
            hasNext_ = false;
            // Starting at the pass end rather than at now keeps late calls from shifting the
            // schedule; the loop then checks whether this frame's pass is over too.
            Start(passEnd);
            LogStart(passEnd);
            pass = PassNs(current_);
            continue;
        }
        // Nothing newer: the same frame runs again, as many times as the time covers.
        const uint64_t passes = (now - passStartNs_) / pass;
        // With a pass of 10 begun at 100 and now at 135, this adds 3 passes and moves the start to
        // 130, which ends the loop.
        passStartNs_ += passes * pass;
        framesPlayed_ += passes;
        repetitions_ += passes;
        repeatedSinceReport_ = true;
    }
}

uint16_t FramePlayer::pointsRemaining() {
    Advance();
    if (!playing_ || current_.points.empty()) {
        return 0;
    }
    // The clock is read again after Advance, so the pass may just have ended; done >= count then
    // gives 0.
    const uint64_t elapsedTicks = (clock_() - passStartNs_) * deviceClockHz_ / 1'000'000'000ull;
    const uint64_t period = current_.pointPeriod == 0 ? 1 : current_.pointPeriod;
    const uint64_t done = elapsedTicks / period;
    const uint64_t count = current_.points.size();
    return static_cast<uint16_t>(done >= count ? 0 : count - done);
}

void FramePlayer::Report(ReplyHeader& header) {
    header.pointsRemaining = pointsRemaining();
    header.playingBufferId = playing_ ? current_.bufferId : 0;
    header.frameRepeated = repeatedSinceReport_ ? 1 : 0;
}

}  // namespace vorix::devsim
