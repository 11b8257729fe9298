#pragma once
// BuildCorrectionTables: the characteristic curve and hue profile tables of all six channels
// from their nodes, published whole to the worker that reads them.
#include "devicelink/ProjectorCorrection.h"

namespace vorix::correction {

// Window thread only; the device's worker goes on with the previous tables until this returns.
void BuildCorrectionTables(ProjectorCorrection& correction);

}  // namespace vorix::correction
