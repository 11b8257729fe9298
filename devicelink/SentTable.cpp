/*
 * Keeps sent datagrams in a fixed ring so that a reply can be matched to its entry. Add fills the
 * first reusable place from the cursor on and leaves the cursor just behind it, which is why Find
 * walks backwards from there.
 */
#include "devicelink/SentTable.h"

namespace vorix {

void SentTable::Clear() {
    for (SentEntry& entry : entries_) {
        entry = SentEntry{};
    }
    cursor_ = 0;
}

bool SentTable::Reusable(const SentEntry& entry, uint32_t now, uint16_t currentRequest) {
    if (!entry.active) {
        return true;
    }
    if (entry.kind == sent_kind::kRequest) {
        return entry.sequence != currentRequest;
    }
    // Unsigned subtraction gives the right age across a clock wrap: sent at 0xFFFFFF00 and checked
    // at 0x100 is 512 ms.
    return now - entry.sendTime > kStaleMs;
}

void SentTable::Add(uint32_t counter, uint32_t now, uint16_t sequence, uint16_t kind,
                    uint32_t replyBits, uint16_t currentRequest) {
    int chosen = -1;
    int oldest = cursor_;
    for (int step = 0; step < kEntries; ++step) {
        const int index = (cursor_ + step) % kEntries;
        const SentEntry& entry = entries_[index];
        if (Reusable(entry, now, currentRequest)) {
            chosen = index;
            break;
        }
        // Ages are compared instead of send times, so a wrapped clock does not make a new entry
        // look oldest.
        if (now - entry.sendTime > now - entries_[oldest].sendTime) {
            oldest = index;
        }
    }
    if (chosen < 0) {
        chosen = oldest;
    }
    entries_[chosen] = SentEntry{counter, now, sequence, kind, 1, replyBits};
    cursor_ = (chosen + 1) % kEntries;
}

SentEntry* SentTable::Find(uint32_t counter) {
    // Replies mostly answer the latest datagrams: search backwards from the newest entry.
    for (int step = 1; step <= kEntries; ++step) {
        // Adding kEntries keeps the index from going negative: cursor 0 and step 1 give 999.
        SentEntry& entry = entries_[(cursor_ - step + kEntries) % kEntries];
        if (entry.active && entry.counter == counter) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace vorix
