#pragma once
// Card paths as the network names them ("DIR/FILE.TXT", "/DIR/FILE.TXT", "\" also separates)
// and their resolution inside the card folder without ever leaving it: every step is an
// openat() relative to the folder above with O_NOFOLLOW, so neither "..", nor an absolute
// path, nor a symbolic link placed in the card folder leads outside.
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "devsim/SdCard.h"
#include "devsim/UniqueFd.h"

namespace vorix::devsim {

// Splits and checks a path; empty components (leading, trailing or doubled separators) are
// skipped. kInvalidName for a refused component (see SdCard.h).
SdResult SplitCardPath(std::string_view path, bool shortNames, std::vector<std::string>& parts);

// An 8.3 name: base 1..8 and extension 0..3 characters of the short-name character set.
bool IsShortName(std::string_view name);

// The host name in folder fd that equals name without regard to ASCII case (an exact match
// wins); name itself when there is none.
std::string MatchName(int folderFd, const std::string& name);

// Opens the folder the parts name (the root for no parts). kNoPath when one does not exist or
// is a file, kInvalidName for a symbolic link.
SdResult OpenCardFolder(int rootFd, const std::vector<std::string>& parts, size_t count,
                        UniqueFd& folder);

// The last part of a path inside its folder.
struct CardLocation {
    UniqueFd folder;
    std::string name;  // host spelling when it exists
    bool exists = false;
    struct stat status {};
};
// parts must not be empty. kInvalidName when the last part is a symbolic link.
SdResult LocateOnCard(int rootFd, const std::vector<std::string>& parts, CardLocation& location);

}  // namespace vorix::devsim
