/*
 * Indexes an INI text once, then collects key writes without touching the text until it is
 * rendered. The constructor records every line by its offsets, the first occurrence of each
 * section and key, and the line that new keys of a section follow. Set either marks an existing
 * line as edited or adds the key to its section's group, and Text joins the old spans, new values
 * and groups. Lines hold offsets into text_, so that string must stay unchanged after
 * construction.
 */
#include "platform/IniBatch.h"

#include "platform/AsciiCase.h"
#include "platform/IniFile.h"
#include "platform/IniLine.h"

namespace vorix {
namespace {

constexpr size_t kNone = std::string::npos;

// Judges by the first newline alone: "a\r\nb\n" gives "\r\n", and a text without a newline gives
// "\n". Both results are literals, so the view kept in lineBreak_ does not depend on text_.
std::string_view LineBreakOf(std::string_view text) {
    const size_t newline = text.find('\n');
    return newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r' ? "\r\n"
                                                                                         : "\n";
}

// Needs a non-empty text ending in a newline: it drops that character and classifies what follows
// the newline before it. For "x=1\n\n" that is an empty line.
bool EndsWithBlankLine(std::string_view text) {
    std::string_view rest = text.substr(0, text.size() - 1);
    const size_t newline = rest.rfind('\n');
    std::string_view last = newline == std::string_view::npos ? rest : rest.substr(newline + 1);
    if (!last.empty() && last.back() == '\r') {
        last.remove_suffix(1);
    }
    return ClassifyIniLine(last).kind == IniLine::Kind::Blank;
}

}  // namespace

std::string IniBatch::Folded(std::string_view section, std::string_view key) {
    std::string folded = ToLowerAscii(section);
    // A name taken from one line holds no newline, so section "ab" with key "c" stays distinct
    // from "a" with "bc".
    folded.push_back('\n');
    folded.append(ToLowerAscii(key));
    return folded;
}

IniBatch::IniBatch(std::string text) : text_(std::move(text)), lineBreak_(LineBreakOf(text_)) {
    IniLineReader reader(text_);
    IniLineSpan span;
    std::string current;  // folded name of the section the lines are in
    bool inSection = false;
    SectionPlace* first = nullptr;  // the section being read, when it is the first of its name
    while (reader.Next(span)) {
        const size_t index = lines_.size();
        lines_.push_back({span.begin, span.end, 0, 0, span.hasBreak, false, {}});
        const IniLine line = ClassifyIniLine(span.content);
        if (line.kind == IniLine::Kind::Section) {
            inSection = true;
            current = ToLowerAscii(line.name);
            auto [it, added] =
                sections_.try_emplace(current, SectionPlace{std::string(line.name), index, kNone});
            if (added) {
                sectionOrder_.push_back(current);
            }
            // A repeated header leaves this null, so added keys go into the first block of that
            // name. The pointer survives later insertions because unordered_map does not move its
            // elements.
            first = added ? &it->second : nullptr;
        } else if (line.kind == IniLine::Kind::Key && inSection) {
            lines_[index].valueBegin = span.begin + line.valueOffset;
            lines_[index].valueEnd = span.begin + span.content.size();
            // The first of duplicate keys stays in the map, so it is the one that Find returns and
            // Set edits.
            keys_.try_emplace(Folded(current, line.name),
                              Place{index, kNone, 0, IniValueOf(line.rawValue)});
            // Advances on duplicate keys too, so new keys land after the block's last key line, or
            // right after the header when it has none.
            if (first != nullptr) {
                first->insertAfterLine = index;
            }
        }
    }
}

const std::string* IniBatch::Find(std::string_view section, std::string_view key) const {
    const auto it = keys_.find(Folded(section, key));
    return it == keys_.end() ? nullptr : &it->second.readValue;
}

bool IniBatch::Set(std::string_view section, std::string_view key, std::string_view value) {
    if (!SetIniValue({}, section, key, {})) {
        return false;  // names that would not read back as themselves
    }
    // A line break would spill the rest into a line of its own, so "a\nb=1" is stored as "a".
    value = value.substr(0, value.find_first_of("\r\n"));
    const std::string folded = Folded(section, key);
    // Parses the value as if it stood in a file line, so Find returns what a later read would
    // give, even where that differs from the written text.
    const std::string probe = "k=" + std::string(value);
    const std::string readValue = IniValueOf(ClassifyIniLine(probe).rawValue);
    if (auto it = keys_.find(folded); it != keys_.end()) {
        Place& place = it->second;
        if (place.line != kNone) {
            lines_[place.line].edited = true;
            lines_[place.line].value = std::string(value);
        } else {
            groups_[place.group].keys[place.index].value = std::string(value);
        }
        place.readValue = readValue;
        return true;
    }
    const std::string sectionFolded = ToLowerAscii(section);
    auto sectionIt = sections_.find(sectionFolded);
    if (sectionIt == sections_.end()) {
        sectionIt =
            sections_.try_emplace(sectionFolded, SectionPlace{std::string(section), kNone, kNone})
                .first;
        sectionOrder_.push_back(sectionFolded);
    }
    SectionPlace& place = sectionIt->second;
    // A section gets one group at most, which lets Text map a line to a single group.
    if (place.group == kNone) {
        place.group = groups_.size();
        groups_.push_back({place.insertAfterLine, place.name, {}});
    }
    Group& group = groups_[place.group];
    keys_.try_emplace(folded, Place{kNone, place.group, group.keys.size(), readValue});
    group.keys.push_back({std::string(key), std::string(value)});
    return true;
}

std::vector<std::pair<std::string, std::string>> IniBatch::Entries(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> entries;
    std::unordered_map<std::string, bool> seen;
    IniLineReader reader(text_);
    IniLineSpan span;
    bool matching = false;
    size_t index = 0;
    for (; reader.Next(span); ++index) {
        const IniLine line = ClassifyIniLine(span.content);
        if (line.kind == IniLine::Kind::Section) {
            matching = IniNamesEqual(line.name, section);
        } else if (line.kind == IniLine::Kind::Key && matching &&
                   seen.emplace(ToLowerAscii(line.name), true).second) {
            // This pass reads the unchanged text_, so index matches the constructor's numbering,
            // and the first occurrence admitted by seen is the line Set edits.
            const Line& stored = lines_[index];
            entries.emplace_back(std::string(line.name),
                                 stored.edited ? stored.value : std::string(line.rawValue));
        }
    }
    for (const Group& group : groups_) {
        if (IniNamesEqual(group.sectionName, section)) {
            for (const AddedKey& added : group.keys) {
                entries.emplace_back(added.key, added.value);
            }
        }
    }
    return entries;
}

std::vector<std::string> IniBatch::Sections() const {
    std::vector<std::string> names;
    names.reserve(sectionOrder_.size());
    for (const std::string& folded : sectionOrder_) {
        names.push_back(sections_.at(folded).name);
    }
    return names;
}

std::string IniBatch::Text() const {
    // Added keys by the line they follow.
    std::unordered_map<size_t, const Group*> after;
    for (const Group& group : groups_) {
        if (group.afterLine != kNone) {
            after.emplace(group.afterLine, &group);
        }
    }
    std::string out;
    out.reserve(text_.size() + groups_.size() * 64);
    const std::string_view text(text_);
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (line.edited) {
            out.append(text.substr(line.begin, line.valueBegin - line.begin));
            out.append(line.value);
            out.append(text.substr(line.valueEnd, line.end - line.valueEnd));
        } else {
            out.append(text.substr(line.begin, line.end - line.begin));
        }
        if (const auto it = after.find(i); it != after.end()) {
            // The text's last line may lack a break; without one the first added key would join
            // it, as in "x=1y=2".
            if (!line.hasBreak) {
                out.append(lineBreak_);
            }
            for (const AddedKey& added : it->second->keys) {
                out.append(added.key).append("=").append(added.value).append(lineBreak_);
            }
        }
    }
    for (const Group& group : groups_) {
        if (group.afterLine != kNone) {
            continue;
        }
        // Adding z=3 to a new section b after "[a]\nx=1" first ends that line, then inserts an
        // empty one: "[a]\nx=1\n\n[b]\nz=3\n". An empty output gets neither.
        if (!out.empty() && out.back() != '\n') {
            out.append(lineBreak_);
        }
        if (!out.empty() && !EndsWithBlankLine(out)) {
            out.append(lineBreak_);
        }
        out.append("[").append(group.sectionName).append("]").append(lineBreak_);
        for (const AddedKey& added : group.keys) {
            out.append(added.key).append("=").append(added.value).append(lineBreak_);
        }
    }
    return out;
}

}  // namespace vorix
