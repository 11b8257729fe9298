#pragma once
// The control record: mode switches, shutter, identify, DMX input and sampler modes.
#include "devicelink/ControlRecord.h"

namespace vorix {

// Sends the record as a 500-byte request (class 6); kCommandOk when the reply is a bare header,
// else kCommandFailed. Holds the slot's command mutex.
int SendControl(int slotIndex, const ControlRecord& record);

}  // namespace vorix
