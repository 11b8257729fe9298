/*
 * Converts a frame file into an SD show: a header, a chain of records with packed points, and an
 * end record. ConvertToSdShow opens the input and a temporary file for ConvertVxsToSdShow, which
 * reads the index, picks the frames, then decodes, packs and appends them one by one. Values known
 * only at the end are patched in afterwards, so a sink must allow changes to bytes it already has.
 * After a refusal the sink may hold a partial show; ConvertToSdShow then deletes its temporary
 * file.
 */
#include "content/SdFrameShow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "content/FrameBlock.h"
#include "content/PointDeltaCoding.h"
#include "devicelink/PointCompression.h"

namespace vorix::content {

bool DeviceSlotPointPacker::Pack(const LaserPoint* points, uint32_t count, uint32_t pointsPerSecond,
                                 CompressedFrame& out) {
    // Looked up for each frame, so a device that loses its slot during a conversion ends it with
    // kNoDevice.
    const int slot = SlotOfDevice(device_);
    if (slot == kNoDevice) {
        return false;
    }
    CompressPoints(slot, points, out, count, pointsPerSecond, kCompressDeltaOrFull);
    return true;
}

namespace {

// Longest block the decoder can use: the header and kSdShowFramePoints whole points.
constexpr uint64_t kMaxUsefulBlockBytes =
    kFrameBlockHeaderBytes + kSdShowFramePoints * kMaxCodedPointBytes;

void PutLe16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void PutLe32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

SdShowConversion Refuse(SdShowOutcome outcome, std::string message) {
    SdShowConversion result;
    result.outcome = outcome;
    result.message = std::move(message);
    return result;
}

// The frames that become records: the first frame of each 20 ms slot. The slot clock only
// advances by one slot per converted frame, so after a gap every frame converts until the
// clock has caught up.
std::vector<uint32_t> ConvertedFrames(const std::vector<uint32_t>& startTimes) {
    std::vector<uint32_t> frames;
    uint64_t nextSampleMs = 0;
    for (size_t i = 0; i < startTimes.size(); ++i) {
        // Start times 0, 10, 20 and 45 convert frames 0, 2 and 3, which move the clock to 20, 40
        // and 60. With 0, 100, 105 and 110 all four convert, as the clock is only at 60 when 110
        // comes.
        if (startTimes[i] >= nextSampleMs) {
            nextSampleMs += kSdShowFramePeriodMs;
            frames.push_back(static_cast<uint32_t>(i));
        }
    }
    return frames;
}

// Reads and decodes frame i of the index into points; the point count, or -1 with problem
// set.
int32_t ReadFrame(const VxsIndex& index, uint32_t i, const VxsReadAt& readAt,
                  std::vector<uint8_t>& block, LaserPoint* points, int32_t& scanRate,
                  std::string& problem) {
    const uint64_t begin = index.offsets[i];
    // A block ends where the next one begins, the last one at the index. The subtraction below
    // needs ascending offsets, and its cap keeps a large gap between blocks from being read into
    // memory.
    const uint64_t end = i + 1 < index.offsets.size() ? index.offsets[i + 1] : index.indexPosition;
    const uint64_t length = std::min(end - begin, kMaxUsefulBlockBytes);
    block.resize(static_cast<size_t>(length));
    FrameBlockView view;
    if (!readAt(begin, block.data(), block.size()) ||
        !ViewFrameBlock(block.data(), block.size(), view)) {
        problem = "frame " + std::to_string(i + 1) + " does not read";
        return -1;
    }
    // Tested before decoding, so that the message can name the count.
    if (view.pointCount > static_cast<int32_t>(kSdShowFramePoints)) {
        problem = "frame " + std::to_string(i + 1) + " has " + std::to_string(view.pointCount) +
                  " points, more than " + std::to_string(kSdShowFramePoints);
        return -1;
    }
    scanRate = view.scanRate;
    const int32_t count = DecodeFrameBlock(view, points, kSdShowFramePoints);
    if (count < 0) {
        problem = "the points of frame " + std::to_string(i + 1) + " do not decode";
    }
    return count;
}

}  // namespace

SdShowConversion ConvertVxsToSdShow(uint64_t fileSize, const VxsReadAt& readAt,
                                    SdShowPointPacker& packer, SdShowSink& sink,
                                    const SdShowProgress& progress) {
    VxsIndex index;
    std::string problem;
    switch (ReadVxsIndex(fileSize, readAt, index, problem)) {
        case VxsIndexResult::kOk:
            break;
        case VxsIndexResult::kNoFrames:
            return Refuse(SdShowOutcome::kNotAFrameFile,
                          "The file is not a frame file of version 1 or 2; nothing converted.");
        case VxsIndexResult::kDamaged:
        case VxsIndexResult::kTooLarge:
            return Refuse(SdShowOutcome::kDamaged,
                          "The frame file is damaged (" + problem + "); nothing converted.");
    }
    const std::vector<uint32_t> frames = ConvertedFrames(index.startTimes);
    if (frames.empty()) {
        return Refuse(SdShowOutcome::kNoFrames, "The frame file has no frames; nothing converted.");
    }
    // Tested before anything goes to the sink. The count is stored in 16 bits at the end.
    if (frames.size() > kSdShowMaxRecords) {
        return Refuse(SdShowOutcome::kTooManyRecords,
                      "The show needs " + std::to_string(frames.size()) +
                          " frame records, more than the " + std::to_string(kSdShowMaxRecords) +
                          " an SD frame show holds; nothing converted.");
    }

    std::vector<uint8_t> block;
    std::vector<LaserPoint> points(kSdShowFramePoints);
    const auto packed = std::make_unique<CompressedFrame>();
    SdShowConversion result;

    // Bytes 4 to 7 stay 0 until the record count and the clock divider are patched in after the
    // last record.
    uint8_t header[kSdShowHeaderBytes] = {};
    PutLe32(header, kSdFrameShowMagic);
    PutLe16(header + 8, kSdShowFramePeriodMs);
    if (!sink.Append(header, sizeof header)) {
        return Refuse(SdShowOutcome::kCannotWrite, "The show cannot be written.");
    }
    // Each record stores the offsets of its neighbours: offset is where the current record starts,
    // previous where the one before it starts, and second where the second one starts, kept for
    // the end record.
    uint32_t previous = 0;
    uint32_t offset = kSdShowHeaderBytes;
    uint32_t second = 0;
    for (size_t r = 0; r < frames.size(); ++r) {
        int32_t scanRate = 0;
        const int32_t count =
            ReadFrame(index, frames[r], readAt, block, points.data(), scanRate, problem);
        if (count < 0) {
            return Refuse(SdShowOutcome::kDamaged,
                          "The frame file is damaged (" + problem + "); nothing converted.");
        }
        if (r == 0) {
            // The whole show plays at the first frame's rate.
            result.pointRate = scanRate;
            // Tested on the first record only; the rates of later frames are read but not used.
            if (result.pointRate < kSdShowMinPointRate || result.pointRate > kSdShowMaxPointRate) {
                return Refuse(SdShowOutcome::kBadPointRate,
                              "The first frame's point rate is " +
                                  std::to_string(result.pointRate) +
                                  " points per second; an SD frame show plays " +
                                  std::to_string(kSdShowMinPointRate) + " to " +
                                  std::to_string(kSdShowMaxPointRate) +
                                  " points per second. Nothing converted.");
            }
        }
        // Intensity and the user colours are not part of an SD show.
        for (int32_t p = 0; p < count; ++p) {
            LaserPoint& point = points[static_cast<size_t>(p)];
            point.channel[0] = point.channel[1] = point.channel[2] = 0;
        }
        if (!packer.Pack(points.data(), static_cast<uint32_t>(count),
                         static_cast<uint32_t>(result.pointRate), *packed)) {
            return Refuse(SdShowOutcome::kNoDevice,
                          "No device selected: the points are packed for the selected device. "
                          "Nothing converted.");
        }
        const uint32_t bytes = std::min(packed->byteCount, kCompressedCapacity);
        // Point data is padded to an even length: 7 bytes become 8, 8 stay 8. The record has no
        // length field, so the pad byte shows only in the next offset.
        const uint32_t padded = bytes + (bytes & 1u);
        const uint32_t next = offset + kSdShowRecordHeaderBytes + padded;
        uint8_t record[kSdShowRecordHeaderBytes];
        PutLe32(record, previous);
        PutLe32(record + 4, next);
        PutLe16(record + 8, packed->pointCount);
        PutLe16(record + 10, packed->form);
        const uint8_t pad = 0;
        if (!sink.Append(record, sizeof record) || !sink.Append(packed->data, bytes) ||
            (padded != bytes && !sink.Append(&pad, 1))) {
            return Refuse(SdShowOutcome::kCannotWrite, "The show cannot be written.");
        }
        // With a single record, this is the offset of the end record.
        if (r == 0) {
            second = next;
        }
        // After the loop, previous is the start of the last record and offset the place of the end
        // record.
        previous = offset;
        offset = next;
        if (progress) {
            progress(frames[r] + 1, index.offsets.size());
        }
    }
    // The ring closes: the first record's previous is the last record.
    uint8_t last[4];
    // A single record becomes its own predecessor.
    PutLe32(last, previous);
    uint8_t end[kSdShowEndRecordBytes];
    // The end record, where the last record's next offset leads, holds the start of the second
    // record and then that of the first.
    PutLe32(end, second);
    PutLe32(end + 4, kSdShowHeaderBytes);
    uint8_t countAndDivider[4];
    PutLe16(countAndDivider, static_cast<uint32_t>(frames.size()));
    // The integer division drops any fraction of the divider.
    PutLe16(countAndDivider + 2, kSdShowDeviceClockHz / static_cast<uint32_t>(result.pointRate));
    if (!sink.Patch(kSdShowHeaderBytes, last, sizeof last) || !sink.Append(end, sizeof end) ||
        !sink.Patch(4, countAndDivider, sizeof countAndDivider)) {
        return Refuse(SdShowOutcome::kCannotWrite, "The show cannot be written.");
    }
    // If the eighth of 10 frames is the last one converted, the loop ends on 8 of 10 and this call
    // reports 10 of 10. frames is not empty here, so back() is valid.
    if (progress && frames.back() + 1 != index.offsets.size()) {
        progress(index.offsets.size(), index.offsets.size());  // frames after the last record
    }
    result.records = static_cast<uint32_t>(frames.size());
    result.bytes = static_cast<uint64_t>(offset) + kSdShowEndRecordBytes;
    return result;
}

namespace {

// A file written through a buffer, patched in place at the end.
class FileSink final : public SdShowSink {
  public:
    explicit FileSink(std::FILE* file) : file_(file) {}
    bool Append(const uint8_t* bytes, size_t count) override {
        return std::fwrite(bytes, 1, count, file_) == count;
    }
    // Overwrites bytes already appended and returns to the end, as ConvertVxsToSdShow appends the
    // end record between two patches. ftell counts bytes still in the buffer, and fseek writes
    // them out before moving.
    bool Patch(uint64_t offset, const uint8_t* bytes, size_t count) override {
        const long end = std::ftell(file_);
        return end >= 0 && std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0 &&
               std::fwrite(bytes, 1, count, file_) == count &&
               std::fseek(file_, end, SEEK_SET) == 0;
    }

  private:
    std::FILE* file_;
};

}  // namespace

SdShowConversion ConvertToSdShow(const std::string& vxsPath, const std::string& sfsPath,
                                 SdShowPointPacker& packer, const SdShowProgress& progress) {
    VxsFile input;
    if (!input.Open(vxsPath)) {
        return Refuse(SdShowOutcome::kNoInput,
                      "Cannot open the frame file " + vxsPath + "; nothing converted.");
    }
    // The temporary file lies beside the target because rename works only within one file system.
    // mkstemp fills in the six X in place, so the string then holds the real name. A show already
    // at sfsPath stays as it is until the rename.
    std::string temporary = sfsPath + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return Refuse(SdShowOutcome::kCannotWrite, "Cannot create " + sfsPath + ".");
    }
    ::fchmod(fd, 0644);  // mkstemp makes the file private; a show is an ordinary file
    // Once this succeeds, the stream owns fd and fclose closes it; only after a failure is fd
    // closed by hand.
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return Refuse(SdShowOutcome::kCannotWrite, "Cannot create " + sfsPath + ".");
    }
    FileSink sink(file);
    SdShowConversion result = ConvertVxsToSdShow(
        input.size(),
        [&input](uint64_t offset, uint8_t* to, size_t bytes) {
            return input.ReadAt(offset, to, bytes);
        },
        packer, sink, progress);
    // fflush hands the buffered bytes to the system before fsync puts them on the disk. Both come
    // before the rename, so that a crash does not leave a partial show under the final name.
    // fclose is a separate step, so it runs after a failure too.
    const bool flushed = std::fflush(file) == 0 && ::fsync(fd) == 0;
    const bool closed = std::fclose(file) == 0;
    // A conversion that was already refused keeps its own message.
    if (result.outcome == SdShowOutcome::kConverted && !(flushed && closed)) {
        result = Refuse(SdShowOutcome::kCannotWrite, "Cannot write " + sfsPath + ".");
    }
    if (result.outcome != SdShowOutcome::kConverted) {
        ::unlink(temporary.c_str());
        return result;
    }
    // Replaces an existing show in one step, so a reader finds either the old file or the whole
    // new one.
    if (::rename(temporary.c_str(), sfsPath.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return Refuse(SdShowOutcome::kCannotWrite, "Cannot write " + sfsPath + ".");
    }
    return result;
}

}  // namespace vorix::content
