#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vorix {

// An initialisation file with the semantics of Windows private-profile files, which the
// settings and show files of this program are made of:
// - sections and keys match without regard to case; the first match in file order wins;
// - every call reads the file anew (another program may have changed it), writes change one
//   key and keep every other line, comment and the order of the file;
// - values are cut to 255 characters, surrounding blanks are dropped, and one pair of
//   surrounding double quotes is removed;
// - ReadInt reads like "%d" and ReadFloat like "%f" into a 32-bit float: a key that is absent,
//   empty or does not start with a number leaves the default;
// - a missing file reads as empty; writing creates it.
class IniFile {
public:
    static constexpr size_t kMaxValueLength = 255;

    explicit IniFile(std::string path);
    const std::string& path() const { return path_; }

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view fallback = {}) const;
    int ReadInt(std::string_view section, std::string_view key, int fallback) const;
    float ReadFloat(std::string_view section, std::string_view key, float fallback) const;
    bool HasKey(std::string_view section, std::string_view key) const;
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;

    // Each returns false when the file cannot be written.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInt(std::string_view section, std::string_view key, int value);     // "%d"
    bool WriteFloat(std::string_view section, std::string_view key, float value); // "%f"
    bool DeleteKey(std::string_view section, std::string_view key);

private:
    std::string path_;
};

// The parser on its own, for text already in memory (also the fuzzing entry point).
class IniDocument {
public:
    static IniDocument Parse(std::string_view text);
    // Value of the first matching key; nullptr when absent.
    const std::string* Find(std::string_view section, std::string_view key) const;
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;

private:
    struct Entry {
        std::string section;
        std::string key;
        std::string value;
    };
    std::vector<Entry> entries_;
    std::vector<std::string> sections_;
};

// "%d" and "%f" reading of one value: nullopt-like false when nothing numeric leads the text.
bool ParseIniInt(std::string_view text, int& value);
bool ParseIniFloat(std::string_view text, float& value);

}  // namespace vorix
