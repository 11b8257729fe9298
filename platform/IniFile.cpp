/*
 * Reads and changes an INI file through its whole text, with no cache between calls. A read loads
 * and parses the file and looks up one thing; a write loads the text, edits it and swaps in a new
 * file if the text differs. Writes hold writeMutex from the load to the rename, while reads take
 * no lock and rely on the rename to show them either the old or the new file. A failed load stops
 * a write, but a reader carries on with the text it has.
 */
#include "platform/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <utility>

#include "platform/IniBatch.h"

namespace vorix {

namespace {

// Writes of the whole process are read-modify-write cycles; one at a time keeps two threads
// writing different keys of one file from losing one of them.
std::mutex writeMutex;

// False only when the file exists but cannot be read; a missing file reads as empty.
bool ReadWholeFile(const std::string& path, std::string& text) {
    text.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Any other error, such as missing permission, has to count as failure, or a write would
        // replace the existing file with one holding a single key.
        return errno == ENOENT;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            // Only an interrupted read is retried. The result comes from n because close may
            // change errno.
            close(fd);
            return n == 0;
        }
    }
}

// write may accept only part of the text, so each round drops what was taken and offers the rest.
// A result of 0 counts as failure, which keeps the loop from spinning.
bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The new contents go to a file next to the old one that then replaces it, so a crash
// leaves either the old or the new file, never a half-written one.
bool ReplaceFile(const std::string& path, std::string_view text) {
    // The process id keeps processes apart and the counter keeps calls within this one apart.
    // O_EXCL makes open fail if the name exists after all.
    static std::atomic<unsigned> counter{0};
    const std::string temporary = path + ".~" + std::to_string(getpid()) + "." +
                                  std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    // The new file would otherwise get default permissions on every write. When there is no old
    // file, 0666 reduced by the umask stands.
    struct stat old {};
    if (stat(path.c_str(), &old) == 0) {
        (void)fchmod(fd, old.st_mode & 07777);
    }
    const bool written = WriteAll(fd, text);
    // The order matters: close comes first so the descriptor is released even after a failed
    // write, and its own error also counts. The rename is reached only with complete contents; any
    // failure removes the temporary file and leaves the old one in place.
    if (close(fd) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

IniDocument Load(const std::string& path) {
    std::string text;
    // The result is dropped on purpose: a file that cannot be opened parses as empty text, so
    // lookups end in their fallbacks.
    ReadWholeFile(path, text);
    return IniDocument::Parse(text);
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    const IniDocument document = Load(path_);
    const std::string* value = document.Find(section, key);
    return value != nullptr ? *value : std::string(fallback);
}

int IniFile::ReadInt(std::string_view section, std::string_view key, int fallback) const {
    const IniDocument document = Load(path_);
    const std::string* text = document.Find(section, key);
    int value = fallback;
    return text != nullptr && ParseIniInt(*text, value) ? value : fallback;
}

float IniFile::ReadFloat(std::string_view section, std::string_view key, float fallback) const {
    const IniDocument document = Load(path_);
    const std::string* text = document.Find(section, key);
    float value = fallback;
    return text != nullptr && ParseIniFloat(*text, value) ? value : fallback;
}

bool IniFile::HasKey(std::string_view section, std::string_view key) const {
    return Load(path_).Find(section, key) != nullptr;
}

std::vector<std::string> IniFile::Sections() const {
    return Load(path_).Sections();
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
    return Load(path_).Keys(section);
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    std::lock_guard lock(writeMutex);
    std::string text;
    if (!ReadWholeFile(path_, text)) {
        return false;  // never replace a file we could not read
    }
    const std::optional<std::string> changed = SetIniValue(text, section, key, value);
    // Names that cannot be written give false. Setting a value that is already there gives true
    // without replacing the file.
    return changed && (*changed == text || ReplaceFile(path_, *changed));
}

bool IniFile::WriteInt(std::string_view section, std::string_view key, int value) {
    return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteFloat(std::string_view section, std::string_view key, float value) {
    // "%f" without the locale's decimal separator.
    char buffer[64];
    // The longest result fits: FLT_MAX has 39 digits before the point, which with sign, point and
    // 6 decimals makes 47 characters. 0.5 is written as "0.500000", and 0.0000001 as "0.000000",
    // which reads back as 0.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return WriteString(section, key, std::string_view(buffer, result.ptr - buffer));
}

std::string IniFile::Text() const {
    std::string text;
    ReadWholeFile(path_, text);
    return text;
}

bool IniFile::Update(const std::function<void(IniBatch&)>& edit) {
    // The lock is held while edit runs and is not recursive, so edit must not call a writing
    // method of any IniFile; it has to work through the batch.
    std::lock_guard lock(writeMutex);
    std::string text;
    if (!ReadWholeFile(path_, text)) {
        return false;
    }
    IniBatch batch(text);
    edit(batch);
    const std::string changed = batch.Text();
    return changed == text || ReplaceFile(path_, changed);
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
    std::lock_guard lock(writeMutex);
    std::string text;
    if (!ReadWholeFile(path_, text)) {
        return false;
    }
    // An absent key leaves the text equal, so deleting it succeeds without a write and does not
    // create a missing file.
    const std::string changed = RemoveIniKey(text, section, key);
    return changed == text || ReplaceFile(path_, changed);
}

}  // namespace vorix
