#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace vorix {

// One line of an initialisation file as both the reader and the editor see it, so that a
// write always changes the line a read would have found.
struct IniLine {
    enum class Kind { Blank, Comment, Section, Key, Other };
    Kind kind = Kind::Other;
    std::string_view name;      // section name or key, trimmed
    std::string_view rawValue;  // text after '=', trimmed, quotes still on
    size_t valueOffset = 0;     // where the value's text starts in the line
};

// content: one line without its line break.
IniLine ClassifyIniLine(std::string_view content);

// ASCII comparison without regard to case.
bool IniNamesEqual(std::string_view a, std::string_view b);

// The value a read returns: one pair of surrounding quotes removed, cut to 255 characters.
std::string IniValueOf(std::string_view rawValue);

// Walks text line by line: content excludes "\n" and a "\r" before it; end is the offset just
// after the line break (or the end of the text).
struct IniLineSpan {
    std::string_view content;
    size_t begin = 0;
    size_t end = 0;
    bool hasBreak = false;
};
class IniLineReader {
  public:
    explicit IniLineReader(std::string_view text) : text_(text) {}
    bool Next(IniLineSpan& line);

  private:
    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace vorix
