#pragma once
// The device animation set: 64 records and the order that turns some of them into the
// animations of a device image. The used positions of the order always form an unbroken run from
// position 0 and every used record is referred to by exactly one position.
//
//   AnimationSet set;                       // empty, as at start-up
//   if (set.full()) { box kNoPositionLeftMessage }
//   IldaReport report = set.AddAnimation(selected, path, loadMode);
//
// Positions and records are numbered 0 to 63. Operations on a position outside the run do
// nothing. Everything runs on the window thread.
#include <array>
#include <cstdint>
#include <string>

#include "content/AnimationRecord.h"
#include "content/IldaPalettes.h"
#include "content/IldaReader.h"

namespace vorix::content {

inline constexpr int kAnimationSlots = 64;
inline constexpr int kFreePosition = -1;

inline constexpr const char* kNoPositionLeftMessage = "No position for new animation left.";

// What the settings controls of the page give one animation.
struct AnimationSettings {
    int32_t frameTime = 20;  // "Playback Speed", ms
    int32_t scanSpeed = 10;  // "Scanspeed", kpps
    PlaybackMode playback = PlaybackMode::kCycle;
    PointResolution resolution = PointResolution::k12x24;
    uint16_t paletteMode = 0;  // the load mode item
};

class AnimationSet {
  public:
    AnimationSet();

    int count() const { return count_; }  // n: the used positions 0..n-1
    bool full() const { return count_ == kAnimationSlots; }
    // The record at a position, kFreePosition for a free one (or one outside 0..63).
    int RecordAt(int position) const;
    AnimationRecord& record(int index) { return records_[static_cast<size_t>(index)]; }
    const AnimationRecord& record(int index) const { return records_[static_cast<size_t>(index)]; }
    // The record of a used position; null otherwise.
    AnimationRecord* AnimationAt(int position);
    const AnimationRecord* AnimationAt(int position) const;

    // Points over all 64 records, in the order or not.
    int64_t totalPoints() const { return totalPoints_; }

    // The lowest-numbered record no position refers to; kFreePosition when the set is full.
    int UnusedRecord() const;

    // Reads the file into the lowest unused record (its old frames freed first) and inserts it
    // at position (limited to n; the animations from there on move down one). Nothing happens
    // when the set is full.
    IldaReport AddAnimation(int position, const std::string& path, PaletteMode loadMode);
    // Reads the file into the record with the defaults of a fresh animation (scan speed 10,
    // frame time 20, flags 0); the record's palette mode stays. Does not change the order.
    IldaReport LoadAnimation(int record, const std::string& path, PaletteMode loadMode);
    // Removes the animation from the order (later ones move up) and frees its record.
    void DeleteAnimation(int position);
    // Moves the animation at from to target (limited to n - 1); returns where it went, or
    // kFreePosition when from is not used.
    int MoveAnimation(int from, int target);
    // The settings controls: frame time, scan speed, flags bits 0-3 (bits 4-15 kept), palette
    // mode. The frames are not read again.
    void StoreAnimationSettings(int position, const AnimationSettings& settings);

    // Appends a record (not yet in the order) at position n.
    bool Append(int record);
    // Frees a record: frames released, frame count and points 0.
    void FreeRecord(int record);
    // Every record freed and every position free, as at start-up.
    void Clear();
    // Recomputes a record's points and the grand total after its frames were changed.
    void Recount(int record);

  private:
    std::array<AnimationRecord, kAnimationSlots> records_;
    std::array<int, kAnimationSlots> order_;
    int count_ = 0;
    int64_t totalPoints_ = 0;
};

// The position selectors' position limited to the run: 0..n-1 (0 for an empty set).
int LimitedPosition(int selected, int count);

}  // namespace vorix::content
