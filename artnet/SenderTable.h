#pragma once
// The Art-Net senders a scan found: up to 16 senders, up to 16 port-addresses each, and per
// sender and port-address whether a recording keeps it. The receiver thread writes it, the page
// reads snapshots; one mutex guards it, held only for a copy or one change, never while waiting.
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vorix::artnet {

inline constexpr int kMaxSenders = 16;
inline constexpr int kMaxUniverses = 16;

struct SenderEntry {
    uint32_t address = 0;  // network byte order
    std::vector<uint16_t> universes;
};

class SenderTable {
  public:
    // Empties the table (a new scan).
    void Clear();
    // A scanned ArtDmx: appends an unknown sender while fewer than 16 are known (selection
    // cleared), then an unknown port-address of that sender while it has fewer than 16. With 16
    // senders known nothing more is added, not even universes of known senders.
    void Note(uint32_t sender, uint16_t portAddress);
    // Marks exactly the universes of sender number index (0-based) whose entries in checked are
    // true for recording; every other sender's selection is cleared. Unknown index: none.
    void Select(int index, const std::vector<bool>& checked);
    // Whether an ArtDmx from sender with this port-address is to be recorded.
    bool Selected(uint32_t sender, uint16_t portAddress) const;

    std::vector<SenderEntry> Snapshot() const;
    int senderCount() const;

  private:
    int IndexOf(uint32_t sender) const;  // -1 when unknown; under mutex_

    mutable std::mutex mutex_;
    int senderCount_ = 0;
    std::array<uint32_t, kMaxSenders> senders_{};
    std::array<int, kMaxSenders> universeCount_{};
    std::array<std::array<uint16_t, kMaxUniverses>, kMaxSenders> universes_{};
    std::array<std::array<bool, kMaxUniverses>, kMaxSenders> selection_{};
};

}  // namespace vorix::artnet
