/*
 * Builds the 24-byte header of a recording and, in the other direction, works out from a file's
 * first bytes where its samples begin and how wide they are. The two meet at the format word at
 * byte 16, which is written from the element size and turned back into it on reading.
 */
#include "sampler/SampleFile.h"

#include <cstring>

#include "devicelink/ByteOrder.h"

namespace vorix::sampler {
namespace {

constexpr char kMagic[8] = {'V', 'N', 'E', 'T', 'S', 'A', 'M', 'P'};
constexpr size_t kLongHeaderOffset = 64;

}  // namespace

std::array<uint8_t, kSampleFileHeaderLength> RecordedHeader(uint32_t elementSize) {
    std::array<uint8_t, kSampleFileHeaderLength> header{};
    std::memcpy(header.data(), kMagic, sizeof kMagic);
    PutU32(header.data() + 8, kRecordedHeaderType);
    PutU32(header.data() + 12, 0);
    // Any size but 9 is written as packed, so callers must pass 6 or 9.
    PutU32(header.data() + 16, elementSize == 9 ? kSampleFormatExtended : kSampleFormatPacked);
    PutU32(header.data() + 20, 0);
    return header;
}

std::optional<SampleFileLayout> ReadSampleFileLayout(const uint8_t* bytes, size_t length) {
    // The length test comes first: the reads below reach byte 19 unchecked.
    if (length < kSampleFileHeaderLength || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
        return std::nullopt;
    }
    SampleFileLayout layout;
    layout.headerType = GetU32(bytes + 8);
    if (layout.headerType < 1 || layout.headerType > 4) {
        return std::nullopt;
    }
    layout.samplesOffset = layout.headerType == 1 || layout.headerType == 3
                               ? kSampleFileHeaderLength
                               : kLongHeaderOffset;
    const uint32_t format = GetU32(bytes + 16);
    if (format != kSampleFormatPacked && format != kSampleFormatExtended) {
        return std::nullopt;
    }
    layout.elementSize = format == kSampleFormatExtended ? 9 : 6;
    return layout;
}

}  // namespace vorix::sampler
