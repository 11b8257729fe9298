#pragma once
// Names of files inside stored files (show files and the like), written on other systems: "\\"
// separates as "/" does, a name not starting with "/" is relative to the naming file's folder,
// and a component missing under its exact name is the one entry of its folder that matches it
// without regard to case.
#include <optional>
#include <string>
#include <string_view>

namespace vorix {

// The name as a local path. nullopt for an empty name and for names with a drive letter
// ("C:...") or a network share ("\\\\server..."), which cannot be reached here. A name that
// matches nothing is returned as written below folder, so that opening it fails and says so.
std::optional<std::string> ResolveStoredPath(const std::string& folder, std::string_view name);

// The folder of a file path ("." for a bare name, "/" for a file in the root).
std::string StoredFolderOf(const std::string& file);

}  // namespace vorix
