#pragma once
// The tables a projector correction derives from its nodes: the characteristic curve
// (curve_lut) and the hue profile (hue_table) of each channel.
#include "devicelink/ProjectorCorrection.h"

namespace vorix {

// Value at input t of the polyline through count nodes (x[i], y[i]): linear between the first
// pair of neighbours that holds t, truncated toward zero; inputs outside every segment hold the
// nearest end node's value. Nodes are used as given (in file order, not sorted).
int InterpolateNodes(const int* x, const int* y, int count, int t);

// Builds both tables of all six channels from the nodes into the spare bank and makes it
// current. Node counts outside 2..8 (curve) and 2..50 (hue) and coordinates outside their
// ranges are taken at the nearest limit. Window thread only.
void RebuildCorrectionTables(ProjectorCorrection& correction);

}  // namespace vorix
