#pragma once
// The worker's record of datagrams that may still be answered, matched by packet counter.
#include <cstdint>

namespace vorix {

// Kind of a sent datagram: a request, or a stream-side packet with its reply option.
namespace sent_kind {
inline constexpr uint16_t kRequest = 1;
constexpr uint16_t Stream(uint8_t replyOption) {
    return static_cast<uint16_t>(replyOption << 4);
}
constexpr uint16_t DmxOrKeepAlive(uint8_t replyOption) {
    return static_cast<uint16_t>((replyOption + 8) << 4);
}
// Fragments and empty stream packets: bits 0-3 and 7 clear.
constexpr bool IsStream(uint16_t kind) {
    return (kind & 0x8Fu) == 0;
}
constexpr uint8_t ReplyOption(uint16_t kind) {
    return static_cast<uint8_t>((kind >> 4) & 0x7u);
}
}  // namespace sent_kind

struct SentEntry {
    uint32_t counter;
    uint32_t sendTime;
    uint16_t sequence;  // request sequence, or identifier of the last built stream buffer
    uint16_t kind;
    uint8_t active;
    uint32_t replyBits;
};

// 1,000 entries. An entry is reused when it is inactive or belongs to an older request; active
// stream-side entries older than 5,000 ms are freed on the way; with none free the oldest is
// reused. Never allocates; typical cost is a few entries per call.
class SentTable {
  public:
    static constexpr int kEntries = 1000;
    static constexpr uint32_t kStaleMs = 5000;

    void Clear();
    // Records a sent datagram; currentRequest is the sequence of the request now in progress
    // (entries of other requests may be reused).
    void Add(uint32_t counter, uint32_t now, uint16_t sequence, uint16_t kind, uint32_t replyBits,
             uint16_t currentRequest);
    // The active entry with this counter, or nullptr.
    SentEntry* Find(uint32_t counter);

  private:
    bool Reusable(const SentEntry& entry, uint32_t now, uint16_t currentRequest);

    SentEntry entries_[kEntries] = {};
    int cursor_ = 0;  // where the next search for a free entry starts
};

}  // namespace vorix
