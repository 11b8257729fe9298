#pragma once
#include <array>
#include <cstdint>

namespace vorix {

using XteaKey = std::array<uint32_t, 4>;

// The published XTEA cipher (32 cycles, delta 0x9E3779B9) on one block of two words.
void XteaEncipherBlock(uint32_t& v0, uint32_t& v1, const XteaKey& key);
void XteaDecipherBlock(uint32_t& v0, uint32_t& v1, const XteaKey& key);

// Enciphers ceil(count / 8) blocks of little-endian word pairs from data; a partial last block
// is zero-padded in a scratch copy and only the first count bytes are written back, to output,
// or in place when output is null. Returns 0, or -1 (nothing changed) when count is not
// positive or above 1,600. Never allocates.
int XteaEncrypt(const uint8_t* data, uint8_t* output, const XteaKey& key, int count);
int XteaDecrypt(const uint8_t* data, uint8_t* output, const XteaKey& key, int count);

}  // namespace vorix
