#include "correction/OutputTransform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "devicelink/DeviceTable.h"

namespace vorix::correction {
namespace {

constexpr int kSampleChannels = 3;  // a sample carries red, green and blue
constexpr double kCoordinateTop = 4095.0;
constexpr double kCentre = 2048.0;

// n / 255.0 for every byte n: the same values as the division, without dividing per sample.
struct ByteFractions {
    double value[256];
    constexpr ByteFractions() : value() {
        for (int n = 0; n < 256; ++n) {
            value[n] = n / 255.0;
        }
    }
};
constexpr ByteFractions kByteFraction;

// v clamped to lo..hi in floating point; NaN gives lo. Safe to convert to an integer after.
inline double Bound(double v, double lo, double hi) {
    if (!(v > lo)) {
        return lo;
    }
    return v < hi ? v : hi;
}

// The per-sample loops are written once and compiled twice on x86-64: for the baseline and
// for AVX2 (twice the lanes), picked at run time by what the processor has. Neither lets the
// compiler fuse a multiply and an add (see the build options), so both give the same values
// to the bit.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VORIX_WIDE_LOOPS 1
#define VORIX_KERNEL inline __attribute__((always_inline))
#define VORIX_WIDE __attribute__((target("avx2")))
bool WideLoops() {
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}
#else
#define VORIX_KERNEL inline
#endif

// A block as at most two runs of the ring: from the start position to the ring's end, then
// from the ring's beginning.
struct Block {
    PackedSample* first;
    uint32_t firstCount;
    PackedSample* second;
    uint32_t count;

    PackedSample& operator[](uint32_t i) const {
        return i < firstCount ? first[i] : second[i - firstCount];
    }
    template <typename F>
    void ForEach(F&& f) const {
        for (uint32_t i = 0; i < firstCount; ++i) {
            f(i, first[i]);
        }
        for (uint32_t i = firstCount; i < count; ++i) {
            f(i, second[i - firstCount]);
        }
    }
};

// The stages work on the block taken apart: coordinates and colour channels in arrays of their
// own, so that the per-sample arithmetic runs in vector registers and branches on the data
// become selects. Per thread, so that workers never share them; static storage, nothing
// allocated. The HSV stage goes through the block in chunks of kChunk samples, which bounds its
// wide intermediate values.
constexpr uint32_t kChunk = 64;

struct Scratch {
    uint16_t x[kMaxCorrectedBlock];
    uint16_t y[kMaxCorrectedBlock];
    uint8_t channel[kSampleChannels][kMaxCorrectedBlock];
    uint8_t copy[kSampleChannels][kMaxCorrectedBlock];  // what the blank shift reads
    int32_t hue[kChunk];                                // -1 for a grey
    double oneMinusSaturation[kChunk];
    double brightest[kChunk];
    double fraction[kSampleChannels][kChunk];
};
thread_local Scratch scratch;

// The geometry of one block, read once from the record.
struct BlockSettings {
    bool geometry = false;
    double sx = 1.0;
    double sy = 1.0;
    double ox = kCentre;
    double oy = kCentre;
    bool swap = false;
};

// False when the geometry leaves every coordinate as it is.
bool ReadGeometry(const ProjectorCorrection& c, BlockSettings& b) {
    const bool playing = c.showPlaying.load() != 0;
    const int showSwap = playing ? c.show_swap_xy.load() : 0;
    const double showX = playing ? c.show_size_x.load() : 1.0;
    const double showY = playing ? c.show_size_y.load() : 1.0;
    if (c.geo_correction_enabled.load() != 1 && showX == 1.0 && showY == 1.0 && showSwap != 1) {
        return false;
    }
    b.sx = showX * c.geo_size_x.load();
    b.sy = showY * c.geo_size_y.load();
    b.ox = c.geo_shift_x.load() * kCentre + kCentre;
    b.oy = c.geo_shift_y.load() * kCentre + kCentre;
    b.swap =
        ((static_cast<unsigned>(c.geo_swap_xy.load()) + static_cast<unsigned>(showSwap)) & 1u) != 0;
    return true;
}

template <bool kCoordinates>
void Gather(const Block& block) {
    block.ForEach([](uint32_t i, const PackedSample& s) {
        if constexpr (kCoordinates) {
            scratch.x[i] = SampleX(s);
            scratch.y[i] = SampleY(s);
        }
        scratch.channel[0][i] = s.bytes[3];
        scratch.channel[1][i] = s.bytes[4];
        scratch.channel[2][i] = s.bytes[5];
    });
}

// Puts the block together again, each colour through its level-and-curve table.
template <bool kCoordinates>
void Scatter(const Block& block, const uint8_t (&curves)[kSampleChannels][kCurveLutSize]) {
    block.ForEach([&curves](uint32_t i, PackedSample& s) {
        if constexpr (kCoordinates) {
            const uint16_t x = scratch.x[i];
            const uint16_t y = scratch.y[i];
            s.bytes[0] = static_cast<uint8_t>(x);
            s.bytes[1] = static_cast<uint8_t>(y);
            s.bytes[2] = static_cast<uint8_t>(((x >> 8) & 0x0F) | (((y >> 8) & 0x0F) << 4));
        }
        s.bytes[3] = curves[0][scratch.channel[0][i]];
        s.bytes[4] = curves[1][scratch.channel[1][i]];
        s.bytes[5] = curves[2][scratch.channel[2][i]];
    });
}

template <bool kSwap>
VORIX_KERNEL void ScaleAndShift(uint32_t n, const BlockSettings& b) {
    uint16_t* const xs = scratch.x;
    uint16_t* const ys = scratch.y;
    for (uint32_t i = 0; i < n; ++i) {
        const double x = xs[i] - kCentre;
        const double y = ys[i] - kCentre;
        const auto nx = static_cast<uint16_t>(Bound(x * b.sx + b.ox, 0.0, kCoordinateTop));
        const auto ny = static_cast<uint16_t>(Bound(y * b.sy + b.oy, 0.0, kCoordinateTop));
        xs[i] = kSwap ? ny : nx;
        ys[i] = kSwap ? nx : ny;
    }
}

VORIX_KERNEL void GeometryLoops(uint32_t n, const BlockSettings& b) {
    if (b.swap) {
        ScaleAndShift<true>(n, b);
    } else {
        ScaleAndShift<false>(n, b);
    }
}

#ifdef VORIX_WIDE_LOOPS
VORIX_WIDE void GeometryLoopsWide(uint32_t n, const BlockSettings& b) {
    GeometryLoops(n, b);
}
#endif

void ApplyGeometry(uint32_t n, const BlockSettings& b) {
#ifdef VORIX_WIDE_LOOPS
    if (WideLoops()) {
        GeometryLoopsWide(n, b);
        return;
    }
#endif
    GeometryLoops(n, b);
}

void StandardMapping(uint32_t n, const ProjectorCorrection& c) {
    double w[kSampleChannels][kSampleChannels];
    int mode[kSampleChannels];
    for (int out = 0; out < kSampleChannels; ++out) {
        mode[out] = c.channel[out].mixing_mode.load();
        for (int k = 0; k < kSampleChannels; ++k) {
            w[out][k] = c.channel[out].mapping_source[k].load();
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        const double in[kSampleChannels] = {static_cast<double>(scratch.channel[0][i]),
                                            static_cast<double>(scratch.channel[1][i]),
                                            static_cast<double>(scratch.channel[2][i])};
        for (int out = 0; out < kSampleChannels; ++out) {
            double value;
            if (mode[out] == 0) {
                value = 0.0;
                for (int k = 0; k < kSampleChannels; ++k) {
                    value = std::max(value, in[k] * w[out][k]);
                }
            } else if (mode[out] == 1) {
                double sum = 0.0;
                double weights = 0.0;
                double strongest = 0.0;
                for (int k = 0; k < kSampleChannels; ++k) {
                    sum += in[k] * w[out][k];
                    weights += w[out][k];
                    strongest = std::max(strongest, w[out][k]);
                }
                value = weights > 0.0 ? sum * strongest / weights : sum;
            } else {
                continue;  // the channel keeps its input
            }
            scratch.channel[out][i] = static_cast<uint8_t>(Bound(value, 0.0, 255.0));
        }
    }
}

// Hue in tenths of a degree (-1 for a grey), 1 - saturation and the brightest channel of the
// samples base .. base + m - 1. The sector formulas are one: the red sector adds 0.0, which
// leaves its quotient as it is.
VORIX_KERNEL void HueAndSaturation(uint32_t base, uint32_t m) {
    const uint8_t* const rs = scratch.channel[0] + base;
    const uint8_t* const gs = scratch.channel[1] + base;
    const uint8_t* const bs = scratch.channel[2] + base;
    for (uint32_t i = 0; i < m; ++i) {
        const int r = rs[i];
        const int g = gs[i];
        const int b = bs[i];
        const int mx = std::max(r, std::max(g, b));
        const int mn = std::min(r, std::min(g, b));
        const int range = mx - mn;
        // The last sector that holds the maximum wins: blue over green over red.
        const int difference = mx == b ? r - g : (mx == g ? b - r : g - b);
        const double sector = mx == b ? 4.0 : (mx == g ? 2.0 : 0.0);
        const double quotient =
            static_cast<double>(difference) / static_cast<double>(range > 0 ? range : 1);
        int hue = static_cast<int>((quotient + sector) * 600.0);
        hue += hue < 0 ? 3600 : 0;
        hue = hue < kHueTableSize - 1 ? hue : kHueTableSize - 1;
        scratch.hue[i] = range > 0 ? hue : -1;
        const double brightest = mx;
        scratch.oneMinusSaturation[i] =
            1.0 - static_cast<double>(range) / (mx > 0 ? brightest : 1.0);
        scratch.brightest[i] = brightest;
    }
}

// The HSV transformation of the samples base .. base + m - 1.
VORIX_KERNEL void HsvChunk(const CorrectionTables& t, const double* damping, uint32_t base,
                           uint32_t m) {
    HueAndSaturation(base, m);
    for (uint32_t i = 0; i < m; ++i) {
        const int hue = scratch.hue[i];
        const uint8_t* const levels = t.hue_rgb[hue < 0 ? 0 : hue];
        for (int out = 0; out < kSampleChannels; ++out) {
            scratch.fraction[out][i] = hue < 0 ? 0.0 : kByteFraction.value[levels[out]];
        }
    }
    for (int out = 0; out < kSampleChannels; ++out) {
        const double damp = damping[out];
        const double* const fractions = scratch.fraction[out];
        uint8_t* const values = scratch.channel[out] + base;
        for (uint32_t i = 0; i < m; ++i) {
            const double f = fractions[i];
            const double value =
                ((1.0 - f) * scratch.oneMinusSaturation[i] * damp + f) * scratch.brightest[i];
            values[i] = static_cast<uint8_t>(Bound(value, 0.0, 255.0));
        }
    }
}

VORIX_KERNEL void HsvLoops(uint32_t n, const CorrectionTables& t, const double* damping) {
    for (uint32_t base = 0; base < n; base += kChunk) {
        HsvChunk(t, damping, base, std::min(kChunk, n - base));
    }
}

#ifdef VORIX_WIDE_LOOPS
VORIX_WIDE void HsvLoopsWide(uint32_t n, const CorrectionTables& t, const double* damping) {
    HsvLoops(n, t, damping);
}
#endif

void HsvTransformation(uint32_t n, const ProjectorCorrection& c, const CorrectionTables& t) {
    double damping[kSampleChannels];
    for (int out = 0; out < kSampleChannels; ++out) {
        damping[out] = c.channel[out].HSV_saturation_damping.load();
    }
#ifdef VORIX_WIDE_LOOPS
    if (WideLoops()) {
        HsvLoopsWide(n, t, damping);
        return;
    }
#endif
    HsvLoops(n, t, damping);
}

// The blank shift of one channel as the block loop needs it.
struct ShiftChannel {
    uint8_t* values;   // the channel, shifted in place
    const uint8_t* v;  // its values before the shift
    double on;         // samples
    double off;
    double alpha;
    double decay;
};

// Writes value to the block samples first .. last (inclusive), indexes wrapping within the
// block; first >= -n and last < 2n.
inline void FillWrapped(uint8_t* values, int32_t n, int32_t first, int32_t last, uint8_t value) {
    for (int32_t j = first; j <= last; ++j) {
        const int32_t at = j < 0 ? j + n : (j >= n ? j - n : j);
        values[at] = value;
    }
}

// The shift in samples: x rounded half away from zero, limited to lowest..highest; NaN gives 0.
inline int32_t ShiftSteps(double x, double lowest, double highest) {
    if (std::isnan(x)) {
        return 0;
    }
    const double bounded = Bound(x, lowest - 1.0, highest + 1.0);
    auto whole = static_cast<int32_t>(bounded);  // toward zero
    const double fraction = bounded - static_cast<double>(whole);
    whole += fraction >= 0.5 ? 1 : (fraction <= -0.5 ? -1 : 0);
    return std::clamp(whole, static_cast<int32_t>(lowest), static_cast<int32_t>(highest));
}

// The edge loop for count channels side by side; their filters stay in registers.
template <int kCount>
void ShiftEdges(const ShiftChannel* channels, uint32_t n) {
    const double lowest = -static_cast<double>(n);
    const double highest = static_cast<double>(n) - 1.0;
    const auto blockLength = static_cast<int32_t>(n);
    double filtered[kCount] = {};
    int prev[kCount];
    for (int s = 0; s < kCount; ++s) {
        prev[s] = channels[s].v[n - 1];
    }
    for (uint32_t i = 0; i < n; ++i) {
#pragma GCC unroll 3
        for (int s = 0; s < kCount; ++s) {
            const ShiftChannel& ch = channels[s];
            const int cur = ch.v[i];
            filtered[s] = cur * ch.alpha + (1.0 - ch.alpha) * filtered[s];
            const double weight = filtered[s] * ch.decay;
            // From 255 on, the weight divided by 255 is at least 1: the edge stays where it is
            // (the common case after bright content), so the division and rounding are skipped.
            if (cur != prev[s] && !(weight >= 255.0)) {
                const double shift = cur > prev[s] ? ch.on : ch.off;
                const double k = std::min(weight / 255.0, 1.0);
                const int32_t steps = ShiftSteps((1.0 - k) * shift, lowest, highest);
                const auto at = static_cast<int32_t>(i);
                if (steps < 0) {
                    FillWrapped(ch.values, blockLength, at + steps, at - 1,
                                static_cast<uint8_t>(cur));
                } else if (steps > 0) {
                    FillWrapped(ch.values, blockLength, at, at + steps,
                                static_cast<uint8_t>(prev[s]));
                }
            }
            prev[s] = cur;
        }
    }
}

// Moves the edges of the channels: rising edges by blankshift_on, falling ones by
// blankshift_off (in samples at the sample rate), less after bright stretches. A shift wider
// than the block lands, after the wrap, where one inside it would. The channels are
// independent; they go through the block side by side so that their filters overlap.
void BlankShift(uint32_t n, const ProjectorCorrection& c) {
    const double samplePeriodUs = 1000000.0 / kCorrectionSampleRate;
    ShiftChannel shifting[kSampleChannels];
    int count = 0;
    for (int ch = 0; ch < kSampleChannels; ++ch) {
        const ChannelCorrection& channel = c.channel[ch];
        const double on = channel.blankshift_on.load() / samplePeriodUs;
        const double off = channel.blankshift_off.load() / samplePeriodUs;
        if (on == 0.0 && off == 0.0) {
            continue;  // no edge of this channel moves
        }
        uint8_t* const copy = scratch.copy[ch];
        std::copy(scratch.channel[ch], scratch.channel[ch] + n, copy);
        shifting[count++] = {scratch.channel[ch],
                             copy,
                             on,
                             off,
                             channel.t_rise.load() * 20000.0 / kCorrectionSampleRate,
                             channel.shift_filter_fac.load()};
    }
    switch (count) {
        case 1:
            ShiftEdges<1>(shifting, n);
            break;
        case 2:
            ShiftEdges<2>(shifting, n);
            break;
        case 3:
            ShiftEdges<3>(shifting, n);
            break;
        default:
            break;
    }
}

// Level and characteristic curve as one table per channel: v -> curve(trunc(v x level)).
// Built again only when the level or the published tables change; each thread keeps those of
// the last records it corrected (a thread may serve several devices).
struct CurveTables {
    const ProjectorCorrection* owner = nullptr;
    uint64_t stamp = 0;
    double level = -1.0;
    bool identity = true;
    uint8_t lut[kSampleChannels][kCurveLutSize] = {};
};

constexpr int kKeptCurveTables = 16;
thread_local CurveTables keptCurves[kKeptCurveTables];
thread_local int nextKept = 0;

constexpr CurveTables IdentityCurves() {
    CurveTables identity;
    for (int ch = 0; ch < kSampleChannels; ++ch) {
        for (int v = 0; v < kCurveLutSize; ++v) {
            identity.lut[ch][v] = static_cast<uint8_t>(v);
        }
    }
    return identity;
}
constexpr CurveTables kIdentityCurves = IdentityCurves();

const CurveTables& LevelAndCurve(const ProjectorCorrection& c, const CorrectionTables& tables,
                                 uint64_t stamp, double level) {
    for (CurveTables& kept : keptCurves) {
        // A stamp of 0 (tables never published) is never trusted.
        if (kept.owner == &c && kept.stamp == stamp && stamp != 0 && kept.level == level) {
            return kept;
        }
    }
    CurveTables* entry = nullptr;
    for (CurveTables& kept : keptCurves) {
        if (kept.owner == &c) {
            entry = &kept;
        }
    }
    if (entry == nullptr) {
        entry = &keptCurves[nextKept];
        nextKept = (nextKept + 1) % kKeptCurveTables;
    }
    entry->owner = &c;
    entry->stamp = stamp;
    entry->level = level;
    entry->identity = true;
    for (int ch = 0; ch < kSampleChannels; ++ch) {
        const uint8_t* const curve = tables.channel[ch].curve_lut;
        for (int v = 0; v < kCurveLutSize; ++v) {
            entry->lut[ch][v] = curve[static_cast<int>(Bound(v * level, 0.0, 255.0))];
            entry->identity = entry->identity && entry->lut[ch][v] == v;
        }
    }
    return *entry;
}

void Correct(const Block& block, const ProjectorCorrection& c, OutputLevels levels,
             unsigned stages) {
    const uint32_t n = block.count;
    if (n == 0) {
        return;
    }
    BlockSettings settings;
    settings.geometry = (stages & kStageGeometry) != 0 && ReadGeometry(c, settings);
    const HeldTables held(c.tables);
    const CorrectionTables& tables = held.tables();
    const int mode = (stages & kStageMapping) != 0 ? c.color_correction_mode.load() : 0;
    const bool shifts = (stages & kStageBlankShift) != 0;
    // Levels from the file above 1.0 act as 1.0: nothing gets brighter than its mapping.
    const double level = Bound(levels.global * c.Master_Level.load(), 0.0, 1.0);
    const CurveTables& curves = (stages & kStageLevelCurve) != 0
                                    ? LevelAndCurve(c, tables, held.stamp(), level)
                                    : kIdentityCurves;
    const bool mapping = mode == 1 || mode == 2;
    if (!settings.geometry && !mapping && !shifts && curves.identity) {
        return;
    }
    if (settings.geometry) {
        Gather<true>(block);
        ApplyGeometry(n, settings);
    } else {
        Gather<false>(block);
    }
    if (mode == 1) {
        StandardMapping(n, c);
    } else if (mode == 2) {
        HsvTransformation(n, c, tables);
    }
    // Channel by channel, blank shift then level and curve; the channels do not meet, so all
    // shifts can go first.
    if (shifts) {
        BlankShift(n, c);
    }
    if (settings.geometry) {
        Scatter<true>(block, curves.lut);
    } else {
        Scatter<false>(block, curves.lut);
    }
}

}  // namespace

void ApplyOutputCorrection(SampleRing& ring, uint32_t samplesBack, uint32_t count,
                           const ProjectorCorrection& correction) {
    count = std::min(count, kSampleRingCapacity);
    samplesBack %= kSampleRingCapacity;
    const uint32_t read = ring.readPosition.load(std::memory_order_relaxed) % kSampleRingCapacity;
    uint32_t start = (read + kSampleRingCapacity - samplesBack) % kSampleRingCapacity;
    auto* samples = reinterpret_cast<PackedSample*>(ring.samples);
    const OutputLevels levels{Devices().globalMasterLevel.load()};
    while (count > 0) {
        const uint32_t piece = std::min(count, kMaxCorrectedBlock);
        const uint32_t firstCount = std::min(piece, kSampleRingCapacity - start);
        Correct(Block{samples + start, firstCount, samples, piece}, correction, levels, kAllStages);
        start = (start + piece) % kSampleRingCapacity;
        count -= piece;
    }
}

void CorrectSamples(PackedSample* samples, uint32_t count, const ProjectorCorrection& correction,
                    OutputLevels levels) {
    CorrectSamplesStages(samples, count, correction, levels, kAllStages);
}

void CorrectSamplesStages(PackedSample* samples, uint32_t count,
                          const ProjectorCorrection& correction, OutputLevels levels,
                          unsigned stages) {
    while (count > 0) {
        const uint32_t piece = std::min(count, kMaxCorrectedBlock);
        Correct(Block{samples, piece, samples, piece}, correction, levels, stages);
        samples += piece;
        count -= piece;
    }
}

}  // namespace vorix::correction
