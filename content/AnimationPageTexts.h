#pragma once
// The texts of the ILDA page about the animation at the selected position: its three labels
// and the four lines of Memo_ILDA, byte counts at the record's resolution (6, 5, 4 or 3 bytes a
// point).
#include <array>
#include <string>

#include "content/AnimationSet.h"

namespace vorix::content {

// "Number of Frames: %i", "Time per Frame: %ims", "Scan Speed: %ikpps".
std::array<std::string, 3> AnimationLabels(const AnimationRecord& record);

// "Frame %i/%i", "Frame Size: ...", "Animation Size: ...", "Animations Total Size: ..." for
// frame (0-based) of the record, each line ending in "\r\n"; the total counts every record.
std::string AnimationMemoText(const AnimationSet& set, const AnimationRecord& record, int frame);

}  // namespace vorix::content
