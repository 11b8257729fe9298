// vorixctl sd: the files on a device's memory card, listed, copied both ways and deleted with
// the SD Card page's rules (ten attempts resuming at the confirmed offset to the card; a copy
// from the card replaces the local file only when whole).
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "devicelink/CommandResults.h"
#include "devicelink/DeviceClose.h"
#include "devicelink/SdCardCommands.h"
#include "maintenance/CardFileCopy.h"
#include "maintenance/CardNames.h"
#include "maintenance/CardPageTexts.h"
#include "maintenance/CardVariant.h"
#include "maintenance/RemoteCardFiles.h"
#include "platform/Clock.h"
#include "vorixctl/Commands.h"
#include "vorixctl/DeviceText.h"
#include "vorixctl/ExitCodes.h"
#include "vorixctl/OpenedDevice.h"

namespace vorix::ctl {
namespace {

namespace fs = std::filesystem;
using maintenance::RemoteCardFile;

constexpr uint32_t kProgressEveryMs = 250;

// Bytes done of a total on stderr, at most four times a second, and once at the end.
class Progress {
  public:
    // The clock starts at construction, so a copy that finishes within 250 ms prints just the
    // final line from End.
    explicit Progress(uint64_t total) : total_(total), last_(MilliTime()) {}
    void Add(uint32_t bytes) {
        done_ += bytes;
        // With MilliTime counting in the same unsigned 32 bits, the subtraction survives the
        // counter's wrap: from 4294967200 to 160 it gives 256, which is due for printing.
        if (MilliTime() - last_ >= kProgressEveryMs) {
            last_ = MilliTime();
            Print();
        }
    }
    void End() {
        Print();
        std::fputc('\n', stderr);
    }

  private:
    // The carriage return overwrites the previous text. As done_ only grows and total_ is fixed, a
    // new line is at least as long as the old one and leaves no remains. Using stderr keeps stdout
    // clean for the JSON result.
    void Print() const {
        std::fprintf(stderr, "\r%llu of %llu bytes", static_cast<unsigned long long>(done_),
                     static_cast<unsigned long long>(total_));
    }
    uint64_t total_;
    uint64_t done_ = 0;
    uint32_t last_;
};

// The card's variant; kExitOk, or the status of a card that is missing or does not answer.
int VariantOf(int slot, uint8_t& variant) {
    const maintenance::CardVariant answer = maintenance::CardVariantOf(slot);
    variant = answer.variant;
    // A variant of 0 means that none was found out, and only then does the result say why. The
    // caller's variant is set to 0 in that case, so it must go by the returned status.
    if (answer.variant != 0) {
        return kExitOk;
    }
    if (answer.result == kFileNoCard) {
        std::fputs("vorixctl sd: no card in the device\n", stderr);
        return kExitNoCard;
    }
    std::fprintf(stderr, "vorixctl sd: the card did not answer (result %d)\n", answer.result);
    return kExitNoAnswer;
}

// Both paths are first brought to the form the card requests use, then compared byte by byte
// without regard to case. The cast matters because toupper is undefined for negative char values,
// which bytes above 127 can be.
bool SamePath(std::string_view a, std::string_view b) {
    a = maintenance::CardRequestPath(a);
    b = maintenance::CardRequestPath(b);
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Below folder (empty: everywhere), without regard to case.
bool IsBelow(const std::string& path, std::string_view folder) {
    folder = maintenance::CardRequestPath(folder);
    // Trailing slashes are dropped so that the test below can look for the separator right behind
    // the folder name.
    while (!folder.empty() && folder.back() == '/') {
        folder.remove_suffix(1);
    }
    const std::string_view inside = maintenance::CardRequestPath(path);
    // The character after the prefix has to be a slash. For folder SHOWS (5 characters),
    // shows/a.vxs matches because inside[5] is '/', while SHOWS2/a.vxs does not because inside[5]
    // is '2'. The strict size test comes first and keeps that index in range; it also means a
    // file's own path does not count as below itself.
    return folder.empty() || (inside.size() > folder.size() && inside[folder.size()] == '/' &&
                              SamePath(inside.substr(0, folder.size()), folder));
}

// Only a missing card ends this early. After any other listing error the files found so far are
// still printed, and the exit status reports the gap.
int List(int slot, uint8_t variant, const std::string& folder, bool json) {
    const maintenance::RemoteCardListing listing = maintenance::ListRemoteCardFiles(slot, variant);
    if (listing.result == kFileNoCard) {
        std::fputs("vorixctl sd: no card in the device\n", stderr);
        return kExitNoCard;
    }
    uint32_t freeClusters = 0;
    uint32_t sectorsPerCluster = 0;
    uint32_t clusters = 0;
    const bool haveFree =
        SD_GetFree(slot, freeClusters, sectorsPerCluster, clusters) == kFileSuccess;
    // Two sectors count as one kilobyte: 64 sectors per cluster give 32 KB, and 1000 free clusters
    // then 32000 KB. The 64-bit type keeps the products with the 32-bit cluster counts from
    // overflowing.
    const uint64_t kilobytesPerCluster = sectorsPerCluster / 2;
    int count = 0;
    if (json) {
        std::printf("{\"variant\": %u, \"complete\": %s, \"files\": [", variant,
                    listing.complete ? "true" : "false");
    }
    for (const RemoteCardFile& file : listing.files) {
        // Skipped files do not raise count, which serves both as the number of files shown and as
        // the test for the first JSON element.
        if (!IsBelow(file.path, folder)) {
            continue;
        }
        if (json) {
            std::printf("%s{\"path\": \"%s\", \"size\": %u}", count == 0 ? "" : ", ",
                        JsonEscaped(file.path).c_str(), file.size);
        } else {
            std::printf("%10u  %s\n", file.size, file.path.c_str());
        }
        ++count;
    }
    if (json) {
        // A failed free-space query gives nulls in JSON and no summary line in text; it does not
        // change the exit status.
        if (haveFree) {
            std::printf("], \"free_kb\": %llu, \"total_kb\": %llu}\n",
                        static_cast<unsigned long long>(kilobytesPerCluster * freeClusters),
                        static_cast<unsigned long long>(kilobytesPerCluster * clusters));
        } else {
            std::printf("], \"free_kb\": null, \"total_kb\": null}\n");
        }
    } else if (haveFree) {
        std::printf("%s\n",
                    maintenance::CardFreeSpaceText(count, freeClusters, sectorsPerCluster, clusters)
                        .c_str());
    }
    // Checked after the output is closed, so a partial listing is still well-formed JSON, with
    // complete set to false.
    if (!listing.complete) {
        std::fprintf(stderr, "vorixctl sd: the listing ended early (result %d)\n", listing.result);
        return kExitFailed;
    }
    return kExitOk;
}

// Used for copies that failed as well; the copied field or the first word tells them apart, and
// the exit status is left to the caller.
void PrintCopy(bool json, const char* direction, const std::string& card, const std::string& local,
               const maintenance::CardCopyResult& result) {
    if (json) {
        std::printf(
            "{\"direction\": \"%s\", \"card_path\": \"%s\", \"local_path\": \"%s\", \"copied\": "
            "%s, \"bytes\": %llu, \"failed_attempts\": %d}\n",
            direction, JsonEscaped(card).c_str(), JsonEscaped(local).c_str(),
            result.copied ? "true" : "false", static_cast<unsigned long long>(result.bytes),
            result.failedAttempts);
    } else {
        std::printf("%s %s: %llu bytes, %d failed attempt(s)\n",
                    result.copied ? "copied" : "failed", card.c_str(),
                    static_cast<unsigned long long>(result.bytes), result.failedAttempts);
    }
}

// Lists the whole card before copying, because the listing supplies the file's size and its
// spelling on the card, and the user's path may differ in case.
int Get(int slot, uint8_t variant, const std::string& cardPath, const std::string& localArgument,
        bool json) {
    const maintenance::RemoteCardListing listing = maintenance::ListRemoteCardFiles(slot, variant);
    // Points into listing.files, so the listing must stay alive and unchanged until the copy has
    // been printed.
    const RemoteCardFile* found = nullptr;
    for (const RemoteCardFile& file : listing.files) {
        if (SamePath(file.path, cardPath)) {
            found = &file;
            break;
        }
    }
    if (found == nullptr) {
        if (listing.result == kFileNoCard) {
            std::fputs("vorixctl sd: no card in the device\n", stderr);
            return kExitNoCard;
        }
        std::fprintf(stderr, "vorixctl sd: %s is not on the card\n", cardPath.c_str());
        return kExitFileFailed;
    }
    fs::path local = localArgument.empty() ? fs::path(found->name) : fs::path(localArgument);
    std::error_code error;
    // An existing directory as the target receives the file under its card name: out becomes
    // out/A.VXS. The overload with an error code does not throw, and a path that does not exist
    // simply counts as no directory.
    if (fs::is_directory(local, error)) {
        local /= found->name;
    }
    const std::string name = local.filename().string();
    // A bare file name has no parent path, so "." stands for the current directory.
    const std::string folder =
        local.has_parent_path() ? local.parent_path().string() : std::string(".");
    // Tested after the directory rule, so the check covers a name taken from the card as well as
    // one typed by the user.
    if (!maintenance::IsPlainLocalName(name)) {
        std::fprintf(stderr, "vorixctl sd: '%s' cannot be a local file name\n", name.c_str());
        return kExitRefused;
    }
    Progress progress(found->size);
    const maintenance::CardCopyResult result = maintenance::CopyFileFromCard(
        slot, variant, std::string(maintenance::CardRequestPath(found->path)), found->size, folder,
        name, [&progress](uint32_t bytes) { progress.Add(bytes); });
    progress.End();
    PrintCopy(json, "get", found->path, local.string(), result);
    return result.copied ? kExitOk : kExitFileFailed;
}

// Without a card path the file keeps its local name and loses its folders: /tmp/show/A.VXS is
// stored as A.VXS. The name is checked against the card's variant before the local file is looked
// at or anything is sent.
int Put(int slot, uint8_t variant, const std::string& localPath, const std::string& cardArgument,
        bool json) {
    const std::string cardPath =
        cardArgument.empty() ? fs::path(localPath).filename().string() : cardArgument;
    if (!maintenance::CardPathFits(variant, cardPath)) {
        std::fprintf(stderr, "vorixctl sd: the card (variant %u) cannot carry the name '%s'\n",
                     variant, cardPath.c_str());
        return kExitRefused;
    }
    std::error_code error;
    // The size feeds only the progress display. The second test is needed because what file_size
    // does for something other than a regular file is left to the implementation.
    const uintmax_t size = fs::file_size(localPath, error);
    if (error || !fs::is_regular_file(localPath, error)) {
        std::fprintf(stderr, "vorixctl sd: cannot read %s\n", localPath.c_str());
        return kExitFileFailed;
    }
    Progress progress(size);
    const maintenance::CardCopyResult result = maintenance::CopyFileToCard(
        slot, variant, localPath, std::string(maintenance::CardRequestPath(cardPath)),
        [&progress](uint32_t bytes) { progress.Add(bytes); });
    progress.End();
    PrintCopy(json, "put", cardPath, localPath, result);
    return result.copied ? kExitOk : kExitFileFailed;
}

// Takes no variant, since the delete request does not use one. The path length is checked in its
// request form, because that is the form which has to fit kDeletePathCapacity.
int Remove(int slot, const std::string& cardPath, bool json) {
    const std::string path(maintenance::CardRequestPath(cardPath));
    if (path.empty() || path.size() > kDeletePathCapacity) {
        std::fprintf(stderr, "vorixctl sd: a delete carries paths of 1..%u bytes\n",
                     kDeletePathCapacity);
        return kExitRefused;
    }
    const int result = SD_Delete(slot, path.c_str());
    // JSON output carries the raw result for success and failure alike; text output announces only
    // a success. The failures are explained on stderr below.
    if (json) {
        std::printf("{\"card_path\": \"%s\", \"result\": %d}\n", JsonEscaped(cardPath).c_str(),
                    result);
    } else if (result == kFileSuccess) {
        std::printf("deleted %s\n", cardPath.c_str());
    }
    if (result == kFileNoCard) {
        std::fputs("vorixctl sd: no card in the device\n", stderr);
        return kExitNoCard;
    }
    if (result != kFileSuccess) {
        std::fprintf(stderr, "vorixctl sd: deleting %s failed with result %d\n", cardPath.c_str(),
                     result);
        return kExitFileFailed;
    }
    return kExitOk;
}

}  // namespace

// Settles the command line, then opens the device, then asks for the card's variant where the
// action needs it. The opened device lives until the return, which keeps the slot in use for the
// whole action.
int RunSd(const CommandArgs& arguments) {
    CommandArguments parsed;
    if (!ParseOrReport("sd", arguments, {.json = true, .force = true}, 2, 4, parsed)) {
        return kExitUsage;
    }
    const std::string& action = parsed.positional[0];
    const size_t count = parsed.positional.size();
    // The parser accepts 2 to 4 words for all actions together; here each gets its own range: ls 2
    // to 3, get and put 3 to 4, rm exactly 3. So "ls DEVICE A B" has 4 words and is refused, and
    // an unknown action fits none of the cases.
    const bool fits = (action == "ls" && count <= 3) || (action == "get" && count >= 3) ||
                      (action == "put" && count >= 3) || (action == "rm" && count == 3);
    if (!fits) {
        return UsageError("sd",
                          "expected ls DEVICE [PATH], get DEVICE CARD-PATH [LOCAL], put "
                          "DEVICE LOCAL [CARD-PATH] or rm DEVICE CARD-PATH");
    }
    // Card work lights nothing, so the close skips the blanking wait.
    std::vector<std::unique_ptr<OpenedDevice>> opened;
    const int status = OpenNamedDevices(
        {{parsed.positional[1]}, parsed.force, close_options::kNoBlanking}, opened);
    if (status != kExitOk) {
        return status;
    }
    const int slot = opened[0]->slot();
    // The device can disappear between opening and this point, so the slot is checked before any
    // card command uses it.
    if (slot == kNoDevice) {
        std::fprintf(stderr, "vorixctl: device %s went away\n", opened[0]->label().c_str());
        return kExitNoAnswer;
    }
    // Empty stands for "not given": List then shows all folders, and Get and Put derive the name
    // from the source file.
    const std::string third = count > 2 ? parsed.positional[2] : std::string();
    const std::string fourth = count > 3 ? parsed.positional[3] : std::string();
    // Handled before the variant is asked for, which spares the delete a query it has no use for.
    if (action == "rm") {
        return Remove(slot, third, parsed.json);
    }
    uint8_t variant = 0;
    if (const int known = VariantOf(slot, variant); known != kExitOk) {
        return known;
    }
    if (action == "ls") {
        return List(slot, variant, third, parsed.json);
    }
    if (action == "get") {
        return Get(slot, variant, third, fourth, parsed.json);
    }
    // Only put is left here, because the check of the word counts let no other action through.
    return Put(slot, variant, third, fourth, parsed.json);
}

}  // namespace vorix::ctl
