/*
 * Collects senders and their universes during a scan and holds which of them are to be recorded.
 * Entries are only appended until the table is cleared, so positions stay stable, and a list shown
 * from a snapshot can be answered with a selection by position. One mutex guards it all, letting
 * the receiver thread and the owner work on it at once.
 */
#include "artnet/SenderTable.h"

#include <algorithm>

namespace vorix::artnet {

void SenderTable::Clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    // Old addresses and universes may stay in the arrays, as reads stop at the counts.
    senderCount_ = 0;
    universeCount_.fill(0);
    for (auto& row : selection_) {
        row.fill(false);
    }
}

// The caller must hold the mutex; locking it again here would deadlock, since std::mutex is not
// recursive.
int SenderTable::IndexOf(uint32_t sender) const {
    for (int i = 0; i < senderCount_; ++i) {
        if (senders_[static_cast<size_t>(i)] == sender) {
            return i;
        }
    }
    return -1;
}

void SenderTable::Note(uint32_t sender, uint16_t portAddress) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (senderCount_ >= kMaxSenders) {
        return;
    }
    int index = IndexOf(sender);
    if (index < 0) {
        index = senderCount_++;
        const auto i = static_cast<size_t>(index);
        senders_[i] = sender;
        universeCount_[i] = 0;
        selection_[i].fill(false);
    }
    const auto i = static_cast<size_t>(index);
    const auto begin = universes_[i].begin();
    const auto end = begin + universeCount_[i];
    // A universe already listed or beyond the capacity is ignored. A new one starts unselected.
    if (universeCount_[i] < kMaxUniverses && std::find(begin, end, portAddress) == end) {
        universes_[i][static_cast<size_t>(universeCount_[i]++)] = portAddress;
    }
}

void SenderTable::Select(int index, const std::vector<bool>& checked) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Clearing every row first leaves at most one sender selected; an index out of range therefore
    // deselects everything.
    for (auto& row : selection_) {
        row.fill(false);
    }
    if (index < 0 || index >= senderCount_) {
        return;
    }
    const auto i = static_cast<size_t>(index);
    // Stops at the shorter list: with three universes and two checks, the third stays unselected.
    for (size_t u = 0; u < static_cast<size_t>(universeCount_[i]) && u < checked.size(); ++u) {
        selection_[i][u] = checked[u];
    }
}

bool SenderTable::Selected(uint32_t sender, uint16_t portAddress) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const int index = IndexOf(sender);
    if (index < 0) {
        return false;
    }
    const auto i = static_cast<size_t>(index);
    for (size_t u = 0; u < static_cast<size_t>(universeCount_[i]); ++u) {
        if (universes_[i][u] == portAddress) {
            return selection_[i][u];
        }
    }
    return false;
}

std::vector<SenderEntry> SenderTable::Snapshot() const {
    // One lock covers the whole copy, so addresses and universes belong to the same moment.
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<SenderEntry> entries(static_cast<size_t>(senderCount_));
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].address = senders_[i];
        entries[i].universes.assign(universes_[i].begin(),
                                    universes_[i].begin() + universeCount_[i]);
    }
    return entries;
}

int SenderTable::senderCount() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return senderCount_;
}

}  // namespace vorix::artnet
