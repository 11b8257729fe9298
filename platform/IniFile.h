#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorix {

class IniDocument;
class IniBatch;

// An initialisation file with the semantics of Windows private-profile files, which the
// settings and show files of this program are made of:
// - sections and keys match without regard to case; the first match in file order wins;
// - every call reads the file anew (another program may have changed it), writes change one
//   key and keep every other line, comment and the order of the file;
// - values are cut to 255 characters, surrounding blanks are dropped, and one pair of
//   surrounding double quotes is removed;
// - ReadInt reads like "%d" and ReadFloat like "%f" into a 32-bit float: a key that is absent,
//   empty or does not start with a number leaves the default;
// - a missing file reads as empty; writing creates it;
// - a write replaces the whole file by renaming a new one over it, so a crash leaves either
//   the old or the new file; writes of one process are serialised. Any thread may call.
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

    // Each returns false when the file cannot be read or written, or the names cannot be
    // written (see SetIniValue); the file is then unchanged.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInt(std::string_view section, std::string_view key, int value);      // "%d"
    bool WriteFloat(std::string_view section, std::string_view key, float value);  // "%f"
    bool DeleteKey(std::string_view section, std::string_view key);

    // The text of the file as it is now, for many lookups after one read (empty when the file
    // is missing or unreadable).
    std::string Text() const;
    // Many writes with one read and one replacement of the file: edit gets the current text;
    // the file is replaced once afterwards (not at all when nothing changed). False when the
    // file cannot be read or written.
    bool Update(const std::function<void(IniBatch&)>& edit);

  private:
    std::string path_;
};

// The parser on its own, for text already in memory (also the fuzzing entry point). Lines
// starting with ';' are comments, lines before the first section header belong to no section
// and are never found, lines that are neither a header nor "key=value" are ignored.
class IniDocument {
  public:
    static IniDocument Parse(std::string_view text);
    // Value of the first matching key (already trimmed, unquoted and cut); nullptr when absent.
    const std::string* Find(std::string_view section, std::string_view key) const;
    // Names as first spelt in the file, each once, in file order.
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;

  private:
    struct Entry {
        size_t header;  // index into headers_
        std::string key;
        std::string value;
    };
    std::vector<bool> MatchingHeaders(std::string_view section) const;

    std::vector<std::string> headers_;  // every section header, repeated ones included
    std::vector<Entry> entries_;
};

// The edits the writes of IniFile make, on file text. SetIniValue changes the value of the
// first matching key, or adds "key=value" after the last key of the first matching section,
// or adds the section at the end; every other byte stays. New lines use the file's line
// break ("\r\n" when its first line ends so, else "\n"). A value is cut at a line break.
// nullopt when the names cannot be written (empty key, line breaks, '=' in the key, ']' in
// the section).
std::optional<std::string> SetIniValue(std::string_view text, std::string_view section,
                                       std::string_view key, std::string_view value);
// Removes the line of the first matching key; the text unchanged when there is none.
std::string RemoveIniKey(std::string_view text, std::string_view section, std::string_view key);

// "%d" and "%f" reading of one value: false when nothing numeric leads the text. Leading
// blanks are skipped and text after the number is ignored ("12abc" reads 12). Numbers out of
// range saturate (to INT_MIN/INT_MAX, to -FLT_MAX/FLT_MAX or 0). Floats are decimal only:
// "inf", "nan" and hexadecimal text are not numbers here ("0x1A" reads 0).
bool ParseIniInt(std::string_view text, int& value);
bool ParseIniFloat(std::string_view text, float& value);

}  // namespace vorix
