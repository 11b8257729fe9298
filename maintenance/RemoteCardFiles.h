#pragma once
// The card side of the SD Card page: every file on a device's card, listed folder by folder
// from the root, with its path and size.
//
// Names beginning with "." are skipped, a folder so named with everything inside it. The
// listing stops at 500 files. A failure anywhere ends the whole listing (the files found so far
// stay), and so does a device whose listing never ends: more entries than any card of 500
// listable files needs, folders nested deeper than the device keeps open, or an entry whose
// name does not end inside its record.
#include <cstdint>
#include <string>
#include <vector>

namespace vorix::maintenance {

inline constexpr size_t kMaxRemoteCardFiles = 500;
// Entries read in one listing, hidden ones and folders included.
inline constexpr size_t kMaxRemoteCardEntries = 20000;
// Folders below the root; the device keeps 16 folder listings open at once.
inline constexpr int kMaxRemoteCardDepth = 15;

struct RemoteCardFile {
    std::string name;  // as stored on the card
    std::string path;  // "/" + folders + "/" + name
    uint32_t size = 0;
};

struct RemoteCardListing {
    std::vector<RemoteCardFile> files;  // sorted by path, without regard to case
    int result = 0;                     // 0, or the file-system result that ended the listing early
    bool complete = true;  // false when it ended early (an error, or a listing without end)
};

RemoteCardListing ListRemoteCardFiles(int slotIndex, uint8_t variant);

}  // namespace vorix::maintenance
