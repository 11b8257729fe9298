/*
 * Keeps the current show's owner and stop callback in one static record, so that a player taking
 * the floor from another runs the other's stop before its own entry is stored.
 */
#include "pagekit/ShowFloor.h"

#include <utility>

namespace vorix::pagekit {

namespace {

struct Floor {
    const void* owner = nullptr;
    std::function<void()> stop;
};

Floor& TheFloor() {
    static Floor floor;
    return floor;
}

}  // namespace

void TakeShowFloor(const void* owner, std::function<void()> stop) {
    Floor& floor = TheFloor();
    if (floor.owner != nullptr && floor.owner != owner && floor.stop) {
        // Taken out first: the stop may end up here again.
        std::function<void()> previous = std::exchange(floor.stop, nullptr);
        floor.owner = nullptr;
        previous();
    }
    // Written last, so the new owner stands whatever previous() did to the record. The same owner
    // taking again only replaces its stop.
    floor.owner = owner;
    floor.stop = std::move(stop);
}

void LeaveShowFloor(const void* owner) {
    Floor& floor = TheFloor();
    // A late leave from a player already displaced changes nothing.
    if (floor.owner == owner) {
        floor.owner = nullptr;
        floor.stop = nullptr;
    }
}

}  // namespace vorix::pagekit
