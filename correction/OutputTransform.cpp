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

// The channel values of the block between the colour stages, and the copy the blank shift
// reads. Per thread, so that workers never share them; static storage, nothing allocated.
struct Scratch {
    uint8_t channel[kSampleChannels][kMaxCorrectedBlock];
    uint8_t copy[kSampleChannels][kMaxCorrectedBlock];
};
thread_local Scratch scratch;

void ApplyGeometry(const Block& block, const ProjectorCorrection& c) {
    const bool playing = c.showPlaying.load() != 0;
    const int showSwap = playing ? c.show_swap_xy.load() : 0;
    const double showX = playing ? c.show_size_x.load() : 1.0;
    const double showY = playing ? c.show_size_y.load() : 1.0;
    if (c.geo_correction_enabled.load() != 1 && showX == 1.0 && showY == 1.0 && showSwap != 1) {
        return;
    }
    const double sx = showX * c.geo_size_x.load();
    const double sy = showY * c.geo_size_y.load();
    const double ox = c.geo_shift_x.load() * kCentre + kCentre;
    const double oy = c.geo_shift_y.load() * kCentre + kCentre;
    const bool swap =
        ((static_cast<unsigned>(c.geo_swap_xy.load()) + static_cast<unsigned>(showSwap)) & 1u) != 0;
    block.ForEach([&](uint32_t, PackedSample& s) {
        const double x = SampleX(s) - kCentre;
        const double y = SampleY(s) - kCentre;
        auto nx = static_cast<uint16_t>(Bound(x * sx + ox, 0.0, kCoordinateTop));
        auto ny = static_cast<uint16_t>(Bound(y * sy + oy, 0.0, kCoordinateTop));
        if (swap) {
            std::swap(nx, ny);
        }
        s.bytes[0] = static_cast<uint8_t>(nx);
        s.bytes[1] = static_cast<uint8_t>(ny);
        s.bytes[2] = static_cast<uint8_t>(((nx >> 8) & 0x0F) | (((ny >> 8) & 0x0F) << 4));
    });
}

void GatherColours(const Block& block) {
    block.ForEach([](uint32_t i, const PackedSample& s) {
        scratch.channel[0][i] = s.bytes[3];
        scratch.channel[1][i] = s.bytes[4];
        scratch.channel[2][i] = s.bytes[5];
    });
}

void ScatterColours(const Block& block) {
    block.ForEach([](uint32_t i, PackedSample& s) {
        s.bytes[3] = scratch.channel[0][i];
        s.bytes[4] = scratch.channel[1][i];
        s.bytes[5] = scratch.channel[2][i];
    });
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

void HsvTransformation(uint32_t n, const ProjectorCorrection& c, const CorrectionTables& t) {
    double damping[kSampleChannels];
    for (int out = 0; out < kSampleChannels; ++out) {
        damping[out] = c.channel[out].HSV_saturation_damping.load();
    }
    // Drawn lines and blanked stretches repeat one colour over many samples: a repeated colour
    // takes the result of the one before.
    uint32_t lastColour = UINT32_MAX;
    uint8_t lastResult[kSampleChannels] = {};
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t colour = static_cast<uint32_t>(scratch.channel[0][i]) << 16 |
                                static_cast<uint32_t>(scratch.channel[1][i]) << 8 |
                                scratch.channel[2][i];
        if (colour == lastColour) {
            for (int out = 0; out < kSampleChannels; ++out) {
                scratch.channel[out][i] = lastResult[out];
            }
            continue;
        }
        lastColour = colour;
        const double r = scratch.channel[0][i];
        const double g = scratch.channel[1][i];
        const double b = scratch.channel[2][i];
        const double mn = std::min({r, g, b});
        const double mx = std::max({r, g, b});
        int hue = -1;  // a grey has none
        if (mn != mx) {
            const double range = mx - mn;
            if (mx == r) {
                hue = static_cast<int>((g - b) / range * 600.0);
            }
            if (mx == g) {
                hue = static_cast<int>(((b - r) / range + 2.0) * 600.0);
            }
            if (mx == b) {
                hue = static_cast<int>(((r - g) / range + 4.0) * 600.0);
            }
            if (hue < 0) {
                hue += 3600;
            }
            hue = std::clamp(hue, 0, kHueTableSize - 1);
        }
        const double saturation = mx != 0.0 ? (mx - mn) / mx : 0.0;
        for (int out = 0; out < kSampleChannels; ++out) {
            const double f = hue < 0 ? 0.0 : kByteFraction.value[t.channel[out].hue_table[hue]];
            const double value = ((1.0 - f) * (1.0 - saturation) * damping[out] + f) * mx;
            lastResult[out] = static_cast<uint8_t>(Bound(value, 0.0, 255.0));
            scratch.channel[out][i] = lastResult[out];
        }
    }
}

// The blank shift of one channel as the block loop needs it.
struct ShiftChannel {
    uint8_t* values;   // the channel, shifted in place
    const uint8_t* v;  // its values before the shift
    double on;         // samples
    double off;
    double alpha;
    double decay;
    double filtered;
    int prev;
};

// Writes value to the block samples first .. last (inclusive), indexes wrapping within the
// block; first >= -n and last < 2n.
inline void FillWrapped(uint8_t* values, int64_t n, int64_t first, int64_t last, uint8_t value) {
    for (int64_t j = first; j <= last; ++j) {
        const int64_t at = j < 0 ? j + n : (j >= n ? j - n : j);
        values[at] = value;
    }
}

// The shift in samples: x rounded half away from zero, limited to lowest..highest; NaN gives 0.
inline int64_t ShiftSteps(double x, double lowest, double highest) {
    if (std::isnan(x)) {
        return 0;
    }
    const double bounded = Bound(x, lowest - 1.0, highest + 1.0);
    auto whole = static_cast<int64_t>(bounded);  // toward zero
    const double fraction = bounded - static_cast<double>(whole);
    whole += fraction >= 0.5 ? 1 : (fraction <= -0.5 ? -1 : 0);
    return std::clamp(whole, static_cast<int64_t>(lowest), static_cast<int64_t>(highest));
}

// The edge loop for count channels side by side; their filters stay in registers.
template <int kCount>
void ShiftEdges(ShiftChannel* channels, uint32_t n) {
    // A shift wider than the block lands, after the wrap, where one inside it would.
    const double lowest = -static_cast<double>(n);
    const double highest = static_cast<double>(n) - 1.0;
    const auto blockLength = static_cast<int64_t>(n);
    double filtered[kCount];
    int prev[kCount];
    for (int s = 0; s < kCount; ++s) {
        filtered[s] = channels[s].filtered;
        prev[s] = channels[s].prev;
    }
    for (uint32_t i = 0; i < n; ++i) {
#pragma GCC unroll 3
        for (int s = 0; s < kCount; ++s) {
            const ShiftChannel& ch = channels[s];
            const int cur = ch.v[i];
            filtered[s] = cur * ch.alpha + (1.0 - ch.alpha) * filtered[s];
            if (cur != prev[s]) {
                const double shift = cur > prev[s] ? ch.on : ch.off;
                const double k = std::min(filtered[s] * ch.decay / 255.0, 1.0);
                const int64_t steps = ShiftSteps((1.0 - k) * shift, lowest, highest);
                const auto at = static_cast<int64_t>(i);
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
// blankshift_off (in samples at the sample rate), less after bright stretches. The channels
// are independent; they go through the block side by side so that their filters overlap.
void BlankShift(uint32_t n, const ProjectorCorrection& c, int firstChannel, int lastChannel) {
    const double samplePeriodUs = 1000000.0 / kCorrectionSampleRate;
    ShiftChannel shifting[kSampleChannels];
    int count = 0;
    for (int ch = firstChannel; ch <= lastChannel; ++ch) {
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
                             channel.shift_filter_fac.load(),
                             0.0,
                             copy[n - 1]};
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

void LevelAndCurve(uint8_t* values, uint32_t n, double level, const uint8_t* lut) {
    for (uint32_t i = 0; i < n; ++i) {
        values[i] = lut[static_cast<int>(Bound(values[i] * level, 0.0, 255.0))];
    }
}

void Correct(const Block& block, const ProjectorCorrection& c, OutputLevels levels,
             unsigned stages) {
    if (block.count == 0) {
        return;
    }
    if ((stages & kStageGeometry) != 0) {
        ApplyGeometry(block, c);
    }
    const HeldTables held(c.tables);
    const CorrectionTables& tables = held.tables();
    GatherColours(block);
    const int mode = c.color_correction_mode.load();
    if ((stages & kStageMapping) != 0) {
        if (mode == 1) {
            StandardMapping(block.count, c);
        } else if (mode == 2) {
            HsvTransformation(block.count, c, tables);
        }
    }
    // Levels from the file above 1.0 act as 1.0: nothing gets brighter than its mapping.
    const double level = Bound(levels.global * c.Master_Level.load(), 0.0, 1.0);
    // Channel by channel, blank shift then level and curve; the channels do not meet, so all
    // shifts can go first.
    if ((stages & kStageBlankShift) != 0) {
        BlankShift(block.count, c, 0, kSampleChannels - 1);
    }
    if ((stages & kStageLevelCurve) != 0) {
        for (int ch = 0; ch < kSampleChannels; ++ch) {
            LevelAndCurve(scratch.channel[ch], block.count, level, tables.channel[ch].curve_lut);
        }
    }
    ScatterColours(block);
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
