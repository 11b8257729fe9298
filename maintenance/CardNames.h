#pragma once
// Whether a card path can be carried to a device of a file-system variant: folders and a file
// name separated by "/", none empty, "." or "..", without control characters or the characters
// the card's file system forbids; on variant 1 every part is a short name (8.3).
#include <cstdint>
#include <string_view>

namespace vorix::maintenance {

bool CardPathFits(uint8_t variant, std::string_view path);

// The path without a leading "/", the form card requests take.
std::string_view CardRequestPath(std::string_view path);

}  // namespace vorix::maintenance
