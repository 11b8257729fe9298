/*
 * Ties setting names to the fields of a DataSetControls through one table, so a value given as
 * text can be looked up, checked and stored without a branch for each name. Table rows carry a
 * getter and, if the field may be set, a setter, both generated from templates as plain functions.
 * ApplySetting checks the value and brings it into the exact form the setter expects, because the
 * setters report no errors themselves. Changes go to the controls object only; ControlsOf produces
 * such an object from a stored record.
 */
#include "maintenance/SettingKeys.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "devicelink/ConfigBlock.h"
#include "platform/AsciiCase.h"

namespace vorix::maintenance {
namespace {

using Controls = DataSetControls;

// The member pointer is a template argument, so each field gets a function of its own whose
// address a table row can hold without any captured state.
template <auto Member>
std::string GetString(const Controls& c) {
    return c.*Member;
}
template <auto Member>
void PutString(Controls& c, const std::string& value) {
    c.*Member = value;
}
template <size_t Index>
std::string GetText(const Controls& c) {
    return c.texts[Index];
}
template <size_t Index>
void PutText(Controls& c, const std::string& value) {
    c.texts[Index] = value;
}
template <auto Member>
std::string GetFlag(const Controls& c) {
    return c.*Member ? "true" : "false";
}
// Only the exact word "true" sets the field; "on" or "TRUE" would clear it, which is why
// ApplySetting normalises flag words first.
template <auto Member>
void PutFlag(Controls& c, const std::string& value) {
    c.*Member = value == "true";
}
// An index outside the list, such as -1, reads as an empty text instead of reaching past the
// array.
template <auto Member, const auto& Items>
std::string GetChoice(const Controls& c) {
    const int index = c.*Member;
    return index >= 0 && static_cast<size_t>(index) < Items.size() ? Items[index] : "";
}
// The comparison is exact, including case, and a text that matches no item leaves the field as it
// was. The position in Items is what gets stored, so the order of a list carries meaning.
template <auto Member, const auto& Items>
void PutChoice(Controls& c, const std::string& value) {
    for (size_t i = 0; i < Items.size(); ++i) {
        if (value == Items[i]) {
            c.*Member = static_cast<int>(i);
        }
    }
}
template <auto Member>
std::string GetCount(const Controls& c) {
    return std::to_string(c.*Member);
}

// Given to keys that are not choices; ApplySetting reads the item list for the Choice kind alone.
constexpr std::span<const char* const> kNoItems;

// The key helpers give a row both flags as true and a getter and setter for the same field. Rows
// that differ, such as those without a setter, are written out in full in the table.
template <size_t Index>
constexpr SettingKey TextKey(const char* name, const char* caption) {
    return {name, caption, SettingKind::Text, true, true, kNoItems, GetText<Index>, PutText<Index>};
}
// These fields hold text even for numbers and addresses, so the kind decides only how a value is
// checked. What is stored is the text as typed: "007" stays "007".
template <auto Member>
constexpr SettingKey FieldKey(const char* name, const char* caption, SettingKind kind) {
    return {name, caption, kind, true, true, kNoItems, GetString<Member>, PutString<Member>};
}
template <auto Member>
constexpr SettingKey FlagKey(const char* name, const char* caption) {
    return {name, caption,  SettingKind::Flag, true,
            true, kNoItems, GetFlag<Member>,   PutFlag<Member>};
}
// Items goes both into the row and into the getter and setter, so the list a value is checked
// against is the one its index refers to.
template <auto Member, const auto& Items>
constexpr SettingKey ChoiceKey(const char* name, const char* caption) {
    return {name, caption, SettingKind::Choice,      true,
            true, Items,   GetChoice<Member, Items>, PutChoice<Member, Items>};
}

// Names must stay unique, since a search returns the first match. The number in TextKey is the
// position in the controls' texts array, so it must follow the field and not the row's place in
// this table. A row whose setter is nullptr can be read but is refused by ApplySetting.
const SettingKey kKeys[] = {
    TextKey<0>("manuf_string1", "Manuf.String1"),
    TextKey<1>("manuf_string2", "Manuf.String2"),
    TextKey<2>("manuf_serial1", "Manuf.Serial1"),
    TextKey<3>("manuf_serial2", "Manuf.Serial2"),
    TextKey<4>("user_string1", "User String 1 (the device name)"),
    TextKey<5>("user_string2", "User String 2"),
    TextKey<6>("user_serial1", "User Serial 1"),
    TextKey<7>("user_serial2", "User Serial 2"),
    {"number_of_writes", "Number of Writes", SettingKind::Number, false, false, kNoItems,
     GetCount<&Controls::numberOfWrites>, nullptr},
    {"write_timestamp", "Write Timestamp", SettingKind::Text, false, false, kNoItems,
     GetString<&Controls::writeTimestamp>, nullptr},
    {"rw_errors", "RW Errors", SettingKind::Number, false, false, kNoItems,
     GetCount<&Controls::rwErrors>, nullptr},
    ChoiceKey<&Controls::expertMode, kExpertModeItems>(
        "expert_mode", "Device operating mode if DIP switches set to 'Expert Mode'"),
    FieldKey<&Controls::ipAddress>("ip_address", "IP address", SettingKind::Address),
    FieldKey<&Controls::netmask>("netmask", "Netmask", SettingKind::Address),
    FieldKey<&Controls::gateway>("gateway", "Gateway", SettingKind::Address),
    FlagKey<&Controls::bridgeFromDip>("bridge_ip_from_dip",
                                      "ILDA Bridge receiver's destination from DIP switches"),
    FieldKey<&Controls::bridgeIp>("bridge_ip", "Destination IP address for ILDA Bridge receiver",
                                  SettingKind::Address),
    ChoiceKey<&Controls::watchdog, kWatchdogItems>("bridge_watchdog",
                                                   "Watchdog for ILDA Bridge receiver"),
    {"dmx2artnet_enabled", "DMX to ArtNet Converter enabled", SettingKind::Choice, false, true,
     kDmx2ArtEnabledItems, GetChoice<&Controls::dmx2ArtEnabled, kDmx2ArtEnabledItems>, nullptr},
    FieldKey<&Controls::dmx2ArtIp>("dmx2artnet_ip", "DMX to ArtNet Converter destination IP",
                                   SettingKind::Address),
    FlagKey<&Controls::dmx2ArtToBridgeIp>("dmx2artnet_to_bridge_ip",
                                          "Send to ILDA receiver's address"),
    FieldKey<&Controls::dmx2ArtUniverse>(
        "dmx2artnet_universe", "DMX to ArtNet Converter universe (0..32768)", SettingKind::Number),
    FieldKey<&Controls::expertDmxAddress>(
        "expert_dmx_address", "DMX address in Expert Mode (1..512)", SettingKind::Number),
    ChoiceKey<&Controls::dmxOutSource, kDmxOutSourceItems>("dmx_out_source",
                                                           "Data source for physical DMX Out"),
    ChoiceKey<&Controls::dmxInSource, kDmxInSourceItems>(
        "dmx_in_source", "Data source of laser show software's DMX In"),
    ChoiceKey<&Controls::internalDmxSource, kInternalDmxSourceItems>(
        "internal_dmx_source", "Data source for internal DMX effects"),
    FieldKey<&Controls::artNetUniverse>("artnet_universe", "ArtNet universe (0..32768)",
                                        SettingKind::Number),
    FlagKey<&Controls::artPollReply>("art_poll_reply", "ArtPollReply"),
    FlagKey<&Controls::djMode>("dj_mode", "DJ Mode (false: Professional Mode)"),
    {"led_mode", "LED mode", SettingKind::Choice, false, true, kLedModeItems,
     GetChoice<&Controls::ledMode, kLedModeItems>, nullptr},
    FlagKey<&Controls::dmxSignalIn>("dmx_signal_in", "DMX Signal IN (false: DMX Signal OUT)"),
    {"ilda_enabled", "ILDA enabled", SettingKind::Flag, false, true, kNoItems,
     GetFlag<&Controls::ildaEnabled>, nullptr},
    FieldKey<&Controls::scanSpeed>("sd_scan_speed", "SD card scan speed in kpps (5..60)",
                                   SettingKind::Number),
    ChoiceKey<&Controls::frameRate, kFrameRateItems>("sd_frame_rate", "SD card frame rate in fps"),
    FlagKey<&Controls::webInterface>("web_interface", "Enable Web Interface"),
    FlagKey<&Controls::autoPlaySuspend>("autoplay_suspend", "Suspend AutoPlay on ArtNet signal"),
    FlagKey<&Controls::autoPlayResume>("autoplay_resume", "Resume AutoPlay on ArtNet signal loss"),
    FieldKey<&Controls::ws2811Universe>("ws2811_universe", "WS2811 universe (0..32768)",
                                        SettingKind::Number),
    FieldKey<&Controls::stripeLength>("stripe_length", "Stripe length in pixels (4..1024)",
                                      SettingKind::Number),
    ChoiceKey<&Controls::autoStartIndex, kAutoStartItems>("autostart_file", "Autostart"),
    ChoiceKey<&Controls::playerOutput, kPlayerOutputItems>("player_output", "Device player output"),
    ChoiceKey<&Controls::playerDataSource, kPlayerDataSourceItems>("player_data_source",
                                                                   "Device player data source"),
    ChoiceKey<&Controls::playerPlayMode, kPlayerPlayModeItems>("player_play_mode",
                                                               "Device player play mode"),
};

// The page's decimal edits take what "%d" reads; anything else would silently become the
// field's default, which a script would not notice.
bool IsDecimal(const std::string& value) {
    int number = 0;
    char rest = 0;
    // A result of 1 means a number was read and nothing followed it: "12" gives 1, "12x" and "12 "
    // give 2, "x" gives 0. Leading spaces pass, because %d skips them. Only the form is tested
    // here, not the range a caption names.
    return std::sscanf(value.c_str(), "%d%c", &number, &rest) == 1;
}

// Upper and lower case are treated alike, and flag is written only when the word is recognised.
bool FlagWord(const std::string& value, bool& flag) {
    const std::string word = ToLowerAscii(value);
    for (const char* yes : {"true", "1", "on", "yes"}) {
        if (word == yes) {
            flag = true;
            return true;
        }
    }
    for (const char* no : {"false", "0", "off", "no"}) {
        if (word == no) {
            flag = false;
            return true;
        }
    }
    return false;
}

}  // namespace

std::span<const SettingKey> SettingKeys() {
    return kKeys;
}

// The match is exact, including case. The pointer leads into the static table, so it stays valid
// for the whole program; an unknown name gives nullptr, which must be tested before ApplySetting
// is called.
const SettingKey* FindSettingKey(std::string_view name) {
    for (const SettingKey& key : kKeys) {
        if (name == key.name) {
            return &key;
        }
    }
    return nullptr;
}

// Either the value passes its check and is stored by the single put at the end, or error is filled
// and controls stay untouched. On success error keeps whatever it held before.
bool ApplySetting(const SettingKey& key, const std::string& value, DataSetControls& controls,
                  std::string& error) {
    // Testing put as well protects the call at the end from a null function pointer, even if a row
    // is marked writable by mistake.
    if (!key.writable || key.put == nullptr) {
        error = std::string(key.name) + " is shown only";
        return false;
    }
    // Text, numbers and addresses are stored exactly as given; flags and choices replace this copy
    // with their normalised form.
    std::string checked = value;
    switch (key.kind) {
        case SettingKind::Text:
            break;
        case SettingKind::Number:
            if (!IsDecimal(value)) {
                error = std::string(key.name) + " takes a decimal number, not '" + value + "'";
                return false;
            }
            break;
        case SettingKind::Address: {
            // The parsed number serves only as a check and is dropped, since the field keeps the
            // address as text.
            uint32_t address = 0;
            if (!ParseIpv4(value, address)) {
                error =
                    std::string(key.name) + " takes an IPv4 address a.b.c.d, not '" + value + "'";
                return false;
            }
            break;
        }
        case SettingKind::Flag: {
            bool flag = false;
            if (!FlagWord(value, flag)) {
                error = std::string(key.name) + " takes true or false, not '" + value + "'";
                return false;
            }
            // "ON" and "1" become "true", "No" and "0" become "false", the two words GetFlag also
            // returns.
            checked = flag ? "true" : "false";
            break;
        }
        case SettingKind::Choice: {
            // An empty text marks "no match yet". The search ignores case but keeps the list's own
            // spelling, because PutChoice compares exactly and would otherwise skip the value
            // without an error.
            checked.clear();
            for (const char* item : key.items) {
                if (ToLowerAscii(item) == ToLowerAscii(value)) {
                    checked = item;
                }
            }
            if (checked.empty()) {
                // The refusal lists each permitted item in quotes, so the operator can copy one.
                error = std::string(key.name) + " takes one of:";
                for (const char* item : key.items) {
                    error += std::string(" '") + item + "'";
                }
                return false;
            }
            break;
        }
    }
    key.put(controls, checked);
    return true;
}

// The record is copied first, so the caller's bytes stay unchanged whatever the conversion does
// with its buffer. dataSet must point to at least kConfigBlockSize readable bytes; neither null
// nor a shorter block is checked for.
DataSetControls ControlsOf(const uint8_t* dataSet) {
    std::array<uint8_t, kConfigBlockSize> copy;
    std::memcpy(copy.data(), dataSet, copy.size());
    const uint8_t noMac[6] = {};
    return ShowDataSet(copy.data(), noMac);
}

}  // namespace vorix::maintenance
