/*
 * Walks a card's folders depth first: it opens a folder on the device, then reads entries one by
 * one until an empty name marks the end. One Lister serves one walk, since its entry counter runs
 * across all folders, and a false from any level unwinds the whole recursion. The files gathered
 * are sorted by path whether or not the walk finished.
 */
#include "maintenance/RemoteCardFiles.h"

#include <algorithm>
#include <cstring>

#include "devicelink/ByteOrder.h"
#include "devicelink/CommandResults.h"
#include "devicelink/SdCardCommands.h"
#include "devicelink/SdCardRules.h"
#include "maintenance/LocalCardFiles.h"

namespace vorix::maintenance {
namespace {

constexpr size_t kEntrySizeOffset = 0;
constexpr size_t kEntryAttributesOffset = 8;
constexpr size_t kEntryNameOffset = 9;
constexpr uint8_t kFolderAttribute = 0x10;

class Lister {
  public:
    Lister(int slotIndex, uint8_t variant, const wire::FileRecordSizes& sizes)
        : slotIndex_(slotIndex), variant_(variant), sizes_(sizes) {}

    // Lists the folder at path (depth folders below the root); false when the listing ends.
    bool ListFolder(const std::string& path, int depth, RemoteCardListing& listing) {
        // Each level keeps its own directory record, because the parent's listing continues after
        // a subfolder has been read.
        std::vector<uint8_t> directory(sizes_.directory, 0);
        std::vector<uint8_t> entry(sizes_.entry, 0);
        if (!Check(SD_OpenDir(slotIndex_, variant_, path.c_str(), directory.data()), listing)) {
            return false;
        }
        // Reaching the file limit is not an early end: complete stays true, and each parent level
        // leaves its loop through this same test.
        while (listing.files.size() < kMaxRemoteCardFiles) {
            if (!Check(SD_ReadDir(slotIndex_, variant_, directory.data(), entry.data()), listing)) {
                return false;
            }
            // Counted before hidden names are filtered out, so a device that sends endless dot
            // names is stopped as well.
            if (++entriesRead_ > kMaxRemoteCardEntries) {
                return EndEarly(listing);
            }
            const char* nameStart = reinterpret_cast<const char*>(entry.data()) + kEntryNameOffset;
            const size_t room = sizes_.entry - kEntryNameOffset;
            const size_t length = strnlen(nameStart, room);
            // No terminator was found within the record, so the name cannot be trusted to end
            // there.
            if (length == room) {
                return EndEarly(listing);
            }
            if (length == 0) {
                return true;  // end of the folder
            }
            const std::string name(nameStart, length);
            // This also drops "." and "..", which would otherwise lead the walk back into folders
            // it is already in.
            if (name.front() == '.') {
                continue;
            }
            const std::string entryPath = path + "/" + name;
            if ((entry[kEntryAttributesOffset] & kFolderAttribute) != 0) {
                // The root has depth 0, so folders at depth 15 are still listed, which makes 16
                // open listings with the root.
                if (depth + 1 > kMaxRemoteCardDepth) {
                    return EndEarly(listing);
                }
                if (!ListFolder(entryPath, depth + 1, listing)) {
                    return false;
                }
                continue;
            }
            listing.files.push_back({name, entryPath, GetU32(entry.data() + kEntrySizeOffset)});
        }
        return true;
    }

  private:
    static bool Check(int result, RemoteCardListing& listing) {
        if (result == kFileSuccess) {
            return true;
        }
        listing.result = result;
        listing.complete = false;
        return false;
    }
    static bool EndEarly(RemoteCardListing& listing) {
        // The result stays 0 here, so a caller must look at complete to notice this kind of
        // ending.
        listing.complete = false;
        return false;
    }

    int slotIndex_;
    uint8_t variant_;
    wire::FileRecordSizes sizes_;
    size_t entriesRead_ = 0;
};

}  // namespace

RemoteCardListing ListRemoteCardFiles(int slotIndex, uint8_t variant) {
    RemoteCardListing listing;
    wire::FileRecordSizes sizes;
    if (!FileRecordSizesOf(variant, sizes)) {
        listing.result = kFileNoReply;
        listing.complete = false;
        return listing;
    }
    Lister(slotIndex, variant, sizes).ListFolder("", 0, listing);
    std::stable_sort(listing.files.begin(), listing.files.end(),
                     [](const RemoteCardFile& a, const RemoteCardFile& b) {
                         return CardNameLess(a.path, b.path);
                     });
    return listing;
}

}  // namespace vorix::maintenance
