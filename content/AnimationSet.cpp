/*
 * Keeps animations in fixed records and arranges them through a separate list of record numbers,
 * so inserting, deleting and moving shift numbers while the frames stay where they are. Adding
 * fills a record outside the order and then links it in; deleting unlinks a record and then frees
 * it. Loading and freeing both end in Recount, which keeps the point totals in step with the
 * frames.
 */
#include "content/AnimationSet.h"

#include <algorithm>

namespace vorix::content {

AnimationSet::AnimationSet() {
    // Zero is a valid record number, so free positions need their own marker.
    order_.fill(kFreePosition);
}

int AnimationSet::RecordAt(int position) const {
    if (position < 0 || position >= count_) {
        return kFreePosition;
    }
    return order_[static_cast<size_t>(position)];
}

AnimationRecord* AnimationSet::AnimationAt(int position) {
    const int index = RecordAt(position);
    return index == kFreePosition ? nullptr : &record(index);
}

const AnimationRecord* AnimationSet::AnimationAt(int position) const {
    const int index = RecordAt(position);
    return index == kFreePosition ? nullptr : &record(index);
}

// Use is judged by the order alone: a record that has a position but no frames still counts as
// used. Entries below count_ must be valid record numbers, as they index the array here.
int AnimationSet::UnusedRecord() const {
    std::array<bool, kAnimationSlots> used{};
    for (int p = 0; p < count_; ++p) {
        used[static_cast<size_t>(order_[static_cast<size_t>(p)])] = true;
    }
    for (int r = 0; r < kAnimationSlots; ++r) {
        if (!used[static_cast<size_t>(r)]) {
            return r;
        }
    }
    return kFreePosition;
}

IldaReport AnimationSet::AddAnimation(int position, const std::string& path, PaletteMode loadMode) {
    const int index = UnusedRecord();
    if (index == kFreePosition) {
        return {};
    }
    IldaReport report = LoadAnimation(index, path, loadMode);
    const int at = std::clamp(position, 0, count_);
    // Copying from the back keeps overlapping entries intact. With 3 animations and at = 1,
    // positions 1 and 2 move to 2 and 3. An unused record was found, so count_ is below 64 and the
    // extra slot exists.
    std::copy_backward(order_.begin() + at, order_.begin() + count_, order_.begin() + count_ + 1);
    order_[static_cast<size_t>(at)] = index;
    ++count_;
    return report;
}

IldaReport AnimationSet::LoadAnimation(int index, const std::string& path, PaletteMode loadMode) {
    FreeRecord(index);
    AnimationRecord& r = record(index);
    IldaReport report = ReadIlda(path, r, loadMode);
    // Set after the read, so a fresh animation gets these values whatever the reader left in the
    // record.
    r.scanSpeed = 10;
    r.frameTime = 20;
    r.flags = 0;
    r.sourceFile = path;
    Recount(index);
    return report;
}

void AnimationSet::DeleteAnimation(int position) {
    const int index = RecordAt(position);
    if (index == kFreePosition) {
        return;
    }
    // Deleting position 1 of 4 moves positions 2 and 3 to 1 and 2; slot 3 is then marked free.
    std::copy(order_.begin() + position + 1, order_.begin() + count_, order_.begin() + position);
    --count_;
    order_[static_cast<size_t>(count_)] = kFreePosition;
    FreeRecord(index);
}

int AnimationSet::MoveAnimation(int from, int target) {
    const int index = RecordAt(from);
    if (index == kFreePosition) {
        return kFreePosition;
    }
    const int to = std::clamp(target, 0, count_ - 1);
    // Only the entries between the two positions shift, by one towards the gap. Moving 1 to 3
    // pulls 2 and 3 down to 1 and 2; moving 3 to 1 pushes 1 and 2 up to 2 and 3.
    if (to > from) {
        std::copy(order_.begin() + from + 1, order_.begin() + to + 1, order_.begin() + from);
    } else {
        std::copy_backward(order_.begin() + to, order_.begin() + from, order_.begin() + from + 1);
    }
    order_[static_cast<size_t>(to)] = index;
    return to;
}

void AnimationSet::StoreAnimationSettings(int position, const AnimationSettings& settings) {
    AnimationRecord* r = AnimationAt(position);
    if (r == nullptr) {
        return;
    }
    r->frameTime = settings.frameTime;
    r->scanSpeed = settings.scanSpeed;
    const auto mode =
        static_cast<uint16_t>(static_cast<uint16_t>(settings.playback) |
                              static_cast<uint16_t>(settings.resolution) << kResolutionShift);
    // Replaces the low four bits only: flags 0xABC6 with ping-pong and k12x8 (1 | 2 << 2 = 9)
    // become 0xABC9.
    r->flags = static_cast<uint16_t>((r->flags & ~(kPlaybackModeMask | kResolutionMask)) |
                                     (mode & (kPlaybackModeMask | kResolutionMask)));
    r->paletteMode = settings.paletteMode;
}

bool AnimationSet::Append(int index) {
    if (full() || index < 0 || index >= kAnimationSlots) {
        return false;
    }
    for (int p = 0; p < count_; ++p) {
        if (order_[static_cast<size_t>(p)] == index) {
            return false;  // a record is referred to once only
        }
    }
    order_[static_cast<size_t>(count_++)] = index;
    return true;
}

// Leaves the order and the playback settings alone, so a caller dropping the animation must unlink
// its position as well.
void AnimationSet::FreeRecord(int index) {
    AnimationRecord& r = record(index);
    for (std::vector<LaserPoint>& frame : r.frames) {
        // Swapping with an empty vector gives up the frame's memory, which clear() would keep
        // reserved.
        std::vector<LaserPoint>().swap(frame);
    }
    r.frameCount = 0;
    Recount(index);
}

void AnimationSet::Clear() {
    for (int r = 0; r < kAnimationSlots; ++r) {
        FreeRecord(r);
    }
    order_.fill(kFreePosition);
    count_ = 0;
}

void AnimationSet::Recount(int index) {
    AnimationRecord& r = record(index);
    int64_t points = 0;
    for (int f = 0; f < r.frameCount; ++f) {
        points += static_cast<int64_t>(r.frames[static_cast<size_t>(f)].size());
    }
    r.totalPoints = static_cast<int32_t>(points);
    // The total is summed afresh from every record's stored count, so repeated calls cannot add a
    // record twice.
    totalPoints_ = 0;
    for (const AnimationRecord& each : records_) {
        totalPoints_ += each.totalPoints;
    }
}

int LimitedPosition(int selected, int count) {
    // The inner max keeps the upper bound at 0 for an empty set; std::clamp requires bounds in
    // order.
    return std::clamp(selected, 0, std::max(count - 1, 0));
}

}  // namespace vorix::content
