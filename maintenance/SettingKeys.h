#pragma once
// The device's stored settings by key, for scripts: one key per control of the Settings page
// (and of the ArtNet page's device player), named after the record's field. Keys read and
// write the page's controls (DataSetControls), so the page's formatting, defaults and limits
// are the only ones.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "maintenance/DataSetControls.h"

namespace vorix::maintenance {

enum class SettingKind : uint8_t {
    Text,     // the text as it is
    Number,   // decimal, as the page shows it
    Address,  // IPv4 "a.b.c.d"
    Flag,     // "true" or "false"
    Choice,   // one of the items
};

struct SettingKey {
    const char* name;
    const char* caption;  // what the page calls the field
    SettingKind kind;
    bool writable;  // false: shown only
    bool compared;  // false for the write counters, which every write changes
    std::span<const char* const> items;
    std::string (*get)(const DataSetControls&);         // the value text
    void (*put)(DataSetControls&, const std::string&);  // a checked value text; null: shown only
};

// Every key, in the page's order.
std::span<const SettingKey> SettingKeys();
const SettingKey* FindSettingKey(std::string_view name);

// The control of a writable key set from a value text: any text; a decimal number (limited
// when stored, as the page does); an IPv4 address; true/false (also 1/0, on/off, yes/no);
// an item's text (any letter case). False with error when the key is shown only or the value
// does not fit its kind.
bool ApplySetting(const SettingKey& key, const std::string& value, DataSetControls& controls,
                  std::string& error);

// The controls of a record (its write-backs applied to a copy, not to the record).
DataSetControls ControlsOf(const uint8_t* dataSet);

}  // namespace vorix::maintenance
