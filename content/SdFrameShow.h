#pragma once
// Conversion of a .VXS frame file into an SdFrameShow, the frame show a device plays from its
// memory card ("Convert" on the ILDA page, `vorixctl sd-show`). Little-endian throughout:
//
//   0   magic 0x43210001          4   u16 number of frame records R
//   6   u16 clock divider 28,000,000 / point rate
//   8   u16 frame period in ms (20)   10  u16 0
//   12  R frame records: u32 offset of the previous record (the first names the last), u32
//       offset of the next one, u16 point count, u16 form (0 full, 1 delta), the points packed
//       for the device, padded with one byte to an even length
//   end u32 offset of the second record, u32 12
//
// The show runs on one 20 ms clock: at most one .VXS frame per slot becomes a record, and the
// whole show plays at the first converted frame's point rate.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "content/VxsFile.h"
#include "devicelink/DeviceTable.h"
#include "devicelink/LaserPoint.h"
#include "devicelink/StreamBuffer.h"

namespace vorix::content {

inline constexpr uint32_t kSdFrameShowMagic = 0x43210001;
inline constexpr uint32_t kSdShowFramePeriodMs = 20;
inline constexpr uint32_t kSdShowHeaderBytes = 12;
inline constexpr uint32_t kSdShowRecordHeaderBytes = 12;
inline constexpr uint32_t kSdShowEndRecordBytes = 8;
inline constexpr uint32_t kSdShowMaxRecords = 65535;  // the 16-bit count
inline constexpr uint32_t kSdShowDeviceClockHz = 28000000;
// Point rates whose divider fits its 16 bits and is not 0.
inline constexpr int32_t kSdShowMinPointRate = 428;
inline constexpr int32_t kSdShowMaxPointRate = 28000000;
// Points of one .VXS frame the conversion decodes; the device's frame buffer holds no more.
inline constexpr size_t kSdShowFramePoints = 10000;

// What "Convert" reads and writes, in the working directory.
inline constexpr char kSdShowInputFile[] = "convert.vxs";
inline constexpr char kSdShowOutputFile[] = "convert.sfs";

// Packs a frame's points for the device the show is made for (CompressPoints, form request 0).
class SdShowPointPacker {
  public:
    virtual ~SdShowPointPacker() = default;
    // Packs count points at pointsPerSecond into out; false when there is no device to pack
    // for (out untouched).
    virtual bool Pack(const LaserPoint* points, uint32_t count, uint32_t pointsPerSecond,
                      CompressedFrame& out) = 0;
};

// CompressPoints for the slot of an open device, looked up at each call.
class DeviceSlotPointPacker final : public SdShowPointPacker {
  public:
    explicit DeviceSlotPointPacker(DeviceHandle device) : device_(device) {}
    bool Pack(const LaserPoint* points, uint32_t count, uint32_t pointsPerSecond,
              CompressedFrame& out) override;

  private:
    DeviceHandle device_;
};

// Where the show's bytes go: appended in order, with a few fields filled in at the end.
class SdShowSink {
  public:
    virtual ~SdShowSink() = default;
    virtual bool Append(const uint8_t* bytes, size_t count) = 0;
    // Overwrites count bytes already appended at offset.
    virtual bool Patch(uint64_t offset, const uint8_t* bytes, size_t count) = 0;
};

enum class SdShowOutcome : uint8_t {
    kConverted,
    kNoInput,         // the .VXS file cannot be opened
    kNotAFrameFile,   // a version other than 1 or 2
    kDamaged,         // the index or a frame block does not read
    kNoFrames,        // nothing to convert: no records
    kBadPointRate,    // the first frame's rate is 0 or has no 16-bit divider
    kTooManyRecords,  // more records than the 16-bit count holds
    kNoDevice,        // no device to pack the points for
    kCannotWrite,     // the output cannot be created or written
};

struct SdShowConversion {
    SdShowOutcome outcome = SdShowOutcome::kConverted;
    std::string message;  // why nothing was converted; empty on success
    uint32_t records = 0;
    int32_t pointRate = 0;
    uint64_t bytes = 0;  // of the show
};

// Frames of the .VXS looked at so far and their total, for a progress bar.
using SdShowProgress = std::function<void(size_t framesDone, size_t frames)>;

// Converts the .VXS file read through readAt (fileSize bytes) into sink. On any outcome but
// kConverted the sink holds a partial show that the caller throws away. Window thread or any
// single thread; allocates its working buffers once.
SdShowConversion ConvertVxsToSdShow(uint64_t fileSize, const VxsReadAt& readAt,
                                    SdShowPointPacker& packer, SdShowSink& sink,
                                    const SdShowProgress& progress = {});

// Converts the file at vxsPath into a new file at sfsPath. The show is written to a temporary
// file beside sfsPath and renamed over it only when complete, so a failed conversion leaves
// sfsPath as it was.
SdShowConversion ConvertToSdShow(const std::string& vxsPath, const std::string& sfsPath,
                                 SdShowPointPacker& packer, const SdShowProgress& progress = {});

}  // namespace vorix::content
