/*
 * Carries animation images between the set and files: the whole set as one file, one SD card file
 * per animation, and the older set layout back in. Writing builds and measures the image before a
 * file is touched, then goes through WriteWholeFile. Reading takes a bounded number of bytes and
 * hands them to a parser that works on memory alone and tests offsets with Inside before following
 * them. The set is replaced only after the whole file has been parsed. A failed file operation
 * yields no message, unlike a refusal.
 */
#include "content/AnimationImageFiles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace vorix::content {
namespace {

constexpr size_t kOlderHeaderBytes = 6;
constexpr size_t kOlderPointBytes = 6;
constexpr uint16_t kHighestDivider = 28000;  // scan speed 1 kpps

// Puts the number together byte by byte, so neither the alignment of the address nor the byte
// order of the machine matters. The caller must have checked that both bytes exist.
uint16_t Get16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}
uint32_t Get32(const uint8_t* at) {
    // The upper half is widened before the shift, so a set top bit does not land in the sign of an
    // int.
    return Get16(at) | static_cast<uint32_t>(Get16(at + 2)) << 16;
}
// Whether [offset, offset + count) lies in the bytes.
bool Inside(size_t length, uint64_t offset, uint64_t count) {
    // Subtracting after the first test avoids a sum that could wrap. In 100 bytes, offset 94 with
    // count 6 fits and count 7 does not; an empty range at offset 100 fits.
    return offset <= length && count <= length - offset;
}

// Both values are passed as long, so the format must use %ld. A format with one number leaves b
// unused.
std::string Format(const char* format, long a, long b = 0) {
    char text[256];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// The bytes go to a file beside the target that then replaces it: no half-written file.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Being in the target's own folder, the temporary file can be renamed into place without
    // crossing to another file system.
    const std::string temporary = path + ".~part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closing flushes what is still buffered, so a full disk may show only here; the stream is
        // therefore tested after the close.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

// At most limit + 1 bytes of the file, so that an oversized file is told by its length; false
// when it cannot be read.
bool ReadFileUpTo(const std::string& path, size_t limit, std::vector<uint8_t>& bytes) {
    // Opened at its end, so that tellg gives the size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return false;
    }
    const std::streamoff size = in.tellg();
    if (size < 0) {
        return false;
    }
    in.seekg(0);
    bytes.resize(std::min(static_cast<size_t>(size), limit + 1));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Cut to what was really read, in case the file became shorter after its size was taken. Such
    // a short read is accepted, as it does not set the bad state.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return !in.bad();
}

// The older .set layout and the SD card images are far below this; it bounds what is read.
constexpr size_t kOlderFileLimit = 64 * 1024 * 1024;

}  // namespace

ImageFileResult SaveAnimationImage(AnimationSet& set, const std::string& path) {
    // Building stores new DMX values in the records, even when the image is then refused for its
    // size.
    const AnimationImage image = BuildAnimationImage(set, kWholeSet);
    ImageFileResult result;
    result.message = ImageSizeRefusal(image, kImageFileLimit);
    if (result.message.empty()) {
        result.done = WriteWholeFile(path, image.bytes);
    }
    return result;
}

// Checks go from the outside in: header, animation table, then each frame table and each frame's
// points, every one before its bytes are read. The animations collect in a local vector that is
// handed over at the end, so a refusal comes without half a set.
OlderImage ParseOlderImage(const uint8_t* bytes, size_t length) {
    OlderImage image;
    if (length >= 4 && Get32(bytes) == kAnimationImageMagic) {
        image.refusal =
            "This file is a device image written by \"Save to file\"; \"Load from file\" reads "
            "only the older image layout.";
        return image;
    }
    if (length < kOlderHeaderBytes) {
        image.refusal = "The file is too short for an animation image.";
        return image;
    }
    const int count = Get16(bytes + 4);
    if (count == 0 || count > kAnimationSlots) {
        image.refusal = Format("The file names %ld animations; an image holds 1 to %ld.", count,
                               kAnimationSlots);
        return image;
    }
    // The product is formed in 64 bits, so a large count cannot wrap it to a small number.
    if (!Inside(length, kOlderHeaderBytes, uint64_t{kImageEntryBytes} * count)) {
        image.refusal = "The animation table runs past the end of the file.";
        return image;
    }
    std::vector<OlderImageAnimation> animations(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const uint8_t* entry =
            bytes + kOlderHeaderBytes + kImageEntryBytes * static_cast<size_t>(i);
        OlderImageAnimation& a = animations[static_cast<size_t>(i)];
        a.dmxValue = Get16(entry);
        const int frames = Get16(entry + 2);
        a.divider = Get16(entry + 4);
        a.frameTime = Get16(entry + 6);
        a.flags = Get16(entry + 8);
        const uint32_t frameTable = Get32(entry + 10);
        if (frames > kAnimationFrames) {
            image.refusal = Format("Animation %ld has %ld frames; an animation holds at most 32.",
                                   i + 1, frames);
            return image;
        }
        // The upper bound keeps the later scan speed at 1 or more: 28000 gives 1, while 28001
        // would give 28000000 / 28001 = 999, and 999 / 1000 = 0. The lower bound prevents a
        // division by zero.
        if (a.divider == 0 || a.divider > kHighestDivider) {
            image.refusal =
                Format("Animation %ld has the clock divider %ld; it must be 1 to 28000.", i + 1,
                       a.divider);
            return image;
        }
        if (!Inside(length, frameTable, uint64_t{kImageFrameEntryBytes} * frames)) {
            image.refusal =
                Format("The frame table of animation %ld runs past the end of the file.", i + 1);
            return image;
        }
        a.frames.resize(static_cast<size_t>(frames));
        for (int f = 0; f < frames; ++f) {
            const uint8_t* frameEntry = bytes + frameTable + kImageFrameEntryBytes * f;
            const uint16_t points = Get16(frameEntry);
            const uint32_t offset = Get32(frameEntry + 2);
            if (!Inside(length, offset, uint64_t{kOlderPointBytes} * points)) {
                image.refusal =
                    Format("The points of frame %ld of animation %ld run past the end of the file.",
                           f + 1, i + 1);
                return image;
            }
            std::vector<LaserPoint>& frame = a.frames[static_cast<size_t>(f)];
            frame.resize(points);
            for (size_t p = 0; p < points; ++p) {
                const uint8_t* at = bytes + offset + kOlderPointBytes * p;
                LaserPoint& point = frame[p];
                // Undoes the 12-bit packing: the bytes BC, 23 and 1A give 0xABC and 0x123, and
                // times 16 x is 0xABC0 and y 0x1230. The lowest four bits of a coordinate stay
                // zero.
                point.x = static_cast<uint16_t>((at[0] | (at[2] & 0x0F) << 8) * 16);
                point.y = static_cast<uint16_t>((at[1] | (at[2] >> 4) << 8) * 16);
                // Colours here span 0 to 127, so they are shifted by 9 where ParseSdImage shifts
                // by 8: 127 becomes 65024. A set top bit would be cut off by the cast.
                point.red = static_cast<uint16_t>(at[3] << 9);
                point.green = static_cast<uint16_t>(at[4] << 9);
                point.blue = static_cast<uint16_t>(at[5] << 9);
            }
        }
    }
    image.animations = std::move(animations);
    return image;
}

ImageFileResult LoadAnimationImage(AnimationSet& set, const std::string& path) {
    std::vector<uint8_t> bytes;
    ImageFileResult result;
    if (!ReadFileUpTo(path, kOlderFileLimit, bytes)) {
        return result;  // cannot be opened: ends without a message
    }
    // ReadFileUpTo delivers one byte more than the limit for an oversized file, which is what this
    // test sees.
    if (bytes.size() > kOlderFileLimit) {
        result.message = "The file is too large for an animation image.";
        return result;
    }
    OlderImage image = ParseOlderImage(bytes.data(), bytes.size());
    if (!image.refusal.empty()) {
        result.message = std::move(image.refusal);
        return result;
    }
    // From here nothing can refuse the file, so the old set may go.
    set.Clear();
    for (size_t i = 0; i < image.animations.size(); ++i) {
        const int index = static_cast<int>(i);
        OlderImageAnimation& a = image.animations[i];
        AnimationRecord& r = set.record(index);
        r.dmxValue = a.dmxValue;
        r.frameCount = static_cast<int>(a.frames.size());
        for (size_t f = 0; f < a.frames.size(); ++f) {
            r.frames[f] = std::move(a.frames[f]);
        }
        // Reverses ClockDivider in whole kpps: 2800 gives 10000 / 1000 = 10, and 933 gives 30010 /
        // 1000 = 30.
        r.scanSpeed = static_cast<int32_t>(kDividerClock / a.divider / 1000);
        r.frameTime = a.frameTime;
        r.flags = a.flags;
        // The image carries no file name, so one left in the record would be wrong.
        r.sourceFile.clear();
        set.Recount(index);
        set.Append(index);
    }
    result.done = true;
    return result;
}

// Positions count from 0 and the name has no extension: the first animation is "000", the eighth
// "007".
std::string SdImageName(const std::string& folder, int position) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d", position);
    return (std::filesystem::path(folder) / name).string();
}

// All images are built and measured before the first is written, so one oversized animation leaves
// the folder unchanged. The refusal gathers a line for each such animation.
SdImagesResult SaveSdImages(AnimationSet& set, const std::string& folder) {
    SdImagesResult result;
    std::vector<std::vector<uint8_t>> images;
    for (int k = 0; k < set.count(); ++k) {
        AnimationImage image = BuildAnimationImage(set, k);
        if (image.bytes.size() > kSdImageLimit) {
            const AnimationRecord& r = *set.AnimationAt(k);
            char text[1200];
            std::snprintf(text, sizeof text,
                          "Animation %d (%s) needs %zu bytes, more than the %zu bytes an SD card "
                          "image may hold.\r\n",
                          k + 1, r.sourceFile.c_str(), image.bytes.size(), kSdImageLimit);
            result.refusal += text;
        }
        // Oversized images are not added, which would shift the later indexes; this does no harm
        // because nothing is written once there is a refusal.
        images.push_back(std::move(image.bytes));
    }
    if (!result.refusal.empty()) {
        return result;
    }
    for (size_t k = 0; k < images.size(); ++k) {
        const std::string name = SdImageName(folder, static_cast<int>(k));
        // A file that cannot be written is left out of the list and the others are still tried, so
        // the caller learns of failures by what is absent from written.
        if (WriteWholeFile(name, images[k])) {
            result.written.push_back(name);
        }
    }
    return result;
}

// Reads just the first frame of the first animation. The flags are not consulted: points are taken
// as six bytes each, the form in which single-animation images are built.
SdImageFrame ParseSdImage(const uint8_t* bytes, size_t length) {
    SdImageFrame frame;
    if (length > kSdImageLimit) {
        frame.refusal =
            Format("The file has %ld bytes, more than the %ld bytes of an SD card image.",
                   static_cast<long>(length), static_cast<long>(kSdImageLimit));
        return frame;
    }
    // The length is tested first, so the magic and the header fields below are read from existing
    // bytes.
    if (length < kImageHeaderBytes || Get32(bytes) != kAnimationImageMagic) {
        frame.refusal = "The file is not an SD card animation image.";
        return frame;
    }
    const uint32_t table = Get32(bytes + 12);
    const uint16_t animations = Get16(bytes + 16);
    if (animations == 0 || !Inside(length, table, kImageEntryBytes)) {
        frame.refusal = "The SD card image holds no animation table.";
        return frame;
    }
    const uint16_t frames = Get16(bytes + table + 2);
    const uint32_t frameTable = Get32(bytes + table + 10);
    // Only the first frame entry has to lie inside the file, as the others are not followed.
    if (frames == 0 || !Inside(length, frameTable, kImageFrameEntryBytes)) {
        frame.refusal = "The SD card image holds no frame.";
        return frame;
    }
    const uint16_t points = Get16(bytes + frameTable);
    const uint32_t offset = Get32(bytes + frameTable + 2);
    if (!Inside(length, offset, uint64_t{6} * points)) {
        frame.refusal = "The points of the SD card image run past the end of the file.";
        return frame;
    }
    frame.points.resize(points);
    for (size_t p = 0; p < points; ++p) {
        const uint8_t* at = bytes + offset + 6 * p;
        LaserPoint& point = frame.points[p];
        point.x = static_cast<uint16_t>((at[0] | (at[2] & 0x0F) << 8) * 16);
        point.y = static_cast<uint16_t>((at[1] | (at[2] >> 4) << 8) * 16);
        // The byte becomes the upper half of the 16-bit colour, the reverse of how the image
        // stores it: 0xAB gives 0xAB00.
        point.red = static_cast<uint16_t>(at[3] << 8);
        point.green = static_cast<uint16_t>(at[4] << 8);
        point.blue = static_cast<uint16_t>(at[5] << 8);
    }
    // Set only after the points are in place; a frame with no points still counts as read.
    frame.read = true;
    return frame;
}

SdImageFrame ShowSdImage(const std::string& path) {
    std::vector<uint8_t> bytes;
    SdImageFrame frame;
    if (!ReadFileUpTo(path, kSdImageLimit, bytes)) {
        return frame;  // cannot be opened: ends without a message
    }
    return ParseSdImage(bytes.data(), bytes.size());
}

}  // namespace vorix::content
