#pragma once
// Many key writes to one initialisation file text, each with the effect of SetIniValue, in
// time proportional to the text and the number of writes: the file is read once and written
// once however many keys change (IniFile::Update).
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vorix {

class IniBatch {
  public:
    explicit IniBatch(std::string text);

    // The value a read of the current text would give; nullptr when absent.
    const std::string* Find(std::string_view section, std::string_view key) const;
    // As SetIniValue on the current text; false (and nothing changed) when the names cannot
    // be written.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    // The keys of a section (all its headers) with their values as written, each key once,
    // in file order, added keys last.
    std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;
    // Section names as first spelt, each once, in file order (new ones last).
    std::vector<std::string> Sections() const;
    // The text with every write applied.
    std::string Text() const;

  private:
    struct Line {
        size_t begin;       // in text_
        size_t end;         // after the line break
        size_t valueBegin;  // key lines: the value's text
        size_t valueEnd;
        bool hasBreak;
        bool edited = false;
        std::string value;  // the new value, when edited
    };
    struct AddedKey {
        std::string key;
        std::string value;
    };
    // Keys added after one line of the text, or to a section added at the end.
    struct Group {
        size_t afterLine;  // npos: a new section at the end
        std::string sectionName;
        std::vector<AddedKey> keys;
    };
    struct Place {
        size_t line;   // npos when the key was added
        size_t group;  // the added key's group and index
        size_t index;
        std::string readValue;
    };
    struct SectionPlace {
        std::string name;
        size_t insertAfterLine;  // npos: added at the end
        size_t group;            // npos until a key is added
    };

    static std::string Folded(std::string_view section, std::string_view key);

    std::string text_;
    std::string_view lineBreak_;
    std::vector<Line> lines_;
    std::vector<Group> groups_;
    std::unordered_map<std::string, Place> keys_;
    std::unordered_map<std::string, SectionPlace> sections_;  // first matching header
    std::vector<std::string> sectionOrder_;                   // folded names, first spelt order
};

}  // namespace vorix
