#pragma once
// Answers held back by the delay fault switch until they are due.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace vorix::devsim {

class DelayedSends {
  public:
    struct Pending {
        int fd = -1;
        uint32_t address = 0;  // network byte order
        uint16_t port = 0;     // host byte order
        std::vector<uint8_t> bytes;
    };

    void Add(uint64_t dueNs, Pending pending);
    // When the next answer is due (the clock of Add), 0 when none waits.
    uint64_t NextDueNs() const { return pending_.empty() ? 0 : pending_.begin()->first; }
    // Hands every due answer to send(pending), earliest first.
    template <typename Send>
    void SendDue(uint64_t nowNs, Send&& send) {
        while (!pending_.empty() && pending_.begin()->first <= nowNs) {
            send(pending_.begin()->second);
            pending_.erase(pending_.begin());
        }
    }
    size_t size() const { return pending_.size(); }

  private:
    std::multimap<uint64_t, Pending> pending_;  // by due time; equal times keep their order
};

}  // namespace vorix::devsim
