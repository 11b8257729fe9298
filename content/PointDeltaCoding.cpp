/*
 * Packs the points of a frame into flag bytes and changed fields, and unpacks them again. Both
 * directions take the fields in flag-bit order and build each point on the one before it, so a
 * change to the order or the widths has to be made in both, and decoding has to start at the first
 * point.
 */
#include "content/PointDeltaCoding.h"

namespace vorix::content {

namespace {

inline uint8_t High(uint16_t value) {
    return static_cast<uint8_t>(value >> 8);
}

}  // namespace

size_t EncodePointDeltas(const LaserPoint* points, size_t count, uint8_t* out) {
    // Every field is written and the position moves on only when the flag is set: the point's
    // bytes stay within its 11 and the branches that changed fields would mispredict are gone.
    uint8_t* at = out;
    for (size_t i = 0; i < count; ++i) {
        const LaserPoint& p = points[i];
        uint32_t flags = 0xFF;
        // Colours and channels are compared by high byte, as their low byte is not coded. If just
        // X and green change, flags is 0x01 | 0x08 = 0x09 and the point takes 1 + 2 + 1 = 4 bytes.
        if (i > 0) {
            const LaserPoint& q = points[i - 1];
            flags = static_cast<uint32_t>(p.x != q.x) | static_cast<uint32_t>(p.y != q.y) << 1 |
                    static_cast<uint32_t>(High(p.red) != High(q.red)) << 2 |
                    static_cast<uint32_t>(High(p.green) != High(q.green)) << 3 |
                    static_cast<uint32_t>(High(p.blue) != High(q.blue)) << 4 |
                    static_cast<uint32_t>(High(p.channel[0]) != High(q.channel[0])) << 5 |
                    static_cast<uint32_t>(High(p.channel[1]) != High(q.channel[1])) << 6 |
                    static_cast<uint32_t>(High(p.channel[2]) != High(q.channel[2])) << 7;
        }
        *at++ = static_cast<uint8_t>(flags);
        // Written even when X is unchanged; the position then stays and the next field overwrites
        // these bytes. Bytes past the returned length can be touched this way, so out needs its
        // full worst-case room.
        at[0] = High(p.x);
        at[1] = static_cast<uint8_t>(p.x);
        at += 2 * (flags & 1u);
        at[0] = High(p.y);
        at[1] = static_cast<uint8_t>(p.y);
        at += 2 * (flags >> 1 & 1u);
        *at = High(p.red);
        at += flags >> 2 & 1u;
        *at = High(p.green);
        at += flags >> 3 & 1u;
        *at = High(p.blue);
        at += flags >> 4 & 1u;
        *at = High(p.channel[0]);
        at += flags >> 5 & 1u;
        *at = High(p.channel[1]);
        at += flags >> 6 & 1u;
        *at = High(p.channel[2]);
        at += flags >> 7 & 1u;
    }
    return static_cast<size_t>(at - out);
}

bool DecodePointDeltas(const uint8_t* data, size_t size, size_t count, LaserPoint* out,
                       size_t capacity) {
    if (count > capacity) {
        return false;
    }
    static constexpr uint8_t kFieldBytes[8] = {2, 2, 1, 1, 1, 1, 1, 1};
    const uint8_t* at = data;
    const uint8_t* const end = data + size;
    LaserPoint last{};
    // Set here so that a first point without X or Y starts at 0, whatever position LaserPoint
    // defaults to.
    last.x = 0;
    last.y = 0;
    for (size_t i = 0; i < count; ++i) {
        if (at == end) {
            return false;
        }
        const uint8_t flags = *at++;
        // Adds up the bytes the flags ask for before any is read, so the field reads below need no
        // check of their own: 0x09 needs 2 + 1 = 3.
        size_t need = 0;
        for (int bit = 0; bit < 8; ++bit) {
            need += (flags >> bit & 1u) ? kFieldBytes[bit] : 0;
        }
        if (static_cast<size_t>(end - at) < need) {
            return false;
        }
        if (flags & 0x01) {
            last.x = static_cast<uint16_t>(at[0] << 8 | at[1]);
            at += 2;
        }
        if (flags & 0x02) {
            last.y = static_cast<uint16_t>(at[0] << 8 | at[1]);
            at += 2;
        }
        if (flags & 0x04)
            last.red = static_cast<uint16_t>(*at++ << 8);
        if (flags & 0x08)
            last.green = static_cast<uint16_t>(*at++ << 8);
        if (flags & 0x10)
            last.blue = static_cast<uint16_t>(*at++ << 8);
        if (flags & 0x20)
            last.channel[0] = static_cast<uint16_t>(*at++ << 8);
        if (flags & 0x40)
            last.channel[1] = static_cast<uint16_t>(*at++ << 8);
        if (flags & 0x80)
            last.channel[2] = static_cast<uint16_t>(*at++ << 8);
        out[i] = last;
    }
    return true;
}

}  // namespace vorix::content
