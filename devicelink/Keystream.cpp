/*
 * Steps the xorshift128 state; after Reset changes the seed, Restart must copy it into the state
 * before Next draws from it.
 */
#include "devicelink/Keystream.h"

#include "devicelink/FirmwareConstants.h"

namespace vorix {

void KeystreamGenerator::Reset() { seed = firmware::kKeystreamSeed; }

uint32_t KeystreamGenerator::Next() {
    const uint32_t t = state[0] ^ (state[0] << 11);
    state[0] = state[1];
    state[1] = state[2];
    state[2] = state[3];
    state[3] = state[3] ^ (state[3] >> 19) ^ t ^ (t >> 8);
    return state[3];
}

}  // namespace vorix
