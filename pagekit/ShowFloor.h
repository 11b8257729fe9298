#pragma once
// One show plays at a time, whichever player starts it (the frame show player, the sampler show
// player): a player about to start takes the floor, and the one that held it stops first.
// Window thread only.
#include <functional>

namespace vorix::pagekit {

// owner identifies the player; stop ends its show (devices dark). The stop of the previous
// owner, when another, runs before this returns.
void TakeShowFloor(const void* owner, std::function<void()> stop);
// The owner's show ended or the owner goes away.
void LeaveShowFloor(const void* owner);

}  // namespace vorix::pagekit
