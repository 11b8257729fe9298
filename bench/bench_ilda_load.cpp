// ILDA load of a generated file of 20 M points (20,000 frames of 1,000 points), formats 5 and 1,
// from a warm cache: parsing alone (header search, records, colours) and the whole load into a
// show track (parse, convert, code, start times and time index). Points per second and bytes per
// second of file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "content/IldaReader.h"
#include "content/ShowTiming.h"

namespace {

using namespace vorix;

constexpr int kFrames = 20000;
constexpr int kPointsPerFrame = 1000;

// Written record by record into one buffer (the test writer grows too slowly for 160 MB).
std::string WriteFile(const std::filesystem::path& folder, int format) {
    const std::string path = (folder / ("load_" + std::to_string(format) + ".ild")).string();
    // Both formats start with x and y in four bytes. Format 1 adds a two-byte status and colour
    // index; format 5 adds a status byte and three colour bytes.
    const size_t record = format == 1 ? 6 : 8;
    std::vector<uint8_t> bytes;
    // The exact final size, 160,640,032 bytes for format 5, so the vector never moves its contents
    // while it grows.
    bytes.reserve(static_cast<size_t>(kFrames) * (32 + kPointsPerFrame * record) + 32);
    // ILDA numbers are stored high byte first, whatever the byte order of the host.
    const auto be16 = [&](uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        bytes.push_back(static_cast<uint8_t>(v));
    };
    // One pass more than there are frames: the last has n = 0 and writes a header alone. The point
    // loop is then not entered, so the division by n never meets zero.
    for (int f = 0; f <= kFrames; ++f) {
        const uint16_t n = f == kFrames ? 0 : kPointsPerFrame;  // the end-of-file header last
        bytes.insert(bytes.end(), {'I', 'L', 'D', 'A', 0, 0, 0, static_cast<uint8_t>(format)});
        // The two eight-character name fields, left blank. With the 8 bytes before and the 8
        // after, the header comes to 32.
        bytes.insert(bytes.end(), 16, ' ');
        be16(n);
        be16(static_cast<uint16_t>(f));
        be16(kFrames);
        bytes.insert(bytes.end(), {0, 0});
        for (int i = 0; i < n; ++i) {
            // A figure that moves and changes colour, blanked now and then, as shows are.
            const double a = 2 * M_PI * i / n;
            // The radius stays between 12,000 and 28,000, so both coordinates fit a signed 16-bit
            // value.
            const double r = 20000 + 8000 * std::sin(f * 0.05 + i * 0.01);
            // Goes through int16_t first, because converting a negative double straight to an
            // unsigned type is undefined in C++.
            be16(static_cast<uint16_t>(static_cast<int16_t>(r * std::cos(a))));
            be16(static_cast<uint16_t>(static_cast<int16_t>(r * std::sin(3 * a))));
            const bool blank = i % 50 < 3;
            if (format == 1) {
                // Bit 14 marks a blanked point and the low byte is the palette index, kept to
                // 0..63: point 40 of frame 63 gives (2 + 63) % 64 = 1.
                be16(static_cast<uint16_t>((blank ? 0x4000 : 0) | ((i / 20 + f) % 64)));
            } else {
                // The same blanking bit as in format 1, here in a status byte of its own.
                bytes.push_back(blank ? 0x40 : 0);
                // Format 5 stores blue, green, red. i / 4 reaches 249 at most, so green and red do
                // not wrap; blue does.
                bytes.insert(bytes.end(),
                             {static_cast<uint8_t>(i * 7 + f), static_cast<uint8_t>(i / 4),
                              static_cast<uint8_t>(255 - i / 4)});
            }
        }
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The first call writes both files, whichever format is asked for. The benchmarks call it before
// their loops, so this is not timed. Any format but 5 gets the format 1 file.
const std::string& File(int format) {
    static testing::ScratchFolder folder("vorix-ilda-bench");
    static const std::string five = WriteFile(folder.path(), 5);
    static const std::string one = WriteFile(folder.path(), 1);
    return format == 5 ? five : one;
}

// Does almost nothing with a frame, so that the time measured is the reader's.
class CountingSink final : public content::IldaFrameSink {
  public:
    bool Frame(const LaserPoint* points, size_t count, content::IldaReport&) override {
        // Needs count to be at least 1; the generated frames have 1,000 points each. Using a point
        // keeps the parsed data from being unused.
        checksum += points[count - 1].x;
        return true;
    }
    uint64_t checksum = 0;
};

void Report(benchmark::State& state, int64_t points) {
    const auto bytes =
        static_cast<int64_t>(std::filesystem::file_size(File(static_cast<int>(state.range(0)))));
    state.SetBytesProcessed(bytes * static_cast<int64_t>(state.iterations()));
    // kIsRate divides the total by the elapsed time, which is wall-clock time here because of
    // UseRealTime.
    state.counters["points/s"] =
        benchmark::Counter(static_cast<double>(points) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["points"] = static_cast<double>(points);
}

void BM_ParseIlda(benchmark::State& state) {
    const std::string& path = File(static_cast<int>(state.range(0)));
    int64_t points = 0;
    for (auto _ : state) {
        CountingSink sink;
        const content::IldaReport report =
            content::ReadIldaFrames(path, content::PaletteMode::kTableB, 5000, sink);
        points = report.points;
        benchmark::DoNotOptimize(sink.checksum);
    }
    Report(state, points);
}

void BM_LoadShowTrack(benchmark::State& state) {
    const std::string& path = File(static_cast<int>(state.range(0)));
    int64_t points = 0;
    for (auto _ : state) {
        // A new track for each iteration, so allocating and freeing its memory is part of the load
        // time.
        auto track = std::make_unique<content::ShowTimeline>();
        const content::IldaReport report = content::ReadIlda(*track, path);
        // AssignIldaStartTimes is given only the track, so the speed must be in it before that
        // call.
        track->scanSpeed = 5000;
        content::AssignIldaStartTimes(*track);
        points = report.points;
        benchmark::DoNotOptimize(track->memory.data());
        state.counters["coded MB"] = static_cast<double>(track->memory.size()) / 1e6;
    }
    Report(state, points);
}

// The arguments are the ILDA formats passed to File.
BENCHMARK(BM_ParseIlda)->Arg(5)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadShowTrack)->Arg(5)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
