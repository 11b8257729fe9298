#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vorix {

// Offset and size of the device name ("User String 1") in the 2,048-byte DataSet.
inline constexpr size_t kDataSetNameOffset = 272;
inline constexpr size_t kDataSetNameSize = 32;

// Copies the DataSet's device name into out (at most size bytes, zero-filled first); a first
// byte of 0 or 0xFF means the device has no name and leaves out empty.
inline void CopyDataSetName(const uint8_t* dataSet, char* out, size_t size) {
    std::memset(out, 0, size);
    const uint8_t first = dataSet[kDataSetNameOffset];
    if (first != 0 && first != 0xFF) {
        std::memcpy(out, dataSet + kDataSetNameOffset,
                    size < kDataSetNameSize ? size : kDataSetNameSize);
    }
}

}  // namespace vorix
