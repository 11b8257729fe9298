#include "devsim/KeyTable.h"

#include <algorithm>

namespace vorix::devsim {
namespace {

constexpr size_t kKeyIndent = 4;
constexpr size_t kHelpColumn = 23;  // where the help text starts on every line
constexpr size_t kLineWidth = 80;

// Appends one help line, broken at spaces so that no line passes kLineWidth; the first part
// goes onto the line already started, which is kHelpColumn wide.
void AppendWrapped(std::string_view line, std::string& text) {
    size_t width = kHelpColumn;
    bool lineEmpty = true;
    while (!line.empty()) {
        const size_t space = line.find(' ');
        const std::string_view word = line.substr(0, space);
        line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        if (!lineEmpty && width + 1 + word.size() > kLineWidth) {
            text += "\n" + std::string(kHelpColumn, ' ');
            width = kHelpColumn;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            text += ' ';
            ++width;
        }
        text += word;
        width += word.size();
        lineEmpty = false;
    }
    text += '\n';
}

}  // namespace

std::string KeyHelpLines(const KeyText& text) {
    const std::string label = text.key + "=" + text.placeholder;
    // A label longer than the column keeps one space before its help.
    const size_t used = kKeyIndent + label.size();
    std::string lines = std::string(kKeyIndent, ' ') + label +
                        std::string(used < kHelpColumn ? kHelpColumn - used : 1, ' ');
    std::string_view help = text.help;
    bool first = true;
    while (!help.empty()) {
        const size_t newline = help.find('\n');
        if (!first) {
            lines += std::string(kHelpColumn, ' ');
        }
        AppendWrapped(help.substr(0, newline), lines);
        help = newline == std::string_view::npos ? std::string_view() : help.substr(newline + 1);
        first = false;
    }
    return lines;
}

std::string KeyTableHeader() {
    return "| Key | Values | Default |\n"
           "|---|---|---|\n";
}

std::string KeyTableRow(const KeyText& text) {
    return "| `" + text.key + "` | " + text.values + " | " + text.byDefault + " |\n";
}

}  // namespace vorix::devsim
