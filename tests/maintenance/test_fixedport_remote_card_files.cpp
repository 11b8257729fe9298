// Listing a simulated device's card over loopback: folders walked from the root, hidden names
// skipped with everything inside, 500 files at most, in both file-system variants.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "devicelink/Commands.h"
#include "maintenance/CardVariant.h"
#include "maintenance/RemoteCardFiles.h"
#include "support/DeviceAttach.h"

namespace vorix::testing {
namespace {

namespace fs = std::filesystem;
using maintenance::ListRemoteCardFiles;
using maintenance::RemoteCardListing;

constexpr int kSlot = 10;

// Writes size bytes of 'v', so a test can tell files apart by their sizes.
void WriteFile(const fs::path& path, size_t size) {
    // An ofstream does not create missing folders and would fail here without a sound, leaving a
    // file out of the test.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'v');
}

class RemoteCardFiles : public AttachedDeviceTest {
  protected:
    // Serves the scratch folder as the card of a new simulated device, lists it through the slot
    // and returns what came back. With card false the device is pointed at a "none" subfolder that
    // no test creates. The checks are EXPECT, not ASSERT, because a function that returns a value
    // cannot hold a fatal assertion.
    RemoteCardListing List(uint8_t variant, bool card = true) {
        devsim::SimDeviceConfig config = devsim::DefaultDeviceConfig(1);
        config.address = LoopbackAddress(85);
        config.sdCardFolder = card ? card_.path().string() : (card_.path() / "none").string();
        config.fileSystemVariant = variant;
        EXPECT_TRUE(StartHost({config}));
        EXPECT_EQ(Attach(kSlot, config.address), kInfoSupported);
        const RemoteCardListing listing = ListRemoteCardFiles(kSlot, variant);
        // Detached before returning, since the test of both variants calls List twice on the same
        // slot.
        Detach(kSlot);
        return listing;
    }

    ScratchFolder card_{"vorix-remote"};
};

TEST_F(RemoteCardFiles, WalksFoldersAndSkipsHiddenNamesInBothVariants) {
    WriteFile(card_.path() / "B.ILD", 10);
    WriteFile(card_.path() / "A.ILD", 2000);
    WriteFile(card_.path() / "SHOWS" / "001.ILD", 300);
    WriteFile(card_.path() / "SHOWS" / "DEEP" / "X.BIN", 4);
    WriteFile(card_.path() / "SHOWS" / ".H", 1);
    // 002.ILD and 003.ILD have ordinary names, so only the hidden folder above them can keep them
    // out.
    WriteFile(card_.path() / ".HIDDEN" / "002.ILD", 5);
    WriteFile(card_.path() / ".HIDDEN" / "INNER" / "003.ILD", 5);
    WriteFile(card_.path() / ".SECRET", 5);
    // An empty folder must add no entry.
    fs::create_directories(card_.path() / "EMPTY");

    for (const uint8_t variant : {1, 2}) {
        SCOPED_TRACE(variant);
        const RemoteCardListing listing = List(variant);
        EXPECT_TRUE(listing.complete);
        EXPECT_EQ(listing.result, kFileSuccess);
        std::vector<std::string> got;
        for (const auto& file : listing.files) {
            got.push_back(file.path + " " + file.name + " " + std::to_string(file.size));
        }
        // The order counts too: A.ILD comes first although B.ILD was written first, and a folder's
        // own files come before those of its subfolders.
        EXPECT_EQ(got, (std::vector<std::string>{"/A.ILD A.ILD 2000", "/B.ILD B.ILD 10",
                                                 "/SHOWS/001.ILD 001.ILD 300",
                                                 "/SHOWS/DEEP/X.BIN X.BIN 4"}));
    }
}

TEST_F(RemoteCardFiles, StopsAtFiveHundredFiles) {
    // 300 files in the root and 300 in SUB make 600. Neither folder reaches the limit alone, so
    // the count has to carry over from one folder to the next.
    for (int i = 0; i < 300; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d.BIN", i);
        WriteFile(card_.path() / name, 1);
        WriteFile(card_.path() / "SUB" / name, 1);
    }
    const RemoteCardListing listing = List(2);
    EXPECT_EQ(listing.files.size(), maintenance::kMaxRemoteCardFiles);
    // Reaching the limit still counts as a complete listing, so this flag does not tell a caller
    // that files were left out.
    EXPECT_TRUE(listing.complete);
}

TEST_F(RemoteCardFiles, NoCardEndsTheListing) {
    const RemoteCardListing listing = List(2, false);
    EXPECT_TRUE(listing.files.empty());
    EXPECT_FALSE(listing.complete);
    EXPECT_EQ(listing.result, kFileNoCard);
}

}  // namespace
}  // namespace vorix::testing
