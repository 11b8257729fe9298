#pragma once
// The show files offered by the Player page: the files matching folder prefix + "*.ini".
#include <string>
#include <vector>

namespace vorix::content {

inline constexpr const char* kNoShowSelected = "--- select a show file to be loaded ---";

// Full paths (prefix + file name) of the regular files whose name starts with what the prefix
// has after its last '/' and ends in ".ini" (case-insensitive), in directory order. The prefix
// is a plain prefix: "/shows/" lists inside the folder, "/shows" beside it. Never fails: an
// unreadable folder lists nothing.
std::vector<std::string> ShowFilesWithPrefix(const std::string& prefix);

}  // namespace vorix::content
