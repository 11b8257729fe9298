#pragma once
// Copying one file between a local folder and a device's memory card, in 512-byte pieces.
//
// To the card: up to 10 attempts. The first creates the card file anew; a later one opens it
// for writing and moves both files to the offset the device confirmed, so that a copy cut off
// at 3,000 bytes goes on from byte 3,000. An attempt ends at a failed or short write; the file
// is done when everything was sent and the card file closed. When the local file cannot be
// opened on the first attempt, or the card file cannot be opened at all, the file fails at once.
//
// From the card: one attempt. The bytes go into a temporary file in the local folder that
// replaces the local file only when every read succeeded and the count matches the listed
// size, so a failed copy leaves an existing local file as it was. A card name that would not
// stay a plain name in the local folder fails that file before anything is written, and a file
// that reads past its listed size fails rather than filling the disk.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vorix::maintenance {

inline constexpr int kCardCopyAttempts = 10;
inline constexpr uint32_t kCardPieceSize = 512;

// After every piece: how many bytes it moved.
using CardCopyProgress = std::function<void(uint32_t pieceBytes)>;

struct CardCopyResult {
    bool copied = false;
    int failedAttempts = 0;  // attempts that ended early (the page's cnt)
    uint64_t bytes = 0;      // bytes the device confirmed (to the card) or sent (from the card)
};

CardCopyResult CopyFileToCard(int slotIndex, uint8_t variant, const std::string& localPath,
                              const std::string& cardPath, const CardCopyProgress& progress);

CardCopyResult CopyFileFromCard(int slotIndex, uint8_t variant, const std::string& cardPath,
                                uint32_t listedSize, const std::string& localFolder,
                                const std::string& localName, const CardCopyProgress& progress);

// A name that can become a file of the local folder as it is: not empty, no "/", not starting
// with "." (which also covers "." and ".."), no control characters.
bool IsPlainLocalName(std::string_view name);

}  // namespace vorix::maintenance
