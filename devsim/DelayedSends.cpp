/*
 * Queues held-back answers by due time, taking over their bytes.
 */
#include "devsim/DelayedSends.h"

#include <utility>

namespace vorix::devsim {

void DelayedSends::Add(uint64_t dueNs, Pending pending) {
    pending_.emplace(dueNs, std::move(pending));
}

}  // namespace vorix::devsim
