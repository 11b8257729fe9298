#pragma once
// The Settings controls of the window (on the Settings page and the ArtNet page's device-player
// group), found by their design names, as DataSetControls values and back.
#include "maintenance/DataSetControls.h"

class QWidget;

namespace vorix::maintenance {

DataSetControls ReadForm(QWidget* window);
void FillForm(QWidget* window, const DataSetControls& controls);

}  // namespace vorix::maintenance
