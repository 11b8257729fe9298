#pragma once
#include <array>
#include <cstdint>

namespace vorix {

// Marsaglia's xorshift128 with a saved seed. Every packet starts the keystream afresh from the
// seed (Restart), so all packets of a connection are XORed with the same words.
struct KeystreamGenerator {
    std::array<uint32_t, 4> seed{};
    std::array<uint32_t, 4> state{};

    // seed <- the firmware's fixed start values.
    void Reset();
    // state <- seed.
    void Restart() { state = seed; }
    // Next output word: t = x ^ (x << 11); x, y, z <- y, z, w; w ^= (w >> 19) ^ t ^ (t >> 8).
    uint32_t Next();
};

}  // namespace vorix
