/*
 * Packs a laser frame into a byte block and reads it back. Writing puts the count and rate ahead
 * of the coded points; reading first splits the block into a view, then decodes that view into the
 * caller's buffer.
 */
#include "content/FrameBlock.h"

#include "content/PointDeltaCoding.h"

namespace vorix::content {

namespace {

// Shifting the unsigned value fixes the byte order on any machine: 5333 (0x14D5) is stored as D5
// 14 00 00.
void WriteLe32(uint8_t* at, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
    at[2] = static_cast<uint8_t>(v >> 16);
    at[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

size_t EncodeFrameBlock(const LaserPoint* points, size_t count, int32_t scanRate, uint8_t* out) {
    WriteLe32(out, static_cast<int32_t>(count));
    WriteLe32(out + 4, scanRate);
    return kFrameBlockHeaderBytes + EncodePointDeltas(points, count, out + kFrameBlockHeaderBytes);
}

size_t AppendFrameBlock(std::vector<uint8_t>& store, const LaserPoint* points, size_t count,
                        int32_t scanRate) {
    const size_t offset = store.size();
    // Grows to the largest possible coded size, then shrinks to the bytes written. Growth may move
    // the storage, hence an offset is returned, not a pointer.
    store.resize(offset + kFrameBlockHeaderBytes + count * kMaxCodedPointBytes);
    store.resize(offset + EncodeFrameBlock(points, count, scanRate, store.data() + offset));
    return offset;
}

// The view points into block, which must outlive it. The point count is not checked until
// decoding.
bool ViewFrameBlock(const uint8_t* block, size_t size, FrameBlockView& view) {
    if (size < kFrameBlockHeaderBytes) {
        return false;
    }
    view.pointCount = ReadLe32(block);
    view.scanRate = ReadLe32(block + 4);
    view.coded = block + kFrameBlockHeaderBytes;
    view.codedBytes = size - kFrameBlockHeaderBytes;
    return true;
}

int32_t DecodeFrameBlock(const FrameBlockView& view, LaserPoint* out, size_t capacity) {
    // The sign is tested first, because a negative count would become huge as size_t.
    if (view.pointCount < 0 || static_cast<size_t>(view.pointCount) > capacity) {
        return -1;
    }
    const auto count = static_cast<size_t>(view.pointCount);
    return DecodePointDeltas(view.coded, view.codedBytes, count, out, capacity) ? view.pointCount
                                                                                : -1;
}

}  // namespace vorix::content
