/*
 * Computes edited copies of INI text in memory, without touching a file. SetIniValue and
 * RemoveIniKey both start with Locate, a single scan that finds the key's line or, failing that,
 * the spot where a new line belongs. They then build the result by copying the text around that
 * place. The offsets refer to the text passed in, so they no longer fit the edited result.
 */
#include "platform/IniFile.h"
#include "platform/IniLine.h"

namespace vorix {

namespace {

// Where a key lives in the text, or where a new one of its section goes.
struct KeyPlace {
    bool keyFound = false;
    size_t lineBegin = 0;   // found key: its line
    size_t lineEnd = 0;     // found key: after its line break
    size_t valueBegin = 0;  // found key: its value, up to valueEnd
    size_t valueEnd = 0;
    bool sectionFound = false;
    size_t insertAt = 0;            // after the last key line of the first matching section
    bool insertNeedsBreak = false;  // that line is the last one and has no line break
};

// Stops at the first matching key, even when it sits in a later repetition of the section.
// insertAt is therefore only meaningful when keyFound is false, after the whole text has been
// scanned.
KeyPlace Locate(std::string_view text, std::string_view section, std::string_view key) {
    KeyPlace place;
    bool inMatching = false;
    bool inFirstMatching = false;
    IniLineReader reader(text);
    IniLineSpan span;
    while (reader.Next(span)) {
        const IniLine line = ClassifyIniLine(span.content);
        if (line.kind == IniLine::Kind::Section) {
            inMatching = IniNamesEqual(line.name, section);
            // A repeated section is still searched for the key, but it no longer moves insertAt.
            inFirstMatching = inMatching && !place.sectionFound;
            if (inFirstMatching) {
                place.sectionFound = true;
            }
        } else if (line.kind != IniLine::Kind::Key || !inMatching) {
            continue;
        } else if (IniNamesEqual(line.name, key)) {
            place.keyFound = true;
            place.lineBegin = span.begin;
            place.lineEnd = span.end;
            place.valueBegin = span.begin + line.valueOffset;
            // Blanks and quotes at the end of the old value lie inside this range and go with it;
            // the line break lies outside and stays.
            place.valueEnd = span.begin + span.content.size();
            return place;
        }
        // Reached for the section's header and its key lines; blank lines and comments have left
        // through continue. In "[A]\nx=1\n\n[B]\n" the header sets insertAt to 4 and x=1 moves it
        // to 8, so a new key lands before the blank line that separates the sections.
        if (inFirstMatching) {
            place.insertAt = span.end;
            place.insertNeedsBreak = !span.hasBreak;
        }
    }
    return place;
}

std::string_view LineBreakOf(std::string_view text) {
    const size_t newline = text.find('\n');
    return newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r' ? "\r\n"
                                                                                         : "\n";
}

bool EndsWithBlankLine(std::string_view text) {
    // text ends with '\n'; look at the line before it.
    std::string_view rest = text.substr(0, text.size() - 1);
    const size_t newline = rest.rfind('\n');
    const std::string_view last =
        newline == std::string_view::npos ? rest : rest.substr(newline + 1);
    // The trim in ClassifyIniLine leaves '\r' alone, so an empty line of a "\r\n" file would
    // otherwise count as Other and get a second blank line after it.
    return ClassifyIniLine(last.empty() || last.back() != '\r' ? last
                                                               : last.substr(0, last.size() - 1))
               .kind == IniLine::Kind::Blank;
}

// A name that, written into a line, reads back as itself.
bool Writable(std::string_view name, std::string_view forbidden) {
    // Reading trims names, so one with outer blanks would never match itself again and each write
    // would add another line.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return name.find_first_of(forbidden) == std::string_view::npos &&
           (name.empty() || (!blank(name.front()) && !blank(name.back())));
}

}  // namespace

std::optional<std::string> SetIniValue(std::string_view text, std::string_view section,
                                       std::string_view key, std::string_view value) {
    // A key starting with ';' would read back as a comment, and one starting with '[' as a header
    // as soon as a ']' follows, even in the value.
    if (key.empty() || key.front() == ';' || key.front() == '[' || !Writable(key, "\r\n=") ||
        !Writable(section, "\r\n]")) {
        return std::nullopt;
    }
    // Without the cut, the rest of the value would become a line of its own, possibly a header or
    // another key. With no break, find_first_of gives npos and the value stays whole.
    value = value.substr(0, value.find_first_of("\r\n"));
    const std::string_view lineBreak = LineBreakOf(text);
    const KeyPlace place = Locate(text, section, key);
    std::string result;
    result.reserve(text.size() + section.size() + key.size() + value.size() + 8);
    if (place.keyFound) {
        // Key spelling and the blanks after '=' survive: "Key = old" set to "new" becomes "Key =
        // new".
        result.append(text.substr(0, place.valueBegin));
        result.append(value);
        result.append(text.substr(place.valueEnd));
    } else if (place.sectionFound) {
        result.append(text.substr(0, place.insertAt));
        // "[A]\nx=1" has no final break; without this step, y=2 would be glued on as "x=1y=2".
        if (place.insertNeedsBreak) {
            result.append(lineBreak);
        }
        result.append(key).append("=").append(value).append(lineBreak);
        result.append(text.substr(place.insertAt));
    } else {
        result.append(text);
        if (!result.empty() && result.back() != '\n') {
            result.append(lineBreak);
        }
        // An empty text skips both steps, so a new file starts directly with the header.
        if (!result.empty() && !EndsWithBlankLine(result)) {
            result.append(lineBreak);
        }
        result.append("[").append(section).append("]").append(lineBreak);
        result.append(key).append("=").append(value).append(lineBreak);
    }
    return result;
}

std::string RemoveIniKey(std::string_view text, std::string_view section, std::string_view key) {
    const KeyPlace place = Locate(text, section, key);
    if (!place.keyFound) {
        return std::string(text);
    }
    // Only this one line goes. A later duplicate of the key then becomes the first match.
    std::string result(text.substr(0, place.lineBegin));
    result.append(text.substr(place.lineEnd));
    return result;
}

}  // namespace vorix
