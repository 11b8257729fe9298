#pragma once
// Entering and leaving setup mode on the device at a list position. The Setup Mode page calls
// them when the operator enters or leaves it and around a change of the selected device.
#include <functional>

namespace vorix::maintenance {

struct SetupModeHooks {
    std::function<void(int position)> enter = [](int) {};
    std::function<void(int position)> leave = [](int) {};
};

}  // namespace vorix::maintenance
