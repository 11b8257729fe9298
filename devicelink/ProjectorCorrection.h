#pragma once
// The output correction of the projector on one device: geometry, levels, colour mapping,
// characteristic curves, blank shift and the safety settings, with the lookup tables derived
// from the nodes. One per slot, kept over close and reopen.
//
// Threads: the window thread writes the record at any time; the device's transport worker
// reads it for every sample block without a lock. Every field the worker reads is a relaxed
// atomic, so a block may see a mix of old and new values but never a torn one. The node
// arrays are the window thread's alone. The tables are published whole: they are built into
// the bank no reader holds and then made current (CorrectionTableBanks).
#include <atomic>
#include <cstdint>

namespace vorix {

// A value shared between the window and a worker: plain to read and write, relaxed underneath.
template <typename T>
class Relaxed {
  public:
    constexpr Relaxed(T value = T{}) : value_(value) {}  // NOLINT: reads like the value
    Relaxed(const Relaxed& other) : value_(other.load()) {}
    Relaxed& operator=(const Relaxed& other) {
        store(other.load());
        return *this;
    }
    Relaxed& operator=(T value) {
        store(value);
        return *this;
    }
    operator T() const { return load(); }  // NOLINT: reads like the value
    T load() const { return value_.load(std::memory_order_relaxed); }
    void store(T value) { value_.store(value, std::memory_order_relaxed); }

  private:
    std::atomic<T> value_;
};

inline constexpr int kCorrectionChannels = 6;  // Red, Green, Blue, Yellow, Cyan, Intensity
inline constexpr int kMaxCurvePoints = 8;
inline constexpr int kMaxHsvPoints = 50;
inline constexpr int kCurveLutSize = 256;
inline constexpr int kHueTableSize = 3600;

// The derived tables of one channel.
struct ChannelTables {
    uint8_t curve_lut[kCurveLutSize];  // 8-bit level after the level factor -> output
    uint8_t hue_table[kHueTableSize];  // hue in tenths of a degree -> level of this channel
};

// The tables of all six channels.
struct CorrectionTables {
    ChannelTables channel[kCorrectionChannels];
    // The hue profiles of red, green and blue side by side (the fourth byte is 0): the sample
    // transform reads one entry per sample rather than three far apart.
    uint8_t hue_rgb[kHueTableSize][4];
};

struct ChannelCorrection {
    Relaxed<double> t_rise;  // blank-shift filter time constant
    Relaxed<double> t_fall;  // kept and saved, not applied
    Relaxed<double> factor_fix;
    Relaxed<double> factor_cor;
    Relaxed<double> limit_cor;
    Relaxed<double> blankshift_on;   // microseconds
    Relaxed<double> blankshift_off;  // microseconds
    Relaxed<double> shift_filter_fac;
    int curve_points;
    int curve_point_x[kMaxCurvePoints];
    int curve_point_y[kMaxCurvePoints];
    Relaxed<int> mixing_mode;  // 0 maximum, 1 average
    Relaxed<double> mapping_source[kCorrectionChannels];
    int HSV_points;
    int HSV_point_x[kMaxHsvPoints];
    int HSV_point_y[kMaxHsvPoints];
    Relaxed<double> HSV_saturation_damping;

    void Reset(int channelIndex);
};

// Two banks of tables, one current. A builder writes the other bank once no reader holds it;
// a reader holds the current bank for one block. One builder at a time (the window thread).
class CorrectionTableBanks {
  public:
    // The bank to read; hold it until Release.
    int Acquire() const;
    void Release(int bank) const;
    const CorrectionTables& Bank(int bank) const { return banks_[bank]; }
    // Unique in the process for every publish, so that a reader may keep what it derived from
    // a bank for as long as the stamp stays; 0 for a bank never published.
    uint64_t Stamp(int bank) const { return stamps_[bank]; }

    // The bank to build into: waits (briefly, a block's time) until no reader holds it.
    CorrectionTables& BeginBuild();
    // Makes the bank of the last BeginBuild current.
    void Publish();

  private:
    CorrectionTables banks_[2];
    uint64_t stamps_[2] = {0, 0};  // written with the bank's tables, under the same hand-over
    std::atomic<int> current_{0};
    mutable std::atomic<uint32_t> readers_[2] = {0, 0};
};

// Holds the current tables for the life of the object.
class HeldTables {
  public:
    explicit HeldTables(const CorrectionTableBanks& banks)
        : banks_(banks), bank_(banks.Acquire()) {}
    ~HeldTables() { banks_.Release(bank_); }
    HeldTables(const HeldTables&) = delete;
    HeldTables& operator=(const HeldTables&) = delete;
    const CorrectionTables& tables() const { return banks_.Bank(bank_); }
    uint64_t stamp() const { return banks_.Stamp(bank_); }

  private:
    const CorrectionTableBanks& banks_;
    int bank_;
};

struct ProjectorCorrection {
    Relaxed<int> geo_correction_enabled;
    Relaxed<int> color_correction_mode;  // 0 disabled, 1 Standard Mapping, 2 HSV Transformation
    Relaxed<double> Master_Level;
    Relaxed<int> geo_swap_xy;
    Relaxed<double> geo_size_x;  // negative mirrors
    Relaxed<double> geo_size_y;
    Relaxed<double> geo_shift_x;  // fraction of half the coordinate range
    Relaxed<double> geo_shift_y;
    // The geometry of the sampler show loaded for this device (ShowGeometry); in force only
    // while showPlaying is set.
    Relaxed<int> show_swap_xy;
    Relaxed<double> show_size_x;
    Relaxed<double> show_size_y;
    ChannelCorrection channel[kCorrectionChannels];
    Relaxed<int> safety_action;
    Relaxed<int> overload_action;
    Relaxed<double> safety_minimum_speed;
    Relaxed<double> safety_speed_increment_limit;
    Relaxed<double> safety_point_increment;
    Relaxed<double> safety_point_decrement;
    Relaxed<int> safety_zone_mode;
    Relaxed<int> safety_zone_x1;
    Relaxed<int> safety_zone_x2;
    Relaxed<int> safety_zone_y1;
    Relaxed<int> safety_zone_y2;
    Relaxed<double> overload_factor;
    Relaxed<double> overload_limit;
    Relaxed<int> DetectLdsStop;

    // Set by the sampler show player while it plays a show on this device.
    Relaxed<int> showPlaying;
    CorrectionTableBanks tables;

    uint32_t changedTime;  // millisecond time stamps kept at the end of the slot
    uint32_t loadedTime;
    uint8_t colourChannelCount;  // 3 or 6; 3 hides the intensity and user-colour controls

    // The defaults of a fresh slot. The tables are left for BuildCorrectionTables, except that
    // both banks get the identity curve and the default hue profiles, so that a device that
    // never had its tables built still sends its colours.
    void Reset();
};

}  // namespace vorix
