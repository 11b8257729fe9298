#pragma once
// Text form of the fault switches, shared by the --device keys and the host-wide options:
// drop-in=P, drop-out=P (a share 0..1, or a percentage such as 25%), delay=MS (0..60000) and
// wrong-length=N (-64..64 bytes added to every reply).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devsim/FaultSwitches.h"

namespace vorix::devsim {

// Applies one fault key. nullopt when key is not a fault key; otherwise an empty string on
// success or what the value must look like.
std::optional<std::string> ApplyFaultPair(std::string_view key, std::string_view value,
                                          FaultSettings& settings);

// The fault keys, as the host-wide options take them with two leading dashes.
std::vector<std::string> FaultKeyNames();

// The keys with their values, for the help text (indented like the --device keys).
std::string FaultSpecHelp();

// The keys' rows of the README's key table.
std::string FaultKeyTableRows();

}  // namespace vorix::devsim
