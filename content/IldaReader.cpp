/*
 * Reads an ILDA file and hands each point frame, converted to LaserPoints, to a sink that codes it
 * into a show track or copies it into an animation record. Both ReadIlda functions build their
 * sink and call ReadIldaFrames, whose Reader walks the headers. Palettes and true-colour tables
 * change the colours later frames are converted with, so their order in the file matters. Reader
 * and sink share one IldaReport. The reading ends at the end of the file, at a problem, or when
 * the sink returns false.
 */
#include "content/IldaReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "content/FrameBlock.h"
#include "content/PointDeltaCoding.h"

namespace vorix::content {

namespace {

constexpr size_t kHeaderBytes = 32;
// The most a show track reserves ahead for its coded frames; larger ones grow as they go.
constexpr uintmax_t kLargestReserve = uintmax_t{1} << 29;
// The part of a header read first: signature, format code at byte 7, length at byte 8. A
// true-colour table's data is taken from right after these 12 bytes, so the other 20 header bytes
// are read only for palettes and frames.
constexpr size_t kHeaderStep = 12;
// The largest frame the work area holds, records of 8 or 6 bytes.
constexpr size_t kMaxRecords8 = kIldaWorkAreaBytes / 8;
// 50000 / 6 gives 8333 records against 6250 of 8 bytes, so this larger count also sizes the array
// of converted points.
constexpr size_t kMaxRecords6 = kIldaWorkAreaBytes / 6;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

uint16_t Be16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}
uint32_t Be32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
           static_cast<uint32_t>(at[2]) << 8 | at[3];
}
// Flipping the sign bit makes the signed X unsigned: -32768 becomes 0, 0 becomes 32768 and 32767
// becomes 65535.
uint16_t FileX(const uint8_t* at) {
    return static_cast<uint16_t>(Be16(at) ^ 0x8000u);
}
// 32767 - y for the signed y: the stored Y axis points down.
uint16_t FileY(const uint8_t* at) {
    // The cast wraps to 16 bits: y = 32767 gives 0, y = 0 gives 32767, and y = -32768 gives -1 and
    // so 65535.
    return static_cast<uint16_t>(0x7FFFu - Be16(at));
}

std::string FrameLimitMessage(int32_t frame, size_t points, size_t limit) {
    char text[128];
    std::snprintf(text, sizeof text, "ILDA file: frame %d has %zu points, more than %zu!", frame,
                  points, limit);
    return text;
}

// The state for one file. work_ and points_ are overwritten by the next table or frame, so a sink
// must copy what it wants to keep.
class Reader {
  public:
    Reader(std::FILE* file, PaletteMode mode, size_t maxFramePoints, IldaFrameSink& sink,
           IldaReport& report)
        : file_(file),
          palette_(InitialPalette(mode)),
          maxFramePoints_(maxFramePoints),
          sink_(sink),
          report_(report) {}

    void Run() {
        uint8_t header[kHeaderBytes];
        while (Read(header, kHeaderStep)) {
            // A step without the signature is passed over, and the search goes on with the next 12
            // bytes.
            if (std::memcmp(header, "ILDA", 4) != 0) {
                continue;
            }
            const uint8_t format = header[7];
            const uint32_t dataLength = Be32(header + 8);
            bool goOn = false;
            if (format == 2) {
                goOn = ReadPalette(header);
            } else if (format == 3) {
                goOn = ReadTrueColourTable(dataLength);
            } else if (format == 0 || format == 1 || format == 5) {
                goOn = ReadFrame(header, format);
            } else {
                // goOn stays false here, so an unknown code ends the reading. Codes above 5 are
                // not counted, as headers has six entries.
                pending_.reset();
                report_.messages.push_back(kIldaUnknownFormatMessage);
                if (format == 4) {
                    ++report_.headers[4];
                }
            }
            if (!goOn) {
                return;
            }
        }
    }

  private:
    bool Read(uint8_t* to, size_t bytes) {
        const size_t got = std::fread(to, 1, bytes, file_);
        report_.bytesRead += got;
        return got == bytes;
    }

    bool ReadPalette(uint8_t* header) {
        pending_.reset();
        if (!Read(header + kHeaderStep, kHeaderBytes - kHeaderStep)) {
            return false;
        }
        ++report_.headers[2];
        const uint16_t n = Be16(header + 24);
        if (n < 2 || n > 255) {
            report_.messages.push_back(kIldaBadPaletteMessage);
            return false;
        }
        if (!Read(work_, n * 3u)) {
            return false;
        }
        // Entries from n up keep the colours they had, from the starting table or an earlier
        // palette. A component goes into the high byte: 255 becomes 65280.
        for (size_t i = 0; i < n; ++i) {
            palette_[i] = {static_cast<uint16_t>(work_[3 * i] << 8),
                           static_cast<uint16_t>(work_[3 * i + 1] << 8),
                           static_cast<uint16_t>(work_[3 * i + 2] << 8)};
        }
        ++report_.palettes;
        return true;
    }

    bool ReadTrueColourTable(uint32_t dataLength) {
        pending_.reset();
        ++report_.headers[3];
        // Both the length and the colour count come from the file: neither may reach past the
        // work area or the table's own bytes.
        if (dataLength > kIldaWorkAreaBytes || dataLength < 4) {
            char text[128];
            std::snprintf(text, sizeof text, "ILDA true-colour table: %u bytes, outside 4 to %zu!",
                          dataLength, kIldaWorkAreaBytes);
            report_.messages.push_back(text);
            return false;
        }
        if (!Read(work_, dataLength)) {
            return false;
        }
        const uint32_t n = Be32(work_);
        // After the 4-byte count come 3 bytes per colour: a length of 10 has room for (10 - 4) / 3
        // = 2. Lengths below 4 were refused above, so the subtraction cannot wrap, and dividing
        // avoids an overflow of 3 * n.
        if (n > (dataLength - 4) / 3) {
            char text[128];
            std::snprintf(text, sizeof text,
                          "ILDA true-colour table: %u colours do not fit its %u bytes!", n,
                          dataLength);
            report_.messages.push_back(text);
            return false;
        }
        pending_.emplace();
        pending_->resize(n);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* rgb = work_ + 4 + 3 * i;
            (*pending_)[i] = {static_cast<uint16_t>(rgb[0] << 8),
                              static_cast<uint16_t>(rgb[1] << 8),
                              static_cast<uint16_t>(rgb[2] << 8)};
        }
        ++report_.trueColourTables;
        return true;
    }

    bool ReadFrame(uint8_t* header, uint8_t format) {
        if (!Read(header + kHeaderStep, kHeaderBytes - kHeaderStep)) {
            return false;
        }
        ++report_.headers[format];
        const size_t n = Be16(header + 24);
        // The reading goes on after such a header, and a waiting colour table is kept.
        if (n == 0) {
            return true;  // the end-of-file header
        }
        // A table holds one colour per point, and Convert indexes it by point without a check, so
        // the sizes must agree.
        if (pending_ && pending_->size() != n) {
            pending_.reset();
            report_.messages.push_back(kIldaTableMismatchMessage);
            return false;
        }
        const size_t recordBytes = format == 1 ? 6 : 8;
        const size_t fits = format == 1 ? kMaxRecords6 : kMaxRecords8;
        const int32_t number = report_.frames + 1;
        // Read and Convert rely on this test: within fits, the records have room in work_ and the
        // points in points_. With a caller's limit of 8333, the 8-byte formats still stop at 6250.
        if (n > fits || n > maxFramePoints_) {
            report_.messages.push_back(
                FrameLimitMessage(number, n, std::min(fits, maxFramePoints_)));
            return false;
        }
        if (!Read(work_, n * recordBytes)) {
            return false;  // a frame cut short by the end of the file is dropped
        }
        Convert(format, n);
        // A colour table serves one frame; the next one goes back to the palette unless a new
        // table precedes it.
        pending_.reset();
        // Counted before the sink is called, so the report it sees includes this frame, and a
        // frame the sink refuses is counted too.
        ++report_.frames;
        report_.points += static_cast<int64_t>(n);
        return sink_.Frame(points_, n, report_);
    }

    void Convert(uint8_t format, size_t n) {
        const uint8_t* at = work_;
        if (format == 5) {
            for (size_t i = 0; i < n; ++i, at += 8) {
                LaserPoint& p = points_[i];
                p = LaserPoint{};
                p.x = FileX(at);
                p.y = FileY(at + 2);
                // Bit 0x40 marks a dark point: its colour bytes, stored blue first, are ignored
                // and the default colours stay.
                if ((at[4] & 0x40) == 0) {
                    p.blue = static_cast<uint16_t>(at[5] << 8);
                    p.green = static_cast<uint16_t>(at[6] << 8);
                    p.red = static_cast<uint16_t>(at[7] << 8);
                }
            }
            return;
        }
        // Format 0 has a third coordinate at bytes 4 and 5, which is skipped, so its status word
        // lies at byte 6.
        const size_t statusAt = format == 0 ? 6 : 4;
        const size_t recordBytes = format == 0 ? 8 : 6;
        for (size_t i = 0; i < n; ++i, at += recordBytes) {
            LaserPoint& p = points_[i];
            p = LaserPoint{};
            p.x = FileX(at);
            p.y = FileY(at + 2);
            const uint16_t status = Be16(at + statusAt);
            if (status & 0x4000) {
                p.red = p.green = p.blue = 0;
                continue;
            }
            // The table is indexed by the point's place in the frame, the palette by the low byte
            // of the status word, which cannot exceed its 256 entries.
            const PaletteColour& c = pending_ ? (*pending_)[i] : palette_[status & 0xFF];
            p.red = c.red;
            p.green = c.green;
            p.blue = c.blue;
        }
    }

    std::FILE* file_;
    Palette palette_;
    std::optional<std::vector<PaletteColour>> pending_;
    const size_t maxFramePoints_;
    IldaFrameSink& sink_;
    IldaReport& report_;
    uint8_t work_[kIldaWorkAreaBytes];
    LaserPoint points_[kMaxRecords6];
};

// Appends each frame to the timeline as one coded block. It keeps references to the timeline and
// the progress function, so both must outlive it.
class TimelineSink final : public IldaFrameSink {
  public:
    TimelineSink(ShowTimeline& timeline, const IldaFrameProgress& progress)
        : timeline_(timeline), progress_(progress) {}
    bool Frame(const LaserPoint* points, size_t count, IldaReport& report) override {
        if (timeline_.frameCount() >= kMaxShowFrames) {
            char text[128];
            std::snprintf(text, sizeof text, "ILDA file: more than %d frames, not loaded!",
                          kMaxShowFrames);
            report.messages.push_back(text);
            refused_ = true;
            return false;
        }
        // Coded in the work area first: the track grows by what the frame takes, not by the
        // worst case, and nothing is cleared that is written next.
        const size_t bytes = EncodeFrameBlock(points, count, 0, coded_.data());
        // The block's start is noted before its bytes are appended: the first frame gets 0 and, if
        // that takes 100 bytes, the second gets 100.
        timeline_.frameRefs.push_back(timeline_.memory.size());
        timeline_.memory.insert(timeline_.memory.end(), coded_.begin(),
                                coded_.begin() + static_cast<std::ptrdiff_t>(bytes));
        timeline_.startTimes.push_back(kInMemoryBit);
        return !progress_ || progress_(report);
    }
    bool refused() const { return refused_; }

  private:
    ShowTimeline& timeline_;
    const IldaFrameProgress& progress_;
    bool refused_ = false;
    // Room for the longest block, reused for each frame. It suffices because ReadIlda passes
    // kShowFramePoints as the frame limit.
    std::vector<uint8_t> coded_ =
        std::vector<uint8_t>(kFrameBlockHeaderBytes + kShowFramePoints * kMaxCodedPointBytes);
};

// Goes on counting past the frames it keeps and lets the reading continue, so that ReadIlda can
// tell a full record from too many frames.
class AnimationSink final : public IldaFrameSink {
  public:
    explicit AnimationSink(AnimationRecord& record) : record_(record) {}
    bool Frame(const LaserPoint* points, size_t count, IldaReport&) override {
        if (counted_ < kAnimationFrames) {
            record_.frames[static_cast<size_t>(counted_)].assign(points, points + count);
        }
        ++counted_;
        return true;
    }
    int counted() const { return counted_; }

  private:
    AnimationRecord& record_;
    int counted_ = 0;
};

}  // namespace

IldaReport ReadIldaFrames(const std::string& path, PaletteMode mode, size_t maxFramePoints,
                          IldaFrameSink& sink) {
    IldaReport report;
    if (path.empty()) {
        return report;
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return report;
    }
    report.opened = true;
    // The buffer has to be set before the first read from the stream.
    std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 20);
    // The reader's buffers are too large for a thread's stack.
    auto reader = std::make_unique<Reader>(file.get(), mode, maxFramePoints, sink, report);
    reader->Run();
    return report;
}

IldaReport ReadIlda(ShowTimeline& timeline, const std::string& path,
                    const IldaFrameProgress& progress) {
    // The old frames go first, so a file that cannot be opened leaves an empty track.
    timeline.memory.clear();
    timeline.frameRefs.clear();
    timeline.startTimes.clear();
    TimelineSink sink(timeline, progress);
    // The coded frames take less room than the file's records: one reservation, no regrowth.
    std::error_code ignored;
    const uintmax_t fileBytes = std::filesystem::file_size(path, ignored);
    if (!ignored) {
        timeline.memory.reserve(
            static_cast<size_t>(std::min<uintmax_t>(fileBytes, kLargestReserve)));
    }
    IldaReport report =
        ReadIldaFrames(path, PaletteMode::kTableB, static_cast<size_t>(kShowFramePoints), sink);
    if (sink.refused()) {
        // The swap gives the memory back, which clear() would not do. Other stops, such as a bad
        // palette, keep the frames read so far.
        std::vector<uint8_t>().swap(timeline.memory);
        timeline.frameRefs.clear();
        timeline.startTimes.clear();
    }
    return report;
}

IldaReport ReadIlda(const std::string& path, AnimationRecord& record, PaletteMode mode) {
    AnimationSink sink(record);
    IldaReport report = ReadIldaFrames(path, mode, kMaxRecords6, sink);
    if (sink.counted() > kAnimationFrames) {
        report.messages.push_back(kIldaTooManyFramesMessage);
        record.frameCount = kAnimationFrames;
    } else {
        // Later entries of the record keep their old points; frameCount tells how many are valid,
        // 0 if the file did not open.
        record.frameCount = sink.counted();
    }
    return report;
}

}  // namespace vorix::content
