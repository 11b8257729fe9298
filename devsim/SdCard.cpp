/*
 * Carries out the card commands on a host folder and answers with SdResult codes. Path commands
 * open the root folder afresh, split the path into names and walk down by descriptor, so the card
 * can appear or vanish between two calls. Open and OpenDirectory hand out numbers from one shared
 * counter; the later calls look these up in files_ or directories_ and get kInvalidObject once the
 * record is gone. Free space is not stored but counted from the folder's contents whenever it is
 * needed.
 */
#include "devsim/SdCard.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "devsim/CardPath.h"

namespace vorix::devsim {
namespace {

// An empty name or a failed open gives an invalid descriptor, which callers report as kNoCard.
// O_DIRECTORY makes a plain file of that name count as no card.
UniqueFd OpenRoot(const std::string& folder) {
    if (folder.empty()) {
        return UniqueFd();
    }
    return UniqueFd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Seven bits of years since 1980, four of month, five of day. 15 March 2024 gives 44 << 9 | 3 << 5
// | 15 = 0x586F; years outside 1980..2107 are clamped so that they cannot spill out of their
// field.
uint16_t FatDate(const struct tm& t) {
    const int year = std::clamp(t.tm_year + 1900 - 1980, 0, 127);
    return static_cast<uint16_t>((year << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

// Seconds are kept in steps of two, so an odd second is rounded down: 13:45:31 gives 13 << 11 | 45
// << 5 | 15 = 0x6DAF.
uint16_t FatTime(const struct tm& t) {
    return static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}

// Calls visit(folderFd, name, status) for every entry of a folder that is not a symbolic link.
template <typename Visit>
void ForEachEntry(int folderFd, Visit&& visit) {
    // closedir also closes the descriptor it was given, so the listing works on a duplicate and
    // folderFd stays open for the caller.
    const int listFd = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0) {
        return;
    }
    DIR* dir = fdopendir(listFd);
    if (dir == nullptr) {
        close(listFd);
        return;
    }
    // A duplicate shares its read offset with folderFd; without the rewind, a second listing of
    // the same folder would start where the first one ended.
    rewinddir(dir);
    // Names are gathered before the first visit because a visitor may delete entries, which must
    // not disturb a running readdir.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    closedir(dir);
    for (const std::string& name : names) {
        struct stat status {};
        // An entry that vanished since the listing fails here and is passed over.
        if (fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISLNK(status.st_mode)) {
            visit(folderFd, name, status);
        }
    }
}

// O_NOFOLLOW makes the open fail if the name has become a link since it was examined.
UniqueFd OpenSubfolder(int folderFd, const std::string& name) {
    return UniqueFd(
        openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Rounds up: with 32,768-byte clusters, 32,769 bytes take 2 clusters and an empty file takes none.
// clusterBytes must not be 0.
uint64_t ClustersOf(uint64_t bytes, uint32_t clusterBytes) {
    return (bytes + clusterBytes - 1) / clusterBytes;
}

// Adds to clusters and does not reset it, so the recursion sums the whole tree. A folder costs one
// cluster however many entries it has, and one that cannot be opened adds just that.
void AddUsage(int folderFd, uint32_t clusterBytes, uint64_t& clusters) {
    ForEachEntry(folderFd, [&](int fd, const std::string& name, const struct stat& status) {
        if (S_ISDIR(status.st_mode)) {
            ++clusters;  // the folder's own entry table
            if (UniqueFd sub = OpenSubfolder(fd, name); sub.valid()) {
                AddUsage(sub.get(), clusterBytes, clusters);
            }
        } else if (S_ISREG(status.st_mode)) {
            clusters += ClustersOf(static_cast<uint64_t>(status.st_size), clusterBytes);
        }
    });
}

// Goes depth first, since a folder can be removed only once it is empty. A failure is remembered
// but does not stop the rest from being removed.
bool RemoveContents(int folderFd) {
    bool ok = true;
    ForEachEntry(folderFd, [&](int fd, const std::string& name, const struct stat& status) {
        if (S_ISDIR(status.st_mode)) {
            UniqueFd sub = OpenSubfolder(fd, name);
            // ok stands last in these conditions on purpose: placed first, an earlier failure
            // would short-circuit the removal itself.
            ok = sub.valid() && RemoveContents(sub.get()) && ok;
            ok = unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
        } else {
            ok = unlinkat(fd, name.c_str(), 0) == 0 && ok;
        }
    });
    // Links are skipped by ForEachEntry; a format removes them too (the link, not its target).
    const int listFd = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr) {
        // ForEachEntry left the shared offset at the end of the folder.
        rewinddir(dir);
        std::vector<std::string> links;
        while (const dirent* entry = readdir(dir)) {
            struct stat status {};
            if (fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(status.st_mode)) {
                links.emplace_back(entry->d_name);
            }
        }
        closedir(dir);
        for (const std::string& link : links) {
            ok = unlinkat(folderFd, link.c_str(), 0) == 0 && ok;
        }
    } else if (listFd >= 0) {
        // fdopendir failed and did not take the descriptor over, so it is closed here.
        close(listFd);
    }
    return ok;
}

}  // namespace

SdCard::SdCard(SdCardConfig config) : config_(std::move(config)) {
    if (config_.sectorsPerCluster == 0) {
        // With 0 sectors ClusterBytes would be 0, and the cluster counts divide by it.
        config_.sectorsPerCluster = 1;
    }
}

SdCard::~SdCard() {
    // OpenFile holds bare descriptors that do not close themselves.
    CloseAll();
}

bool SdCard::present() const {
    return OpenRoot(config_.folder).valid();
}

// nextHandle_ is not reset, so a handle from before gets kInvalidObject instead of reaching a file
// opened later.
void SdCard::CloseAll() {
    for (auto& [handle, file] : files_) {
        close(file.fd);
    }
    files_.clear();
    directories_.clear();
}

SdResult SdCard::OpenPath(std::string_view path, UniqueFd& root,
                          std::vector<std::string>& parts) const {
    // The card is checked before the path, so a bad path in an empty slot reports kNoCard.
    root = OpenRoot(config_.folder);
    if (!root.valid()) {
        return SdResult::kNoCard;
    }
    if (SplitCardPath(path, config_.shortNames, parts) != SdResult::kOk) {
        return SdResult::kInvalidName;
    }
    return SdResult::kOk;
}

SdResult SdCard::Open(std::string_view path, uint8_t mode, uint32_t& handle) {
    UniqueFd root;
    std::vector<std::string> parts;
    if (const SdResult result = OpenPath(path, root, parts); result != SdResult::kOk) {
        return result;
    }
    // No parts means the root folder, which cannot be opened as a file.
    if (parts.empty()) {
        return SdResult::kInvalidName;
    }
    // Checked before anything on the host is touched: a refused open must neither create nor
    // truncate a file.
    if (files_.size() >= kMaxOpenFiles) {
        return SdResult::kTooManyOpenFiles;
    }
    CardLocation location;
    if (const SdResult result = LocateOnCard(root.get(), parts, location);
        result != SdResult::kOk) {
        return result;
    }
    const bool create = (mode & kSdModeCreate) != 0;
    if (location.exists && !S_ISREG(location.status.st_mode)) {
        return SdResult::kDenied;
    }
    if (!location.exists && !create) {
        return SdResult::kNoFile;
    }
    int flags = O_CLOEXEC | O_NOFOLLOW;
    // Create needs write access even without the write bit, as it may truncate. The host
    // descriptor can thus allow more than the caller asked for; Read and Write check the stored
    // mode for that reason.
    flags |= (mode & kSdModeWrite) != 0 || create ? O_RDWR : O_RDONLY;
    if (create) {
        // O_EXCL makes the open fail if the name has appeared since the lookup, instead of taking
        // over that file.
        flags |= location.exists ? O_TRUNC : O_CREAT | O_EXCL;
    }
    const int fd = openat(location.folder.get(), location.name.c_str(), flags, 0644);
    if (fd < 0) {
        return SdResult::kDenied;
    }
    handle = nextHandle_++;
    files_[handle] = OpenFile{fd, 0, mode};
    return SdResult::kOk;
}

SdResult SdCard::Close(uint32_t handle) {
    const auto it = files_.find(handle);
    if (it == files_.end()) {
        return SdResult::kInvalidObject;
    }
    close(it->second.fd);
    files_.erase(it);
    return SdResult::kOk;
}

SdResult SdCard::Read(uint32_t handle, size_t maximum, std::vector<uint8_t>& bytes) {
    bytes.clear();
    const auto it = files_.find(handle);
    if (it == files_.end()) {
        return SdResult::kInvalidObject;
    }
    OpenFile& file = it->second;
    if ((file.mode & kSdModeRead) == 0) {
        return SdResult::kDenied;
    }
    // May also lower maximum, so the buffer is sized only after this call.
    if (!faults_.ReadableBytes(file.position, maximum)) {
        return SdResult::kDiskError;
    }
    bytes.resize(maximum);
    // The position is kept in the record and passed to pread; the descriptor's own offset is not
    // used.
    const ssize_t got = pread(file.fd, bytes.data(), maximum, file.position);
    if (got < 0) {
        bytes.clear();
        return SdResult::kDiskError;
    }
    // At the end of the file got is 0: the caller receives kOk with no bytes.
    bytes.resize(static_cast<size_t>(got));
    file.position += static_cast<uint32_t>(got);
    return SdResult::kOk;
}

SdResult SdCard::Write(uint32_t handle, const uint8_t* data, size_t count, size_t& written) {
    written = 0;
    const auto it = files_.find(handle);
    if (it == files_.end()) {
        return SdResult::kInvalidObject;
    }
    OpenFile& file = it->second;
    if ((file.mode & (kSdModeWrite | kSdModeCreate)) == 0) {
        return SdResult::kDenied;
    }
    struct stat status {};
    if (fstat(file.fd, &status) != 0) {
        return SdResult::kDiskError;
    }
    // A full card takes what still fits into the clusters the file has plus the free ones.
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    // Walks the whole card folder on each write, so changes made on the host count at once, at a
    // cost that grows with the number of files.
    const uint64_t used = UsedClusters();
    const uint64_t total = TotalClusters();
    const uint64_t freeClusters = total > used ? total - used : 0;
    // With 32,768-byte clusters, a 40,000-byte file has 2 clusters; with 3 free the limit is 5 *
    // 32,768 = 163,840, which leaves 123,840 bytes from position 40,000.
    const uint64_t limit = (ClustersOf(size, ClusterBytes()) + freeClusters) * ClusterBytes();
    const uint64_t room = limit > file.position ? limit - file.position : 0;
    const size_t take =
        faults_.WritableBytes(file.position, static_cast<size_t>(std::min<uint64_t>(count, room)));
    // A full card is no error code: the caller gets kOk and sees it from written being 0.
    if (take == 0) {
        return SdResult::kOk;
    }
    const ssize_t put = pwrite(file.fd, data, take, file.position);
    if (put < 0) {
        return SdResult::kDiskError;
    }
    written = static_cast<size_t>(put);
    file.position += static_cast<uint32_t>(put);
    return SdResult::kOk;
}

SdResult SdCard::Seek(uint32_t handle, uint32_t position) {
    const auto it = files_.find(handle);
    if (it == files_.end()) {
        return SdResult::kInvalidObject;
    }
    OpenFile& file = it->second;
    struct stat status {};
    if (fstat(file.fd, &status) != 0) {
        return SdResult::kDiskError;
    }
    const auto size = static_cast<uint64_t>(status.st_size);
    // Position 500 in a 100-byte file becomes 100 when the file is read-only; otherwise the file
    // first grows to 500 bytes.
    if (position > size) {
        if ((file.mode & (kSdModeWrite | kSdModeCreate)) == 0) {
            position = static_cast<uint32_t>(size);
        } else if (ftruncate(file.fd, position) != 0) {
            return SdResult::kDiskError;
        }
    }
    file.position = position;
    return SdResult::kOk;
}

SdResult SdCard::State(uint32_t handle, SdFileState& state) const {
    const auto it = files_.find(handle);
    if (it == files_.end()) {
        return SdResult::kInvalidObject;
    }
    struct stat status {};
    if (fstat(it->second.fd, &status) != 0) {
        return SdResult::kDiskError;
    }
    state.position = it->second.position;
    // Asked from the host, so it includes what was written through another handle to the same
    // file.
    state.size = static_cast<uint32_t>(status.st_size);
    state.mode = it->second.mode;
    return SdResult::kOk;
}

SdResult SdCard::OpenDirectory(std::string_view path, uint32_t& handle) {
    UniqueFd root;
    std::vector<std::string> parts;
    if (const SdResult result = OpenPath(path, root, parts); result != SdResult::kOk) {
        return result;
    }
    UniqueFd folder;
    if (const SdResult result = OpenCardFolder(root.get(), parts, parts.size(), folder);
        result != SdResult::kOk) {
        // The last part not being a folder means there is no such folder.
        return result == SdResult::kNoPath ? SdResult::kNoFile : result;
    }
    // The listing is a snapshot: files created or deleted later do not change what ReadDirectory
    // returns.
    OpenDirectoryListing listing;
    listing.opened = ++openCounter_;
    ForEachEntry(folder.get(), [&](int, const std::string& name, const struct stat& status) {
        const bool fits = config_.shortNames ? IsShortName(name) : name.size() <= kMaxLongName;
        if (!fits || !(S_ISDIR(status.st_mode) || S_ISREG(status.st_mode))) {
            return;  // a name this card's entries cannot carry is invisible to the device
        }
        SdEntry entry;
        entry.name = name;
        struct tm modified {};
        // FAT times carry no time zone; the host's local time is used.
        localtime_r(&status.st_mtime, &modified);
        entry.fatDate = FatDate(modified);
        entry.fatTime = FatTime(modified);
        if (S_ISDIR(status.st_mode)) {
            entry.attributes = kSdAttributeDirectory;
        } else {
            entry.attributes = kSdAttributeArchive;
            entry.size = static_cast<uint32_t>(status.st_size);
        }
        listing.entries.push_back(std::move(entry));
    });
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const SdEntry& a, const SdEntry& b) {
                  return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
              });
    // Makes room only now that the folder has been read, so a failed open costs no older listing.
    // The smallest opened stamp is the oldest; its handle gets kInvalidObject from then on.
    if (directories_.size() >= kMaxOpenDirectories) {
        auto oldest = directories_.begin();
        for (auto it = directories_.begin(); it != directories_.end(); ++it) {
            if (it->second.opened < oldest->second.opened) {
                oldest = it;
            }
        }
        directories_.erase(oldest);
    }
    handle = nextHandle_++;
    directories_[handle] = std::move(listing);
    return SdResult::kOk;
}

SdResult SdCard::ReadDirectory(uint32_t handle, SdEntry& entry, uint32_t& index) {
    const auto it = directories_.find(handle);
    if (it == directories_.end()) {
        return SdResult::kInvalidObject;
    }
    OpenDirectoryListing& listing = it->second;
    entry = {};
    // next stops at the number of entries, so further calls keep returning the empty entry. With
    // two entries index reads 1, 2 and then stays 2.
    if (listing.next < listing.entries.size()) {
        entry = listing.entries[listing.next++];
    }
    index = listing.next;
    return SdResult::kOk;
}

SdResult SdCard::Delete(std::string_view path) {
    UniqueFd root;
    std::vector<std::string> parts;
    if (const SdResult result = OpenPath(path, root, parts); result != SdResult::kOk) {
        return result;
    }
    if (parts.empty()) {
        return SdResult::kInvalidName;
    }
    CardLocation location;
    if (const SdResult result = LocateOnCard(root.get(), parts, location);
        result != SdResult::kOk) {
        return result;
    }
    if (!location.exists) {
        return SdResult::kNoFile;
    }
    // The host refuses to remove a folder that is not empty, which becomes kDenied.
    if (S_ISDIR(location.status.st_mode)) {
        return unlinkat(location.folder.get(), location.name.c_str(), AT_REMOVEDIR) == 0
                   ? SdResult::kOk
                   : SdResult::kDenied;
    }
    // The host would let an open file be unlinked. Device and inode are compared because the open
    // records keep no path.
    for (const auto& [handle, file] : files_) {
        struct stat status {};
        if (fstat(file.fd, &status) == 0 && status.st_dev == location.status.st_dev &&
            status.st_ino == location.status.st_ino) {
            return SdResult::kDenied;  // open files stay
        }
    }
    return unlinkat(location.folder.get(), location.name.c_str(), 0) == 0 ? SdResult::kOk
                                                                          : SdResult::kDiskError;
}

uint64_t SdCard::TotalClusters() const {
    // Widened before the shift, as 4,096 MiB would already overflow 32 bits. The default 1,024 MiB
    // with 32,768-byte clusters gives 32,768 clusters.
    return (static_cast<uint64_t>(config_.capacityMiB) << 20) / ClusterBytes();
}

uint64_t SdCard::UsedClusters() const {
    const UniqueFd root = OpenRoot(config_.folder);
    uint64_t clusters = 0;
    if (root.valid()) {
        AddUsage(root.get(), ClusterBytes(), clusters);
    }
    return clusters;
}

SdResult SdCard::FreeSpace(SdFreeSpace& space) const {
    if (!present()) {
        return SdResult::kNoCard;
    }
    const uint64_t total = TotalClusters();
    const uint64_t used = UsedClusters();
    space.clusters = static_cast<uint32_t>(total);
    // The folder may hold more than the configured capacity; free space then reads 0 instead of
    // wrapping.
    space.freeClusters = static_cast<uint32_t>(total > used ? total - used : 0);
    space.sectorsPerCluster = config_.sectorsPerCluster;
    return SdResult::kOk;
}

SdResult SdCard::Format() {
    const UniqueFd root = OpenRoot(config_.folder);
    if (!root.valid()) {
        return SdResult::kNoCard;
    }
    // Comes after the card check, so without a card the handles survive; once past it they are
    // gone even if the removal fails.
    CloseAll();
    return RemoveContents(root.get()) ? SdResult::kOk : SdResult::kDiskError;
}

}  // namespace vorix::devsim
