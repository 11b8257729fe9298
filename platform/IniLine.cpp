/*
 * Cuts INI text into lines and decides what each one is. IniLineReader yields a line with its
 * offsets, ClassifyIniLine splits it into name and raw value, and IniValueOf turns the raw value
 * into what a read returns. Names and raw values are views into the caller's text, which must
 * outlive them.
 */
#include "platform/IniLine.h"

#include "platform/AsciiCase.h"
#include "platform/IniFile.h"

namespace vorix {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

IniLine ClassifyIniLine(std::string_view content) {
    IniLine line;
    const std::string_view text = Trim(content);
    if (text.empty()) {
        line.kind = IniLine::Kind::Blank;
        return line;
    }
    if (text.front() == ';') {
        line.kind = IniLine::Kind::Comment;
        return line;
    }
    if (text.front() == '[') {
        // The name ends at the first ']' and the rest is ignored, so "[a]b=1" is section a.
        // Without a ']' the line falls through, and "[a=1" is a key named "[a".
        const size_t close = text.find(']');
        if (close != std::string_view::npos) {
            line.kind = IniLine::Kind::Section;
            line.name = Trim(text.substr(1, close - 1));
            return line;
        }
    }
    const size_t equals = content.find('=');
    if (equals == std::string_view::npos) {
        return line;  // Other: kept in the file, never matched
    }
    line.name = Trim(content.substr(0, equals));
    if (line.name.empty()) {
        return line;
    }
    line.kind = IniLine::Kind::Key;
    // Counted in the untrimmed line so that the editor can add it to the line's start: "k =  v"
    // gives 5. With nothing after '=' it ends up as the line's length.
    size_t valueOffset = equals + 1;
    while (valueOffset < content.size() && IsBlank(content[valueOffset])) {
        ++valueOffset;
    }
    line.valueOffset = valueOffset;
    line.rawValue = Trim(content.substr(valueOffset));
    return line;
}

bool IniNamesEqual(std::string_view a, std::string_view b) {
    return EqualAsciiNoCase(a, b);
}

std::string IniValueOf(std::string_view rawValue) {
    // The size check keeps a lone quote from being taken for a pair. Quotes go before the cut, so
    // they do not use up any of the length.
    if (rawValue.size() >= 2 && rawValue.front() == '"' && rawValue.back() == '"') {
        rawValue = rawValue.substr(1, rawValue.size() - 2);
    }
    return std::string(rawValue.substr(0, IniFile::kMaxValueLength));
}

bool IniLineReader::Next(IniLineSpan& line) {
    if (pos_ >= text_.size()) {
        return false;
    }
    line.begin = pos_;
    const size_t newline = text_.find('\n', pos_);
    size_t contentEnd = newline == std::string_view::npos ? text_.size() : newline;
    line.hasBreak = newline != std::string_view::npos;
    line.end = line.hasBreak ? newline + 1 : text_.size();
    // The comparison with pos_ keeps an empty line from looking at the character before it. For
    // "a=1\r\n" content has 3 characters and end is 5.
    if (contentEnd > pos_ && text_[contentEnd - 1] == '\r') {
        --contentEnd;
    }
    line.content = text_.substr(pos_, contentEnd - pos_);
    pos_ = line.end;
    return true;
}

}  // namespace vorix
