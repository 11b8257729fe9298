/*
 * Parses an INI text into a list of headers and a list of entries that each hold their header's
 * index, so lookups never return to the text. Headers repeated under one name stay separate in the
 * list and are merged when queried, the first occurrence winning.
 */
#include "platform/IniFile.h"

#include <unordered_set>

#include "platform/AsciiCase.h"
#include "platform/IniLine.h"

namespace vorix {

namespace {

std::string Folded(std::string_view name) {
    return ToLowerAscii(name);
}

}  // namespace

IniDocument IniDocument::Parse(std::string_view text) {
    IniDocument document;
    bool inSection = false;
    IniLineReader reader(text);
    IniLineSpan span;
    while (reader.Next(span)) {
        const IniLine line = ClassifyIniLine(span.content);
        if (line.kind == IniLine::Kind::Section) {
            document.headers_.emplace_back(line.name);
            inSection = true;
        } else if (line.kind == IniLine::Kind::Key && inSection) {
            // inSection ensures that a header exists, so the subtraction cannot wrap; keys above
            // the first header are dropped.
            document.entries_.push_back(
                {document.headers_.size() - 1, std::string(line.name), IniValueOf(line.rawValue)});
        }
    }
    return document;
}

std::vector<bool> IniDocument::MatchingHeaders(std::string_view section) const {
    std::vector<bool> matching(headers_.size());
    for (size_t i = 0; i < headers_.size(); ++i) {
        matching[i] = IniNamesEqual(headers_[i], section);
    }
    return matching;
}

// With "[a] x=1", "[b]", "[a] x=2 y=3" in that order, x in a gives 1 and y gives 3. The result
// points into entries_, so it must not outlive the document.
const std::string* IniDocument::Find(std::string_view section, std::string_view key) const {
    const std::vector<bool> matching = MatchingHeaders(section);
    for (const Entry& entry : entries_) {
        if (matching[entry.header] && IniNamesEqual(entry.key, key)) {
            return &entry.value;
        }
    }
    return nullptr;
}

std::vector<std::string> IniDocument::Sections() const {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const std::string& header : headers_) {
        if (seen.insert(Folded(header)).second) {
            names.push_back(header);
        }
    }
    return names;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
    const std::vector<bool> matching = MatchingHeaders(section);
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const Entry& entry : entries_) {
        // The header test runs first, so a key in another section does not mark its name as seen.
        if (matching[entry.header] && seen.insert(Folded(entry.key)).second) {
            names.push_back(entry.key);
        }
    }
    return names;
}

}  // namespace vorix
