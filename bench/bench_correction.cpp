// The sample transform on blocks of 200 samples as the worker sends them: every stage on
// (geometry, HSV mapping, filtered blank shift on three channels, curves), and each stage alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "correction/CorrectionTables.h"
#include "correction/OutputTransform.h"
#include "support/SampleFeed.h"

namespace {

using namespace vorix;

constexpr uint32_t kBlock = 200;

// Builds a record in which no stage can be skipped for want of settings. Reset comes first so that
// it cannot undo the values set below it, and the tables are built last, from the finished record.
std::unique_ptr<ProjectorCorrection> EveryStageOn() {
    auto c = std::make_unique<ProjectorCorrection>();
    c->Reset();
    c->geo_correction_enabled = 1;
    c->geo_size_x = -0.8;
    c->geo_size_y = 0.9;
    c->geo_shift_x = 0.1;
    c->geo_swap_xy = 1;
    c->color_correction_mode = 2;
    for (int ch = 0; ch < 3; ++ch) {
        ChannelCorrection& k = c->channel[ch];
        k.blankshift_on = 40.0;
        k.blankshift_off = -20.0;
        k.shift_filter_fac = 5.0;
        k.HSV_saturation_damping = 0.8;
        // Only points 1 and 2 are given below; point 0 stays as Reset leaves it.
        k.curve_points = 3;
        k.curve_point_x[1] = 20000;
        k.curve_point_y[1] = 40000;
        k.curve_point_x[2] = 65535;
        k.curve_point_y[2] = 65535;
    }
    c->Master_Level = 0.9;
    correction::BuildCorrectionTables(*c);
    return c;
}

// A drawing with an edge on some colour every few samples.
std::vector<PackedSample> Pattern() {
    std::vector<PackedSample> samples;
    for (uint32_t i = 0; i < kBlock; ++i) {
        // The colours change at different periods: the first and second every 7 samples, the third
        // every 11. At sample 21 the first goes off while the third is 200; at 22 the third drops
        // to 30. While lit, the second also follows the sample number, so it changes on each
        // sample.
        const bool lit = (i / 7) % 2 == 0;
        // The remainder keeps both coordinates within 12 bits: sample 199 gives x = 7363 % 4096 =
        // 3267.
        samples.push_back(PackSample(static_cast<uint16_t>((i * 37) % 4096),
                                     static_cast<uint16_t>((i * 91) % 4096), lit ? 250 : 0,
                                     static_cast<uint8_t>(lit ? i : 10),
                                     static_cast<uint8_t>((i / 11) % 2 ? 200 : 30)));
    }
    return samples;
}

// Drawn content: lines of one colour, 25 samples each, blanked moves between them.
std::vector<PackedSample> Drawing() {
    std::vector<PackedSample> samples;
    const uint8_t colours[][3] = {{255, 0, 0},   {0, 0, 0}, {0, 255, 0},   {0, 0, 0},
                                  {255, 200, 0}, {0, 0, 0}, {40, 40, 255}, {0, 0, 0}};
    for (uint32_t i = 0; i < kBlock; ++i) {
        // With 200 samples and 25 to a row, the eight rows are used exactly once: sample 60 falls
        // in row 2, green. The black rows between the colours are the blanked moves.
        const uint8_t* c = colours[(i / 25) % 8];
        samples.push_back(PackSample(static_cast<uint16_t>((i * 37) % 4096),
                                     static_cast<uint16_t>((i * 91) % 4096), c[0], c[1], c[2]));
    }
    return samples;
}

// What the load programs feed: every colour changes on every sample.
std::vector<PackedSample> Numbered() {
    std::vector<PackedSample> samples;
    for (uint32_t i = 0; i < kBlock; ++i) {
        samples.push_back(testing::NumberedSample(i));
    }
    return samples;
}

// Selects the block that Run feeds. The same stages are timed on all three, because the cost can
// depend on how often the colours change.
enum class Content { kEdges, kDrawing, kNumbered };

// Shared body of the benchmarks below: stages is the mask of transform stages to run, and the
// content is built once before timing.
void Run(benchmark::State& state, unsigned stages, bool standardMapping,
         Content content = Content::kEdges) {
    auto c = EveryStageOn();
    // Replaces the HSV mode 2 set by EveryStageOn with mode 1, and gives the first channel a share
    // of 0.5 from source 1 so that there is something to mix.
    if (standardMapping) {
        c->color_correction_mode = 1;
        c->channel[0].mixing_mode = 1;
        c->channel[0].mapping_source[1] = 0.5;
    }
    const std::vector<PackedSample> pattern = content == Content::kDrawing    ? Drawing()
                                              : content == Content::kNumbered ? Numbered()
                                                                              : Pattern();
    std::vector<PackedSample> block = pattern;
    for (auto _ : state) {
        // The transform works in place, so each iteration must start from the untouched pattern;
        // otherwise it would correct its own output again and the content would drift. Both
        // vectors have the same size, so the assignment copies without allocating. This copy is
        // part of the measured time.
        block = pattern;
        correction::CorrectSamplesStages(block.data(), kBlock, *c, correction::OutputLevels{0.95},
                                         stages);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_AllStages(benchmark::State& state) {
    Run(state, correction::kAllStages, false);
}
void BM_AllStagesDrawing(benchmark::State& state) {
    Run(state, correction::kAllStages, false, Content::kDrawing);
}
void BM_AllStagesNumbered(benchmark::State& state) {
    Run(state, correction::kAllStages, false, Content::kNumbered);
}
void BM_GeometryOnly(benchmark::State& state) {
    Run(state, correction::kStageGeometry, false);
}
// Uses the HSV mode that EveryStageOn leaves in the record.
void BM_HsvMappingOnly(benchmark::State& state) {
    Run(state, correction::kStageMapping, false);
}
void BM_StandardMappingOnly(benchmark::State& state) {
    Run(state, correction::kStageMapping, true);
}
// Filtered shifts in both directions, 40.0 for on and -20.0 for off, on all three channels.
void BM_BlankShiftOnly(benchmark::State& state) {
    Run(state, correction::kStageBlankShift, false);
}
void BM_LevelAndCurveOnly(benchmark::State& state) {
    Run(state, correction::kStageLevelCurve, false);
}
// Gives the cost of the copy and the call, to be subtracted from the other results when one stage
// is judged by itself.
void BM_CopyOnly(benchmark::State& state) {
    Run(state, 0, false);  // no stage on: the block is left as it is after reading the record
}

BENCHMARK(BM_AllStages);
BENCHMARK(BM_AllStagesDrawing);
BENCHMARK(BM_AllStagesNumbered);
BENCHMARK(BM_GeometryOnly);
BENCHMARK(BM_HsvMappingOnly);
BENCHMARK(BM_StandardMappingOnly);
BENCHMARK(BM_BlankShiftOnly);
BENCHMARK(BM_LevelAndCurveOnly);
BENCHMARK(BM_CopyOnly);

}  // namespace
