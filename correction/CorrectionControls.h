#pragma once
// Between the correction controls and the record of the selected device: the position each
// control shows for a value (UpdateCorrectionTrackBars), the value each position stores
// (ReadCorrectionTrackBars) and the text of every value label (UpdateCorrectionLabels). The
// controls are named by their design names; the pages only apply what these functions give.
#include <string>
#include <utility>
#include <vector>

#include "devicelink/ProjectorCorrection.h"

namespace vorix::correction {

// A track bar's range and the position it starts at.
struct TrackBarRange {
    const char* name;
    int minimum;
    int maximum;
    int initial;
    bool vertical;
};
// Every track bar of the correction tabs and TrackBar_Glb_Master_Lev of the Sampler tab.
const std::vector<TrackBarRange>& CorrectionTrackBars();
const TrackBarRange& TrackBarOf(const char* name);

// The positions of all correction controls.
struct CorrectionPositions {
    // Geometry
    bool geoCorEnable = false;
    bool geoInvertX = false;
    int geoSizeX = 40;
    bool geoInvertY = false;
    int geoSizeY = 40;
    int geoShiftX = 0;
    int geoShiftY = 0;
    bool swapXY = false;
    // Color Mapping (channel of ComboBox_ColorCurveSelectColor)
    int colorCorMode = 0;
    int glbMasterLev = 0;
    int prjMasterLev = 100;
    int colorMixingMode = 0;
    int csCh[kCorrectionChannels] = {100, 0, 0, 0, 0, 0};
    int colorCurveNumPoints = 2;
    int hsvNumOfPoints = 2;
    int hsvSatDamp = 100;
    // Color Correction (channel of ComboBox_SelAdjColor)
    int colorTRise = 20;
    int colorFactorFix = 100;
    int colorFactorCor = 0;
    int colorLimit = 400;
    int colorShiftOn = 0;
    int colorShiftOff = 0;
    int colorShiftFilter = 0;
    // Safety
    int safetyMinimumSpeed = 1000;
    int safetyIncrementLimit = 0;
    int safetyPointIncrement = 100;
    int safetyPointDecrement = 50;
    int overloadFactor = 50;
    int overloadLimit = 50;
    int safetyAction = 0;
    int overloadAction = 0;
};

// The channels the two tabs edit: the Color Mapping channel and the Color Correction channel.
struct EditedChannels {
    int mapping = 0;
    int correction = 0;
};

// Positions showing the record, each within its control's range.
CorrectionPositions PositionsOf(const ProjectorCorrection& record, double globalMasterLevel,
                                EditedChannels channels);

// Stores every control's value into the record (and the global level). The node counts and
// the saturation damping are stored by the Color Mapping editors instead.
void StorePositions(const CorrectionPositions& positions, ProjectorCorrection& record,
                    Relaxed<double>& globalMasterLevel, EditedChannels channels);

// (design name, text) of every value label.
std::vector<std::pair<std::string, std::string>> CorrectionLabels(const ProjectorCorrection& record,
                                                                  double globalMasterLevel,
                                                                  EditedChannels channels);

// A scaled value as a whole position: the nearest integer when the value lies within 1e-4 of
// it (a value read back from the file in single precision keeps its step), else cut toward
// zero. Values outside the int range are limited to it.
int WholeStep(double scaled);
// Rounded half away from zero, limited to the int range; NaN gives 0.
int Nearest(double value);

}  // namespace vorix::correction
