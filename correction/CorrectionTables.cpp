/*
 * Passes the table build straight to the devicelink rules, adding nothing itself.
 */
#include "correction/CorrectionTables.h"

#include "devicelink/CorrectionTableRules.h"

namespace vorix::correction {

void BuildCorrectionTables(ProjectorCorrection& correction) {
    RebuildCorrectionTables(correction);
}

}  // namespace vorix::correction
