#include "devsim/DelayedSends.h"

#include <utility>

namespace vorix::devsim {

void DelayedSends::Add(uint64_t dueNs, Pending pending) {
    pending_.emplace(dueNs, std::move(pending));
}

int DelayedSends::TimeoutMs(uint64_t nowNs) const {
    if (pending_.empty()) {
        return -1;
    }
    const uint64_t due = pending_.begin()->first;
    if (due <= nowNs) {
        return 0;
    }
    return static_cast<int>((due - nowNs + 999'999) / 1'000'000);
}

}  // namespace vorix::devsim
