#include "devicelink/Xtea.h"

#include <cstddef>
#include <cstring>

#include "devicelink/ByteOrder.h"

namespace vorix {

namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;
constexpr int kCycles = 32;
constexpr int kMaxCount = 1600;

// Shared body of XteaEncrypt/XteaDecrypt: works in a stack copy so the zero padding of a
// partial last block never touches the caller's bytes beyond count.
template <typename BlockFn>
int TransformBytes(const uint8_t* data, uint8_t* output, const XteaKey& key, int count,
                   BlockFn block) {
    if (count <= 0 || count > kMaxCount) {
        return -1;
    }
    uint8_t scratch[kMaxCount] = {};
    std::memcpy(scratch, data, static_cast<size_t>(count));
    const int padded = (count + 7) & ~7;
    for (int offset = 0; offset < padded; offset += 8) {
        uint32_t v0 = GetU32(scratch + offset);
        uint32_t v1 = GetU32(scratch + offset + 4);
        block(v0, v1, key);
        PutU32(scratch + offset, v0);
        PutU32(scratch + offset + 4, v1);
    }
    // A null output means in place: the caller owns data as writable memory.
    uint8_t* target = output != nullptr ? output : const_cast<uint8_t*>(data);
    std::memcpy(target, scratch, static_cast<size_t>(count));
    return 0;
}

}  // namespace

void XteaEncipherBlock(uint32_t& v0, uint32_t& v1, const XteaKey& key) {
    uint32_t sum = 0;
    for (int i = 0; i < kCycles; ++i) {
        v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
        sum += kDelta;
        v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
    }
}

void XteaDecipherBlock(uint32_t& v0, uint32_t& v1, const XteaKey& key) {
    uint32_t sum = kDelta * kCycles;
    for (int i = 0; i < kCycles; ++i) {
        v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
        sum -= kDelta;
        v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
    }
}

int XteaEncrypt(const uint8_t* data, uint8_t* output, const XteaKey& key, int count) {
    return TransformBytes(data, output, key, count, XteaEncipherBlock);
}

int XteaDecrypt(const uint8_t* data, uint8_t* output, const XteaKey& key, int count) {
    return TransformBytes(data, output, key, count, XteaDecipherBlock);
}

}  // namespace vorix
