#pragma once
// How a key of --device is described: the one source of its --help lines and of its row in the
// README's key table, kept beside the key's parser.
#include <string>
#include <string_view>

namespace vorix::devsim {

struct KeyText {
    std::string key;
    std::string placeholder;  // the value in --help, "A" in "address=A"
    std::string help;         // --help lines, '\n' between them; longer lines are wrapped
    std::string values;       // README: what the value may be (Markdown)
    std::string byDefault;    // README: the value without the key (Markdown)
};

// The key's --help lines: "    key=PLACEHOLDER" and the help text in a column beside it.
std::string KeyHelpLines(const KeyText& text);

// The header of the README's key table and one row of it.
std::string KeyTableHeader();
std::string KeyTableRow(const KeyText& text);

// Over a table of keys (rows with a KeyText `text`): the row of a key, nullptr for an unknown
// one; every row's --help lines; every row's README row.
template <typename Keys>
const typename Keys::value_type* FindKey(const Keys& keys, std::string_view key) {
    for (const auto& row : keys) {
        if (key == row.text.key) {
            return &row;
        }
    }
    return nullptr;
}

template <typename Keys>
std::string KeysHelp(const Keys& keys) {
    std::string help;
    for (const auto& row : keys) {
        help += KeyHelpLines(row.text);
    }
    return help;
}

template <typename Keys>
std::string KeysTableRows(const Keys& keys) {
    std::string rows;
    for (const auto& row : keys) {
        rows += KeyTableRow(row.text);
    }
    return rows;
}

}  // namespace vorix::devsim
