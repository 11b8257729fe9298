#pragma once
// The device's memory card, kept as a folder of the host: files and folders of the card are
// files and folders in it. The card is inserted while the folder exists; an empty folder name
// or a missing folder is an empty card slot (result 3 for everything).
//
// Names match without regard to case, as on a FAT card. Paths come from the network and are
// confined to the folder: components "." and "..", drive prefixes (":"), control characters
// and the characters FAT forbids (" * < > ? |) are refused with kInvalidName, and so is every
// host symbolic link met on the way (links are never followed and never listed).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "devsim/SdFaults.h"

namespace vorix::devsim {

class UniqueFd;

// Result codes of the file-system commands (payload byte 2 of the reply). The computer keeps
// 20 and 21 for its own failures, so the device's codes stay below 20.
enum class SdResult : uint8_t {
    kOk = 0,
    kDiskError = 1,      // the host refused an operation on the card folder
    kNoCard = 3,         // no card in the slot
    kNoFile = 4,         // the file or folder does not exist
    kNoPath = 5,         // a folder on the way does not exist
    kInvalidName = 6,    // path refused: see above, or not 8.3 on a short-name card
    kDenied = 7,         // wrong kind (folder as file), not empty, open, or mode forbids it
    kInvalidObject = 9,  // unknown or closed file / directory record
    kTooManyOpenFiles = 18,
    kInvalidParameter = 19,  // malformed command (unknown sub-command, data too short)
};

struct SdCardConfig {
    std::string folder;               // host folder of the card; empty = no card
    bool shortNames = false;          // 8.3 names only, stored upper-case (small records)
    uint32_t capacityMiB = 1024;      // what free space is computed against
    uint32_t sectorsPerCluster = 64;  // 512-byte sectors
};

// File open modes (argument 2 of the open command).
inline constexpr uint8_t kSdModeRead = 0x01;
inline constexpr uint8_t kSdModeWrite = 0x02;
inline constexpr uint8_t kSdModeCreate = 0x08;  // create, or truncate an existing file

inline constexpr uint8_t kSdAttributeDirectory = 0x10;
inline constexpr uint8_t kSdAttributeArchive = 0x20;

struct SdEntry {
    std::string name;  // empty = end of the folder
    uint32_t size = 0;
    uint8_t attributes = 0;
    uint16_t fatDate = 0;  // FAT encoding of the modification time
    uint16_t fatTime = 0;
};

struct SdFreeSpace {
    uint32_t freeClusters = 0;
    uint32_t sectorsPerCluster = 0;
    uint32_t clusters = 0;
};

struct SdFileState {
    uint32_t position = 0;
    uint32_t size = 0;
    uint8_t mode = 0;
};

class SdCard {
  public:
    // Most files and folders open at once; folders have no close command, so the oldest
    // folder listing is dropped when another one opens.
    static constexpr size_t kMaxOpenFiles = 16;
    static constexpr size_t kMaxOpenDirectories = 16;
    // Longest name one folder entry can carry (the large entry record).
    static constexpr size_t kMaxLongName = 54;

    explicit SdCard(SdCardConfig config);
    ~SdCard();
    SdCard(const SdCard&) = delete;
    SdCard& operator=(const SdCard&) = delete;

    const SdCardConfig& config() const { return config_; }
    bool present() const;

    SdResult Open(std::string_view path, uint8_t mode, uint32_t& handle);
    SdResult Close(uint32_t handle);
    // Reads up to maximum bytes at the position and advances it.
    SdResult Read(uint32_t handle, size_t maximum, std::vector<uint8_t>& bytes);
    // Writes at the position and advances it; written is less than count when the card is full.
    SdResult Write(uint32_t handle, const uint8_t* data, size_t count, size_t& written);
    // Beyond the end a writable file grows (zero-filled); a read-only one stops at its end.
    SdResult Seek(uint32_t handle, uint32_t position);
    SdResult State(uint32_t handle, SdFileState& state) const;

    // Path "" or "/" is the root folder.
    SdResult OpenDirectory(std::string_view path, uint32_t& handle);
    // The next entry, or one with an empty name at the end. Entries come sorted by name.
    SdResult ReadDirectory(uint32_t handle, SdEntry& entry, uint32_t& index);
    SdResult Delete(std::string_view path);
    SdResult FreeSpace(SdFreeSpace& space) const;
    // Removes everything on the card and forgets open files and folders.
    SdResult Format();

    size_t openFiles() const { return files_.size(); }
    // Fault switches of the card; safe to flip from any thread.
    SdFaults& faults() { return faults_; }

  private:
    struct OpenFile {
        int fd = -1;
        uint32_t position = 0;
        uint8_t mode = 0;
    };
    struct OpenDirectoryListing {
        std::vector<SdEntry> entries;
        uint32_t next = 0;
        uint64_t opened = 0;
    };

    // The card folder and the path's names; kNoCard without a card, kInvalidName for a path
    // the card refuses.
    SdResult OpenPath(std::string_view path, UniqueFd& root, std::vector<std::string>& parts) const;
    uint64_t UsedClusters() const;
    uint64_t TotalClusters() const;
    uint32_t ClusterBytes() const { return config_.sectorsPerCluster * 512u; }
    void CloseAll();

    SdCardConfig config_;
    SdFaults faults_;
    std::map<uint32_t, OpenFile> files_;
    std::map<uint32_t, OpenDirectoryListing> directories_;
    uint32_t nextHandle_ = 1;
    uint64_t openCounter_ = 0;
};

}  // namespace vorix::devsim
