/*
 * Converts between a projector's correction record and the whole-number positions of its controls,
 * in both directions, and prints the record's values as label text. PositionsOf scales each track
 * bar value, rounds or cuts it to a step and holds it within the range listed for its bar;
 * StorePositions applies the inverse scale, so the factors in the two must change together.
 * CorrectionLabels reads the record rather than the positions, so a label can show a value lying
 * between two steps. The range table is constant, and no other state is kept here.
 */
#include "correction/CorrectionControls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vorix::correction {
namespace {

// The largest int, which a double holds exactly. The lower limit is its negative rather than the
// smallest int, so taking std::abs of a limited result cannot overflow.
constexpr double kIntLimit = 2147483647.0;

// Makes a value fit for a cast to int, since casting NaN or a number beyond the int range is
// undefined. NaN needs its own test because std::clamp would hand it back unchanged; infinities
// end at the limits.
double Limited(double value) {
    if (std::isnan(value)) {
        return 0.0;
    }
    return std::clamp(value, -kIntLimit, kIntLimit);
}

// Cut toward zero, limited to the int range.
int Truncated(double value) {
    return static_cast<int>(Limited(value));
}

int InRange(const char* name, int position) {
    const TrackBarRange& range = TrackBarOf(name);
    return std::clamp(position, range.minimum, range.maximum);
}

// The format must hold exactly one floating conversion. Even the largest double, with 309 digits
// before the point, fits the buffer together with the label texts used here; snprintf would cut
// anything longer.
std::string Format(const char* format, double value) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string FormatInt(const char* format, int value) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

// Each row gives name, minimum, maximum, initial position and whether the bar is vertical. The
// list is built on the first call and lives until the program ends, so the references TrackBarOf
// returns into it stay valid.
const std::vector<TrackBarRange>& CorrectionTrackBars() {
    static const std::vector<TrackBarRange> bars = {
        {"TrackBar_GeoSizeX", 0, 120, 40, false},
        {"TrackBar_GeoSizeY", 0, 120, 40, false},
        {"TrackBar_GeoShiftX", -100, 100, 0, false},
        {"TrackBar_GeoShiftY", -100, 100, 0, false},
        {"TrackBar_Glb_Master_Lev", 0, 100, 0, true},
        {"TrackBar_Prj_Master_Lev", 0, 100, 0, false},
        {"TrackBar_CS_Ch1", 0, 100, 0, false},
        {"TrackBar_CS_Ch2", 0, 100, 0, false},
        {"TrackBar_CS_Ch3", 0, 100, 0, false},
        {"TrackBar_CS_Ch4", 0, 100, 0, false},
        {"TrackBar_CS_Ch5", 0, 100, 0, false},
        {"TrackBar_CS_Ch6", 0, 100, 0, false},
        {"TrackBar_ColorCurveNumPoints", 2, 8, 2, false},
        {"TrackBar_HSV_NumOfPoints", 2, 10, 2, false},
        {"TrackBar_HSV_SatDamp", 0, 100, 100, false},
        {"TrackBar_HSV_R", 0, 255, 0, false},
        {"TrackBar_HSV_G", 0, 255, 0, false},
        {"TrackBar_HSV_B", 0, 255, 0, false},
        {"TrackBar_ColorTRise", 0, 200, 20, false},
        {"TrackBar_ColorFactorFix", 0, 200, 100, false},
        {"TrackBar_ColorFactorCor", -200, 200, 0, false},
        {"TrackBar_ColorLimit", 1, 400, 400, false},
        {"TrackBar_ColorShiftOn", -50, 50, 0, false},
        {"TrackBar_ColorShiftOff", -50, 50, 0, false},
        {"TrackBar_ColorShiftFilter", 0, 100, 0, false},
        {"TrackBar_SafetyMinimumSpeed", 0, 1000, 1000, false},
        {"TrackBar_SafetyIncrementLimit", 0, 1000, 0, false},
        {"TrackBar_SafetyPointIncrement", -100, 100, 100, false},
        {"TrackBar_SafetyPointDecrement", 0, 200, 50, false},
        {"TrackBar_OverloadFactor", 0, 200, 50, false},
        {"TrackBar_OverloadLimit", 0, 1000, 50, false},
    };
    return bars;
}

// Compares the text, not the pointer, and the name must match exactly. An unknown name yields a
// lasting empty range, so callers need no null test and InRange then gives position 0.
const TrackBarRange& TrackBarOf(const char* name) {
    for (const TrackBarRange& range : CorrectionTrackBars()) {
        if (std::strcmp(range.name, name) == 0) {
            return range;
        }
    }
    static const TrackBarRange none{"", 0, 0, 0, false};
    return none;
}

// The tolerance absorbs binary rounding: 28.999999 gives 29, while 28.7 is cut to 28. A plain cut
// could lower a stored step by one on reading it back.
int WholeStep(double scaled) {
    const double limited = Limited(scaled);
    const double nearest = std::round(limited);
    return static_cast<int>(std::fabs(limited - nearest) < 1e-4 ? nearest : std::trunc(limited));
}

int Nearest(double value) {
    return static_cast<int>(std::round(Limited(value)));
}

CorrectionPositions PositionsOf(const ProjectorCorrection& record, double globalMasterLevel,
                                EditedChannels channels) {
    CorrectionPositions p;
    const ChannelCorrection& mapping = record.channel[channels.mapping];
    const ChannelCorrection& adjust = record.channel[channels.correction];
    p.geoCorEnable = record.geo_correction_enabled != 0;
    // 40 steps make a size of 1, so the bar ends at size 3. The sign goes to the invert box: -1.5
    // gives -60, shown as position 60 with invert set.
    p.geoSizeX = InRange("TrackBar_GeoSizeX", std::abs(Nearest(record.geo_size_x * 40.0)));
    p.geoInvertX = record.geo_size_x < 0.0;
    p.geoSizeY = InRange("TrackBar_GeoSizeY", std::abs(Nearest(record.geo_size_y * 40.0)));
    p.geoInvertY = record.geo_size_y < 0.0;
    p.geoShiftX = InRange("TrackBar_GeoShiftX", Nearest(record.geo_shift_x * 100.0));
    p.geoShiftY = InRange("TrackBar_GeoShiftY", Nearest(record.geo_shift_y * 100.0));
    p.swapXY = record.geo_swap_xy == 1;
    p.colorCorMode = record.color_correction_mode;
    // This bar runs backwards: full level sits at position 0. A level of 0.75 gives 100 - 75 = 25,
    // and StorePositions turns 25 back into 0.75.
    p.glbMasterLev =
        InRange("TrackBar_Glb_Master_Lev", WholeStep(100.0 - globalMasterLevel * 100.0));
    // Levels are cut rather than rounded, so 0.996 shows as 99 and not as full.
    p.prjMasterLev = InRange("TrackBar_Prj_Master_Lev", WholeStep(record.Master_Level * 100.0));
    p.colorMixingMode = mapping.mixing_mode;
    // The range of the first channel's bar serves for all, as the six rows in the table are alike.
    for (int k = 0; k < kCorrectionChannels; ++k) {
        p.csCh[k] = InRange("TrackBar_CS_Ch1", WholeStep(mapping.mapping_source[k] * 100.0));
    }
    p.colorCurveNumPoints = InRange("TrackBar_ColorCurveNumPoints", mapping.curve_points);
    p.hsvNumOfPoints = InRange("TrackBar_HSV_NumOfPoints", mapping.HSV_points);
    p.hsvSatDamp = InRange("TrackBar_HSV_SatDamp", Nearest(mapping.HSV_saturation_damping * 100.0));
    const double tRise = adjust.t_rise;
    // The bar follows the square root, giving finer steps near zero: a rise of 0.04 gives 0.2 *
    // 300 = 60. The max keeps a negative value from turning into NaN in sqrt.
    p.colorTRise = InRange("TrackBar_ColorTRise", Nearest(std::sqrt(std::max(tRise, 0.0)) * 300.0));
    p.colorFactorFix = InRange("TrackBar_ColorFactorFix", Nearest(adjust.factor_fix * 100.0));
    p.colorFactorCor = InRange("TrackBar_ColorFactorCor", Nearest(adjust.factor_cor * 100.0));
    p.colorLimit = InRange("TrackBar_ColorLimit", Nearest(adjust.limit_cor * 5.0));
    // One step is 20 microseconds, cut toward zero, so 50 shows as 2 and -50 as -2; storing
    // position 2 then writes 40.
    p.colorShiftOn = InRange("TrackBar_ColorShiftOn", Truncated(adjust.blankshift_on * 0.05));
    p.colorShiftOff = InRange("TrackBar_ColorShiftOff", Truncated(adjust.blankshift_off * 0.05));
    p.colorShiftFilter =
        InRange("TrackBar_ColorShiftFilter", Nearest(adjust.shift_filter_fac * 10.0));
    p.safetyMinimumSpeed =
        InRange("TrackBar_SafetyMinimumSpeed", Nearest(record.safety_minimum_speed));
    p.safetyIncrementLimit =
        InRange("TrackBar_SafetyIncrementLimit", Nearest(record.safety_speed_increment_limit));
    p.safetyPointIncrement =
        InRange("TrackBar_SafetyPointIncrement", Nearest(record.safety_point_increment));
    p.safetyPointDecrement =
        InRange("TrackBar_SafetyPointDecrement", Nearest(record.safety_point_decrement * 200.0));
    const double overload = record.overload_factor;
    // Square root scale as for the rise time: 0.0625 gives 0.25 * 200 = 50, and the bar's end,
    // 200, stands for 1.
    p.overloadFactor =
        InRange("TrackBar_OverloadFactor", Nearest(std::sqrt(std::max(overload, 0.0)) * 200.0));
    p.overloadLimit = InRange("TrackBar_OverloadLimit", Nearest(record.overload_limit));
    p.safetyAction = record.safety_action;
    p.overloadAction = record.overload_action;
    return p;
}

// Writes all of these fields, not just the one that was moved, so a value between steps settles on
// its step: a shift of 0.123 shown as 12 becomes 0.12. The positions must belong to the same
// channels as given here, or one channel's settings would overwrite another's.
void StorePositions(const CorrectionPositions& p, ProjectorCorrection& record,
                    Relaxed<double>& globalMasterLevel, EditedChannels channels) {
    ChannelCorrection& mapping = record.channel[channels.mapping];
    ChannelCorrection& adjust = record.channel[channels.correction];
    record.geo_correction_enabled = p.geoCorEnable ? 1 : 0;
    record.geo_size_x = p.geoSizeX * 0.025 * (p.geoInvertX ? -1.0 : 1.0);
    record.geo_size_y = p.geoSizeY * 0.025 * (p.geoInvertY ? -1.0 : 1.0);
    record.geo_shift_x = p.geoShiftX * 0.01;
    record.geo_shift_y = p.geoShiftY * 0.01;
    record.geo_swap_xy = p.swapXY ? 1 : 0;
    record.color_correction_mode = p.colorCorMode;
    globalMasterLevel = (100 - p.glbMasterLev) * 0.01;
    record.Master_Level = p.prjMasterLev * 0.01;
    mapping.mixing_mode = p.colorMixingMode;
    for (int k = 0; k < kCorrectionChannels; ++k) {
        mapping.mapping_source[k] = p.csCh[k] * 0.01;
    }
    const double rise = p.colorTRise / 300.0;
    adjust.t_rise = rise * rise;
    adjust.factor_fix = p.colorFactorFix * 0.01;
    adjust.factor_cor = p.colorFactorCor * 0.01;
    adjust.limit_cor = p.colorLimit * 0.2;
    adjust.blankshift_on = p.colorShiftOn * 20.0;
    adjust.blankshift_off = p.colorShiftOff * 20.0;
    adjust.shift_filter_fac = p.colorShiftFilter * 0.1;
    record.safety_minimum_speed = p.safetyMinimumSpeed;
    record.safety_speed_increment_limit = p.safetyIncrementLimit;
    record.safety_point_increment = p.safetyPointIncrement;
    record.safety_point_decrement = p.safetyPointDecrement * 0.005;
    const double factor = p.overloadFactor * 0.005;
    record.overload_factor = factor * factor;
    record.overload_limit = p.overloadLimit;
    record.safety_action = p.safetyAction;
    record.overload_action = p.overloadAction;
}

std::vector<std::pair<std::string, std::string>> CorrectionLabels(const ProjectorCorrection& record,
                                                                  double globalMasterLevel,
                                                                  EditedChannels channels) {
    const ChannelCorrection& mapping = record.channel[channels.mapping];
    const ChannelCorrection& adjust = record.channel[channels.correction];
    std::vector<std::pair<std::string, std::string>> labels;
    for (int k = 0; k < kCorrectionChannels; ++k) {
        const std::string number = std::to_string(k + 1);
        labels.emplace_back("Label_CS_Ch" + number,
                            "Ch" + number + Format(": %2.2f", mapping.mapping_source[k]));
    }
    // Shows the level itself, not the reversed bar position: position 25 reads 0.75.
    labels.emplace_back("Label_Glb_Master_Lev",
                        Format("Master Brightness: %2.2f", globalMasterLevel));
    labels.emplace_back("Label_Prj_Master_Lev", Format("Master Level: %2.2f", record.Master_Level));
    labels.emplace_back("Label_ColorCurveNumPoints",
                        FormatInt("number of nodes: %d", mapping.curve_points));
    labels.emplace_back("Label_ColorShiftOn",
                        FormatInt("shift on: %d\u00b5s", Truncated(adjust.blankshift_on)));
    labels.emplace_back("Label_ColorShiftOff",
                        FormatInt("shift off: %d\u00b5s", Truncated(adjust.blankshift_off)));
    labels.emplace_back("Label_ColorShiftFilter",
                        Format("shift decay: %2.2f", adjust.shift_filter_fac));
    labels.emplace_back("Label_ColorTRise", Format("rise time: %5.4f", adjust.t_rise));
    // The percent sign is added afterwards, since a lone one inside the format would start a
    // conversion.
    labels.emplace_back("Label_ColorLimit", Format("limit: %3.1f", adjust.limit_cor) + "%");
    labels.emplace_back("Label_ColorFactorFix",
                        Format("original factor: %2.2f", adjust.factor_fix));
    labels.emplace_back("Label_ColorFactorCor",
                        Format("correction factor: %2.2f", adjust.factor_cor));
    labels.emplace_back("Label_GeoSizeX", Format("size x: %2.2f", std::fabs(record.geo_size_x)));
    labels.emplace_back("Label_GeoSizeY", Format("size y: %2.2f", std::fabs(record.geo_size_y)));
    labels.emplace_back("Label_GeoPosX", Format("shift x: %2.2f", record.geo_shift_x));
    labels.emplace_back("Label_GeoPosY", Format("shift y: %2.2f", record.geo_shift_y));
    labels.emplace_back("Label_SafetyMinimumSpeed",
                        Format("minimum speed: %4.0fsru/s", record.safety_minimum_speed));
    labels.emplace_back("Label_SafetyIncrementLimit",
                        Format("increment limit: %4.0f", record.safety_speed_increment_limit));
    labels.emplace_back("Label_SafetyPointIncrement",
                        Format("point increment: %3.0f", record.safety_point_increment));
    labels.emplace_back("Label_SafetyPointDecrement",
                        Format("point decrement: %1.2f", record.safety_point_decrement));
    labels.emplace_back("Label_OverloadFactor",
                        Format("overload factor: %5.4f", record.overload_factor));
    labels.emplace_back("Label_OverloadLimit",
                        Format("overload limit: %4.0fsru/s", record.overload_limit));
    return labels;
}

}  // namespace vorix::correction
